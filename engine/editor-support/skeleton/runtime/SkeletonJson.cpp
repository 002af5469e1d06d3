/*
 * Turns skeleton JSON into a SkeletonData: bones, slots, IK constraints, skins with attachments,
 * events and animations. readSkeletonData parses the text into a Json::Value and passes it to a
 * short-lived Reader, which walks the sections in dependency order and resolves names to pointers
 * or indices through its own maps. Scalar fields mostly fall back to a default when missing or
 * unusable, while broken references and malformed arrays call fail. That exception unwinds to
 * readSkeletonData, which drops the partial result, stores the message in _error, logs it and
 * returns null.
 */
#include "engine/editor-support/skeleton/runtime/SkeletonJson.h"

#include "engine/editor-support/skeleton/runtime/Animation.h"
#include "engine/editor-support/skeleton/runtime/Atlas.h"
#include "engine/editor-support/skeleton/runtime/Attachment.h"
#include "engine/editor-support/skeleton/runtime/RuntimeHooks.h"
#include "engine/editor-support/skeleton/runtime/SkeletonData.h"
#include "engine/foundation/Log.h"

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace skel {

namespace {

// Thrown by fail. It derives from std::runtime_error so that the std::exception handler in
// readSkeletonData catches it together with errors from the JSON library and the standard
// containers.
struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Being noreturn lets callers use a pointer right after their null check, and lets attachmentType
// end without a return value.
[[noreturn]] void fail(const std::string& what)
{
    throw ReadError(what);
}

// Returns a pointer into the object, valid as long as that value lives, or null if the key is
// missing. A value that is not an object also gives null, so callers can probe list elements of
// the wrong type and get their defaults. A key present with a JSON null gives a non-null pointer.
const Json::Value* member(const Json::Value& object, const char* key)
{
    if (!object.isObject() || !object.isMember(key))
        return nullptr;
    return &object[key];
}

// The lenient reader for named fields: a missing, non-numeric, non-finite or huge value gives the
// fallback instead of failing.
float number(const Json::Value& object, const char* key, float fallback)
{
    const Json::Value* v = member(object, key);
    if (!v || !v->isNumeric())
        return fallback;
    const double d = v->asDouble();
    // The 1e30 limit lies well below the largest float, about 3.4e38, so the narrowing cast stays
    // in range.
    return std::isfinite(d) && std::fabs(d) < 1e30 ? static_cast<float>(d) : fallback;
}

// The strict counterpart of number, for positional arrays. An element there has no sensible
// default, and replacing one coordinate would quietly distort a mesh or curve, so a bad element
// fails the read. The caller must keep i below the array's size.
float numberAt(const Json::Value& array, Json::ArrayIndex i)
{
    const Json::Value& v = array[i];
    if (!v.isNumeric())
        fail("a number was expected");
    const double d = v.asDouble();
    if (!std::isfinite(d) || std::fabs(d) >= 1e30)
        fail("a number is out of range");
    return static_cast<float>(d);
}

// An integer in [low, high]; anything else fails the read.
int integerAt(const Json::Value& v, int low, int high, const char* what)
{
    if (!v.isNumeric())
        fail(std::string(what) + " is not a number");
    const double d = v.asDouble();
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    // The floor test refuses fractions such as 2.5. If high is below low, as with the indices of a
    // mesh that has no vertices, no value passes.
    if (!(d >= low && d <= high) || d != std::floor(d))
        fail(std::string(what) + " is out of range");
    return static_cast<int>(d);
}

// Unlike integerAt this never fails: fractions are truncated toward zero, so 2.7 gives 2, and a
// value outside the range gives the fallback.
int integer(const Json::Value& object, const char* key, int fallback)
{
    const Json::Value* v = member(object, key);
    if (!v || !v->isNumeric())
        return fallback;
    const double d = v->asDouble();
    // The bounds are tested on the double before the cast, because converting an out-of-range
    // double to int is undefined behaviour. NaN fails the comparisons and gives the fallback.
    return d >= -2147483647.0 && d <= 2147483647.0 ? static_cast<int>(d) : fallback;
}

// A value of another type, such as a number, is treated like a missing one and is not converted to
// text.
std::string text(const Json::Value& object, const char* key, const std::string& fallback = std::string())
{
    const Json::Value* v = member(object, key);
    return v && v->isString() ? v->asString() : fallback;
}

bool boolean(const Json::Value& object, const char* key, bool fallback)
{
    const Json::Value* v = member(object, key);
    return v && v->isBool() ? v->asBool() : fallback;
}

// For names that the rest of the data depends on. It fails when the key is missing or not a
// string; what names the kind of item in the message, as in "slot without a bone".
std::string requiredName(const Json::Value& object, const char* key, const char* what)
{
    const Json::Value* v = member(object, key);
    if (!v || !v->isString())
        fail(std::string(what) + " without a " + key);
    return v->asString();
}

// "RRGGBBAA" (or "RRGGBB") into four floats; anything else keeps the fallback.
void color(const Json::Value& object, const char* key, float* rgba)
{
    const std::string hex = text(object, key);
    if (hex.size() != 6 && hex.size() != 8)
        return;
    // Alpha starts at 1, so a six-digit colour is opaque. For example "FF8000" gives 1, 128/255
    // (about 0.502), 0 and 1.
    float out[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        char pair[3] = {hex[i], hex[i + 1], 0};
        char* end = nullptr;
        const long v = std::strtol(pair, &end, 16);
        // strtol stops at the first character that is not a hex digit, so end falls short of the
        // pair's end for input such as "1G", and the whole colour is ignored.
        if (end != pair + 2)
            return;
        out[i / 2] = static_cast<float>(v) / 255.0f;
    }
    // Copied only once every pair has parsed, so a bad digit late in the string cannot leave rgba
    // half changed.
    std::memcpy(rgba, out, sizeof(out));
}

// Returns its argument, so it can wrap a value in a call or be used as a plain check. The maximum
// is inclusive. Call it before sizing anything from the list, so that the cap bounds the
// allocation.
const Json::Value& arrayOf(const Json::Value& v, Json::ArrayIndex maximum, const char* what)
{
    if (!v.isArray())
        fail(std::string(what) + " is not a list");
    if (v.size() > maximum)
        fail(std::string("too many ") + what);
    return v;
}

// Accepts three encodings. Any string means stepped; a list holds the four Bezier numbers; a bare
// number is the first of them, with the others beside it in c2, c3 and c4. A missing curve, or a
// list shorter than four, leaves the frame as the Curves object had it. List elements are read
// strictly, the separate fields leniently.
void readCurve(const Json::Value& key, Curves& curves, std::size_t frame)
{
    const Json::Value* curve = member(key, "curve");
    if (!curve)
        return;
    if (curve->isString())
        curves.setStepped(frame);
    else if (curve->isArray() && curve->size() >= 4)
        curves.setBezier(frame, numberAt(*curve, 0), numberAt(*curve, 1), numberAt(*curve, 2), numberAt(*curve, 3));
    else if (curve->isNumeric())
        curves.setBezier(frame, number(key, "curve", 0), number(key, "c2", 0), number(key, "c3", 1),
                         number(key, "c4", 1));
}

// Key times: present or 0, finite, never going back.
void readTimes(const Json::Value& keys, Timeline& timeline)
{
    timeline.times.resize(keys.size());
    for (Json::ArrayIndex i = 0; i < keys.size(); ++i) {
        const Json::Value* time = member(keys[i], "time");
        // The NAN fallback separates the two cases: a missing time means 0, while a time that is
        // present but unusable becomes NaN and fails just below.
        const float t = time ? number(keys[i], "time", NAN) : 0.0f;
        // NaN needs its own test because t < previous is false for it. Equal neighbouring times
        // are accepted. A key without a time after one at 0.5 counts as 0 and therefore fails.
        if (std::isnan(t) || (i > 0 && t < timeline.times[i - 1]))
            fail("key times are invalid or out of order");
        timeline.times[i] = t;
    }
}

// A linked mesh whose geometry is still to be copied. The source is kept by name because its skin
// may come later in the file than the link; resolveLinkedMeshes looks it up once the skins are
// read, in the same slot as the link.
struct LinkedMesh {
    MeshAttachment* mesh;
    std::string skin;
    int slotIndex;
    std::string parent;
};

// Fills one SkeletonData from one parsed document and is meant for a single read call. The maps
// hold raw pointers to objects owned through unique_ptr in _data's lists, so the pointers stay
// valid when those lists grow. Errors leave _data partly filled; the owner is expected to discard
// it.
class Reader {
public:
    Reader(AttachmentLoader* loader, float scale, SkeletonData& data) : _loader(loader), _scale(scale), _data(data) {}

    // The order of sections matters, since later ones look up names registered by earlier ones:
    // slots and constraints need bones, skins need slots, and animations need nearly everything.
    // The order of the keys in the JSON itself does not matter.
    void read(const Json::Value& root)
    {
        if (!root.isObject())
            fail("the file is not a JSON object");
        if (const Json::Value* skeleton = member(root, "skeleton")) {
            // These four values are stored as written, without _scale, unlike bone and attachment
            // positions.
            _data.x = number(*skeleton, "x", 0);
            _data.y = number(*skeleton, "y", 0);
            _data.width = number(*skeleton, "width", 0);
            _data.height = number(*skeleton, "height", 0);
        }
        const Json::Value* bones = member(root, "bones");
        if (!bones)
            fail("no bones");
        readBones(arrayOf(*bones, SkeletonJson::kMaxBones, "bones"));
        if (const Json::Value* slots = member(root, "slots"))
            readSlots(arrayOf(*slots, SkeletonJson::kMaxSlots, "slots"));
        if (const Json::Value* ik = member(root, "ik"))
            readIkConstraints(arrayOf(*ik, SkeletonJson::kMaxBones, "ik constraints"));
        if (const Json::Value* skins = member(root, "skins"))
            readSkins(*skins);
        // Guarantees a default skin even when the file has none, so defaultSkin is not null after
        // a successful read. It is also the skin a linked mesh refers to when it names none.
        if (!named(_skinsByName, "default"))
            addSkin("default");
        _data.defaultSkin = named(_skinsByName, "default");
        // Must run after the last skin is read, since a link may point to any of them, and before
        // the animations, because deform timelines take their size from the mesh, which for a
        // linked mesh is filled in here.
        resolveLinkedMeshes();
        // Read before the animations because event keys look up their definitions in _eventsByName
        // and copy default values from them.
        if (const Json::Value* events = member(root, "events"))
            readEvents(*events);
        if (const Json::Value* animations = member(root, "animations")) {
            if (!animations->isObject())
                fail("animations is not an object");
            for (auto it = animations->begin(); it != animations->end(); ++it)
                readAnimation(it.name(), *it);
        }
    }

private:
    // A bone's index is its position in the list. Animations and weighted meshes refer to bones by
    // that index, so the order of the file must be kept.
    void readBones(const Json::Value& bones)
    {
        for (const Json::Value& bone : bones) {
            auto data = std::make_unique<BoneData>();
            data->index = static_cast<int>(_data.bones.size());
            data->name = requiredName(bone, "name", "bone");
            if (named(_bonesByName, data->name))
                fail("bone defined twice: " + data->name);
            // A bone without a parent name is a root, and more than one root is accepted.
            const std::string parent = text(bone, "parent");
            if (!parent.empty()) {
                // Parents come first: this also refuses cycles.
                data->parent = named(_bonesByName, parent);
                if (!data->parent)
                    fail("parent bone not found (or after its child): " + parent);
            }
            // Lengths and positions take the global scale. Rotation, scale factors and shear do
            // not depend on the unit of length and stay as written.
            data->length = number(bone, "length", 0) * _scale;
            data->x = number(bone, "x", 0) * _scale;
            data->y = number(bone, "y", 0) * _scale;
            data->rotation = number(bone, "rotation", 0);
            data->scaleX = number(bone, "scaleX", 1);
            data->scaleY = number(bone, "scaleY", 1);
            data->shearX = number(bone, "shearX", 0);
            data->shearY = number(bone, "shearY", 0);
            data->transformMode = transformMode(bone);
            // Registered only after its parent has been looked up, so a bone that names itself as
            // parent is not found and fails.
            _bonesByName.emplace(data->name, data.get());
            _data.bones.push_back(std::move(data));
        }
        if (_data.bones.empty())
            fail("no bones");
    }

    // Prefers the named mode and otherwise derives one from the two inherit flags. A name that is
    // not in the table is treated like a missing one: with both flags absent the result is Normal,
    // and with only inheritScale false it is NoScale.
    static TransformMode transformMode(const Json::Value& bone)
    {
        // The position in this table is cast straight to TransformMode, so the order must match
        // the enum's. Change both together.
        static const char* const names[] = {"normal", "onlyTranslation", "noRotationOrReflection", "noScale",
                                            "noScaleOrReflection"};
        const std::string mode = text(bone, "transform");
        for (std::size_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i)
            if (mode == names[i])
                return static_cast<TransformMode>(i);
        const bool rotation = boolean(bone, "inheritRotation", true);
        const bool scale = boolean(bone, "inheritScale", true);
        if (!rotation && !scale)
            return TransformMode::OnlyTranslation;
        if (!rotation)
            return TransformMode::NoRotationOrReflection;
        return scale ? TransformMode::Normal : TransformMode::NoScale;
    }

    // Slot indices follow the order in the file. Skins and timelines store these indices, and draw
    // order keys count their offsets from them.
    void readSlots(const Json::Value& slots)
    {
        for (const Json::Value& slot : slots) {
            auto data = std::make_unique<SlotData>();
            data->index = static_cast<int>(_data.slots.size());
            data->name = requiredName(slot, "name", "slot");
            if (named(_slotsByName, data->name))
                fail("slot defined twice: " + data->name);
            const std::string bone = requiredName(slot, "bone", "slot");
            data->boneData = named(_bonesByName, bone);
            if (!data->boneData)
                fail("slot bone not found: " + bone);
            float rgba[4] = {1, 1, 1, 1};
            color(slot, "color", rgba);
            data->r = rgba[0];
            data->g = rgba[1];
            data->b = rgba[2];
            data->a = rgba[3];
            // Kept as a name and not checked against the skins, which have not been read at this
            // point.
            data->attachmentName = text(slot, "attachment");
            const std::string blend = text(slot, "blend");
            // A missing or unknown blend name falls back to Normal and does not fail the read.
            data->blendMode = blend == "additive"   ? BlendMode::Additive
                              : blend == "multiply" ? BlendMode::Multiply
                              : blend == "screen"   ? BlendMode::Screen
                                                    : BlendMode::Normal;
            _slotsByName.emplace(data->name, data.get());
            _data.slots.push_back(std::move(data));
        }
    }

    // Two layouts are accepted: a list of objects with a name and an attachments member, or one
    // object whose keys are skin names and whose values are the attachments directly. Both end in
    // readSkin.
    void readSkins(const Json::Value& skins)
    {
        if (skins.isArray()) {
            for (const Json::Value& skin : skins) {
                const Json::Value* attachments = member(skin, "attachments");
                // Without attachments a null value is passed, which readSkin takes as an empty
                // skin. The conditional makes a temporary that lives until the call returns, and
                // readSkin keeps no reference to it.
                readSkin(requiredName(skin, "name", "skin"), attachments ? *attachments : Json::Value());
            }
        } else if (skins.isObject()) {
            for (auto it = skins.begin(); it != skins.end(); ++it)
                readSkin(it.name(), *it);
        } else
            fail("skins is neither a list nor an object");
    }

    // Appends and registers a skin without looking for an existing one, so callers check the name
    // first. The reference stays valid when the list grows, since the vector moves only the
    // unique_ptr.
    Skin& addSkin(const std::string& name)
    {
        _data.skins.push_back(std::make_unique<Skin>(name));
        Skin& skin = *_data.skins.back();
        _skinsByName.emplace(name, &skin);
        return skin;
    }

    // Returns null for an unknown name and leaves the reaction to the caller: an error for
    // references, a green light for duplicate checks.
    template <class T>
    static T* named(const std::unordered_map<std::string, T*>& index, const std::string& name)
    {
        const auto found = index.find(name);
        return found == index.end() ? nullptr : found->second;
    }

    // The attachments are nested two levels deep: slot name, then attachment key, then the
    // attachment's own object. The key is what the skin is later searched by; the attachment's
    // name may differ from it.
    void readSkin(const std::string& name, const Json::Value& slots)
    {
        if (named(_skinsByName, name))
            fail("skin defined twice: " + name);
        Skin& skin = addSkin(name);
        if (slots.isNull())
            return;
        if (!slots.isObject())
            fail("skin attachments are not an object");
        for (auto slot = slots.begin(); slot != slots.end(); ++slot) {
            const SlotData* slotData = named(_slotsByName, slot.name());
            if (!slotData)
                fail("skin slot not found: " + slot.name());
            if (!slot->isObject())
                fail("skin slot is not an object");
            for (auto it = slot->begin(); it != slot->end(); ++it)
                readAttachment(skin, slotData->index, it.name(), *it);
        }
    }

    // Needs the bones to be registered. A constraint has one or two bones and a target, and a bone
    // that cannot be found fails the read.
    void readIkConstraints(const Json::Value& constraints)
    {
        for (const Json::Value& ik : constraints) {
            auto data = std::make_unique<IkConstraintData>();
            data->name = requiredName(ik, "name", "ik constraint");
            data->order = integer(ik, "order", 0);
            const Json::Value* bones = member(ik, "bones");
            if (!bones || !bones->isArray() || bones->empty() || bones->size() > 2)
                fail("ik constraint needs one or two bones: " + data->name);
            for (const Json::Value& bone : *bones) {
                BoneData* boneData = bone.isString() ? named(_bonesByName, bone.asString()) : nullptr;
                if (!boneData)
                    fail("ik bone not found in " + data->name);
                data->bones.push_back(boneData);
            }
            // With two bones, the second must be the direct child of the first; a grandchild or
            // the reverse order is refused.
            if (data->bones.size() == 2 && data->bones[1]->parent != data->bones[0])
                fail("ik bones are not parent and child: " + data->name);
            data->target = named(_bonesByName, text(ik, "target"));
            if (!data->target)
                fail("ik target not found: " + data->name);
            data->mix = number(ik, "mix", 1);
            data->bendPositive = boolean(ik, "bendPositive", true);
            data->compress = boolean(ik, "compress", false);
            data->stretch = boolean(ik, "stretch", false);
            data->uniform = boolean(ik, "uniform", false);
            _data.ikConstraints.push_back(std::move(data));
        }
        // Sorted by the order field. The sort is stable, so constraints with equal order,
        // including those that leave it out and get 0, keep their order from the file.
        std::stable_sort(_data.ikConstraints.begin(), _data.ikConstraints.end(),
                         [](const auto& a, const auto& b) { return a->order < b->order; });
    }

    // A missing type means a region. The three mesh names share one type because readMeshGeometry
    // tells weighted from unweighted vertices by the array lengths. An unknown type fails the
    // whole read, unlike an unknown timeline kind, which is skipped.
    static AttachmentType attachmentType(const std::string& type)
    {
        if (type.empty() || type == "region")
            return AttachmentType::Region;
        if (type == "mesh" || type == "skinnedmesh" || type == "weightedmesh")
            return AttachmentType::Mesh;
        if (type == "linkedmesh")
            return AttachmentType::LinkedMesh;
        if (type == "boundingbox")
            return AttachmentType::BoundingBox;
        if (type == "path")
            return AttachmentType::Path;
        if (type == "point")
            return AttachmentType::Point;
        if (type == "clipping")
            return AttachmentType::Clipping;
        fail("unknown attachment type: " + type);
    }

    // Creates one attachment through the loader, adds it to the skin under its key and fills in
    // the fields. The name defaults to the key and the path to the name, so a bare entry "head"
    // looks for an image "head".
    void readAttachment(Skin& skin, int slotIndex, const std::string& key, const Json::Value& map)
    {
        if (!map.isObject())
            fail("attachment is not an object: " + key);
        const AttachmentType type = attachmentType(text(map, "type"));
        const std::string name = text(map, "name", key);
        const std::string path = text(map, "path", name);
        float rgba[4] = {1, 1, 1, 1};
        color(map, "color", rgba);
        if (type == AttachmentType::Mesh) {
            // Check the geometry before anything is made of it.
            MeshAttachment geometry(name);
            // Parsed into a local object, so bad geometry throws before the loader has been asked
            // to create anything. The arrays are moved into the real mesh afterwards.
            readMeshGeometry(map, geometry);
            Attachment* attachment = create(skin, type, name, path, rgba);
            // A null result means the loader declined this attachment: the skin gets no entry for
            // it and the read goes on.
            if (!attachment)
                return;
            skin.addAttachment(slotIndex, key, attachment);
            auto* mesh = static_cast<MeshAttachment*>(attachment);
            mesh->path = path;
            mesh->vertices = std::move(geometry.vertices);
            mesh->bones = std::move(geometry.bones);
            mesh->regionUVs = std::move(geometry.regionUVs);
            mesh->triangles = std::move(geometry.triangles);
            mesh->hullLength = geometry.hullLength;
            mesh->worldVerticesLength = geometry.worldVerticesLength;
            // Comes after regionUVs has been moved in, since the UVs for the atlas region are
            // derived from it. The loader's configure step follows last and sees the complete
            // mesh.
            if (mesh->region)
                mesh->updateUVs(*mesh->region);
            _loader->configureAttachment(mesh);
            return;
        }
        Attachment* attachment = create(skin, type, name, path, rgba);
        if (!attachment)
            return;
        skin.addAttachment(slotIndex, key, attachment);
        switch (type) {
        case AttachmentType::Region: {
            auto* region = static_cast<RegionAttachment*>(attachment);
            region->path = path;
            region->x = number(map, "x", 0) * _scale;
            region->y = number(map, "y", 0) * _scale;
            region->scaleX = number(map, "scaleX", 1);
            region->scaleY = number(map, "scaleY", 1);
            region->rotation = number(map, "rotation", 0);
            // Width and height default to 32 before scaling, so with a scale of 0.5 a region
            // without a size becomes 16 by 16.
            region->width = number(map, "width", 32) * _scale;
            region->height = number(map, "height", 32) * _scale;
            if (region->region)
                region->setRegion(*region->region);
            _loader->configureAttachment(region);
            break;
        }
        case AttachmentType::LinkedMesh: {
            // The cast holds because create accepts only an attachment of type Mesh for a
            // LinkedMesh request.
            auto* mesh = static_cast<MeshAttachment*>(attachment);
            mesh->path = path;
            // Configured once it has its source's geometry.
            _linked.push_back(
                {mesh, text(map, "skin", "default"), slotIndex, requiredName(map, "parent", "linked mesh")});
            break;
        }
        // The remaining types get their name and colour here and then go to the loader; no other
        // fields of the JSON object are read for them.
        default: _loader->configureAttachment(attachment); break;
        }
    }

    // Asks the loader for an attachment, checks its kind and sets the colour. Returns null if the
    // loader declines. Until the caller adds the result to a skin, nothing else in the reader
    // refers to it.
    Attachment* create(Skin& skin, AttachmentType type, const std::string& name, const std::string& path,
                       const float* rgba)
    {
        Attachment* attachment = _loader->createAttachment(skin, type, name, path);
        if (!attachment)
            return nullptr;
        // The loader decides the class; the reader only fills what it knows.
        const bool image =
            type == AttachmentType::Region || type == AttachmentType::Mesh || type == AttachmentType::LinkedMesh;
        const bool isRegion = attachment->type == AttachmentType::Region;
        const bool isMesh = attachment->type == AttachmentType::Mesh;
        // Callers cast the result to RegionAttachment or MeshAttachment, so the type must match
        // for the three image kinds. A linked mesh must come back as a plain Mesh. For other kinds
        // just the base class fields are used and the type is not checked.
        if (image && (type == AttachmentType::Region ? !isRegion : !isMesh)) {
            // Deleted here because no skin holds it yet and fail leaves by exception.
            delete attachment;
            fail("the attachment loader made the wrong kind of attachment: " + name);
        }
        attachment->r = rgba[0];
        attachment->g = rgba[1];
        attachment->b = rgba[2];
        attachment->a = rgba[3];
        return attachment;
    }

    // Fills the mesh from uvs, triangles and vertices. The vertex count comes from uvs, two
    // numbers per vertex, and the other two arrays are checked against it. Mesh vertices may be
    // plain positions or a weighted list, and weighted meshes also fill the bones array.
    void readMeshGeometry(const Json::Value& map, MeshAttachment& mesh)
    {
        const Json::Value* uvs = member(map, "uvs");
        const Json::Value* triangles = member(map, "triangles");
        const Json::Value* vertices = member(map, "vertices");
        if (!uvs || !triangles || !vertices)
            fail("mesh without uvs, triangles or vertices: " + mesh.name);
        arrayOf(*uvs, 2 * SkeletonJson::kMaxVertices, "mesh uvs");
        if (uvs->size() % 2 != 0)
            fail("mesh uvs are not pairs: " + mesh.name);
        const int vertexCount = static_cast<int>(uvs->size() / 2);
        mesh.regionUVs.resize(uvs->size());
        for (Json::ArrayIndex i = 0; i < uvs->size(); ++i)
            mesh.regionUVs[i] = numberAt(*uvs, i);
        arrayOf(*triangles, 3u * 2 * SkeletonJson::kMaxVertices, "mesh triangles");
        if (triangles->size() % 3 != 0)
            fail("mesh triangles are not triples: " + mesh.name);
        mesh.triangles.resize(triangles->size());
        // Every index must name an existing vertex, since drawing uses it to address the vertex
        // arrays. The narrowing to unsigned short relies on kMaxVertices being at most 65536; keep
        // that in mind when raising it.
        for (Json::ArrayIndex i = 0; i < triangles->size(); ++i)
            mesh.triangles[i] =
                static_cast<unsigned short>(integerAt((*triangles)[i], 0, vertexCount - 1, "triangle index"));
        arrayOf(*vertices, 1u << 24, "mesh vertices");
        // Equal lengths mean plain x, y pairs. A weighted vertex takes at least five numbers, a
        // count plus four for one bone, against two in uvs. Three vertices give 6 uvs, and either
        // 6 plain numbers or at least 15 weighted ones, so the two forms cannot be confused.
        if (vertices->size() == uvs->size()) {
            mesh.vertices.resize(vertices->size());
            for (Json::ArrayIndex i = 0; i < vertices->size(); ++i)
                mesh.vertices[i] = numberAt(*vertices, i) * _scale;
        } else {
            const int boneCount = static_cast<int>(_data.bones.size());
            Json::ArrayIndex at = 0;
            // Each vertex is a bone count followed by four numbers per bone: index, x, y, weight.
            // With scale 1, the run 2, 0, 10, 20, 0.5, 1, 30, 40, 0.5 appends 2, 0, 1 to bones and
            // 10, 20, 0.5, 30, 40, 0.5 to vertices, and moves at forward by 9.
            for (int v = 0; v < vertexCount; ++v) {
                if (at >= vertices->size())
                    fail("weighted mesh vertices end early: " + mesh.name);
                const int influences = integerAt((*vertices)[at++], 1, boneCount, "bone influence count");
                // Checks the whole run for this vertex, so the inner loop can read at to at + 3
                // without a test of its own. The subtraction cannot wrap, because at has just
                // passed an element that exists.
                if (vertices->size() - at < static_cast<Json::ArrayIndex>(influences) * 4)
                    fail("weighted mesh vertices end early: " + mesh.name);
                mesh.bones.push_back(influences);
                for (int n = 0; n < influences; ++n) {
                    mesh.bones.push_back(integerAt((*vertices)[at], 0, boneCount - 1, "bone index"));
                    mesh.vertices.push_back(numberAt(*vertices, at + 1) * _scale);
                    mesh.vertices.push_back(numberAt(*vertices, at + 2) * _scale);
                    // The weight is a ratio, not a distance, so it takes no scale. The weights of
                    // a vertex are not required to add up to 1.
                    mesh.vertices.push_back(numberAt(*vertices, at + 3));
                    at += 4;
                }
            }
            // Leftover numbers mean that the counts and the uvs disagree about the number of
            // vertices, so the list is refused rather than cut short.
            if (at != vertices->size())
                fail("weighted mesh vertices do not match its uvs: " + mesh.name);
        }
        // The file counts hull vertices, while the mesh stores a count of coordinates: a hull of 4
        // becomes 8. A negative value is treated as 0.
        mesh.hullLength = std::max(0, integer(map, "hull", 0)) * 2;
        // Two world coordinates per vertex, however many bones influence it, so this can differ
        // from the size of vertices.
        mesh.worldVerticesLength = vertexCount * 2;
    }

    // Copies the source's geometry into each linked mesh and then finishes the steps that
    // readAttachment postponed. The copy is complete, so a linked mesh does not refer to its
    // source afterwards, but it keeps its own path, colour and region.
    void resolveLinkedMeshes()
    {
        for (const LinkedMesh& link : _linked) {
            const Skin* skin = named(_skinsByName, link.skin);
            if (!skin)
                fail("linked mesh skin not found: " + link.skin);
            const Attachment* parent = skin->getAttachment(link.slotIndex, link.parent);
            const auto* source =
                parent && parent->type == AttachmentType::Mesh ? static_cast<const MeshAttachment*>(parent) : nullptr;
            // Also refuses a source without vertices. A linked mesh can itself serve as the source
            // if it was resolved earlier in this loop, so in a chain of links the order in the
            // file matters.
            if (!source || source->worldVerticesLength == 0)
                fail("linked mesh source not found: " + link.parent);
            MeshAttachment& mesh = *link.mesh;
            mesh.vertices = source->vertices;
            mesh.bones = source->bones;
            mesh.regionUVs = source->regionUVs;
            mesh.triangles = source->triangles;
            mesh.hullLength = source->hullLength;
            mesh.worldVerticesLength = source->worldVerticesLength;
            // Uses the copied uvs with the linked mesh's own region, which may lie elsewhere in
            // the atlas than the source's.
            if (mesh.region)
                mesh.updateUVs(*mesh.region);
            _loader->configureAttachment(&mesh);
        }
    }

    // Each key of the object is an event name, and its values serve as defaults for event keys in
    // the animations. An event whose value is not an object is still defined, with zeros and no
    // text.
    void readEvents(const Json::Value& events)
    {
        if (!events.isObject())
            fail("events is not an object");
        for (auto it = events.begin(); it != events.end(); ++it) {
            auto data = std::make_unique<EventData>();
            data->name = it.name();
            data->intValue = integer(*it, "int", 0);
            data->floatValue = number(*it, "float", 0);
            data->stringValue = text(*it, "string");
            _eventsByName.emplace(data->name, data.get());
            _data.events.push_back(std::move(data));
        }
    }

    // Names in animations must exist: an unknown bone fails the whole read instead of dropping its
    // timelines.
    int boneIndex(const std::string& name)
    {
        const BoneData* bone = named(_bonesByName, name);
        if (!bone)
            fail("animated bone not found: " + name);
        return bone->index;
    }

    // Shared by slot timelines, deform timelines and draw order offsets, so its message can come
    // from any of them.
    int slotIndex(const std::string& name)
    {
        const SlotData* slot = named(_slotsByName, name);
        if (!slot)
            fail("animated slot not found: " + name);
        return slot->index;
    }

    // Collects the timelines of one animation and adds it to the data. An animation that ends up
    // without timelines is still added, with a duration of 0.
    void readAnimation(const std::string& name, const Json::Value& map)
    {
        if (!map.isObject())
            fail("animation is not an object: " + name);
        std::vector<std::unique_ptr<Timeline>> timelines;
        float duration = 0;
        // Every timeline goes through this lambda, which makes the duration that of the longest
        // one: timelines of 0.5, 2 and 1.25 give 2.
        auto add = [&](std::unique_ptr<Timeline> timeline) {
            duration = std::max(duration, timeline->getDuration());
            timelines.push_back(std::move(timeline));
        };
        // The isObject test in the loop condition means that a section of another type is skipped
        // without an error. Null timelines, returned for empty key lists and for kinds not handled
        // here, are skipped as well.
        if (const Json::Value* bones = member(map, "bones"))
            for (auto bone = bones->begin(); bone != bones->end() && bones->isObject(); ++bone) {
                const int index = boneIndex(bone.name());
                for (auto it = bone->begin(); it != bone->end() && bone->isObject(); ++it)
                    if (auto timeline = readBoneTimeline(it.name(), index, *it))
                        add(std::move(timeline));
            }
        if (const Json::Value* slots = member(map, "slots"))
            for (auto slot = slots->begin(); slot != slots->end() && slots->isObject(); ++slot) {
                const int index = slotIndex(slot.name());
                for (auto it = slot->begin(); it != slot->end() && slot->isObject(); ++it)
                    if (auto timeline = readSlotTimeline(it.name(), index, *it))
                        add(std::move(timeline));
            }
        if (const Json::Value* events = member(map, "events"))
            if (auto timeline = readEventTimeline(*events))
                add(std::move(timeline));
        const Json::Value* deform = member(map, "deform");
        // Two spellings are accepted for this section. If both are present, "deform" wins and
        // "ffd" is ignored; drawOrder and draworder below work the same way.
        if (!deform)
            deform = member(map, "ffd");
        if (deform)
            readDeformTimelines(*deform, add);
        const Json::Value* drawOrder = member(map, "drawOrder");
        if (!drawOrder)
            drawOrder = member(map, "draworder");
        if (drawOrder)
            if (auto timeline = readDrawOrderTimeline(*drawOrder))
                add(std::move(timeline));
        _data.animations.push_back(std::make_unique<Animation>(name, std::move(timelines), duration));
    }

    // Reads the keys of one bone property through the table below. The kind is matched before the
    // keys are checked, so an unknown kind is ignored whatever its value looks like. Returns null
    // for an empty list as well.
    std::unique_ptr<Timeline> readBoneTimeline(const std::string& kind, int bone, const Json::Value& keys)
    {
        // A null y marks a property with a single value per key. The fallback is the value that
        // changes nothing: 1 for scale, 0 for the others.
        static const struct {
            const char* name;
            BoneTimeline::Property property;
            const char* x;
            const char* y;
            float fallback;
        } kinds[] = {
            {"rotate", BoneTimeline::Property::Rotate, "angle", nullptr, 0},
            {"translate", BoneTimeline::Property::Translate, "x", "y", 0},
            {"scale", BoneTimeline::Property::Scale, "x", "y", 1},
            {"shear", BoneTimeline::Property::Shear, "x", "y", 0},
        };
        for (const auto& k : kinds) {
            if (kind != k.name)
                continue;
            arrayOf(keys, SkeletonJson::kMaxKeys, "keys");
            if (keys.empty())
                return nullptr;
            auto timeline = std::make_unique<BoneTimeline>(k.property, bone, keys.size());
            readTimes(keys, *timeline);
            // Translation is a distance and must match the scaled bone positions; angles, scale
            // factors and shear are left alone.
            const float scale = k.property == BoneTimeline::Property::Translate ? _scale : 1.0f;
            const int stride = timeline->stride();
            for (Json::ArrayIndex i = 0; i < keys.size(); ++i) {
                // Values lie one key after another, stride floats apart. With a stride of 2, key 3
                // puts x at index 6 and y at index 7.
                timeline->values[i * stride] = number(keys[i], k.x, k.fallback) * scale;
                if (k.y)
                    timeline->values[i * stride + 1] = number(keys[i], k.y, k.fallback) * scale;
                readCurve(keys[i], timeline->curves, i);
            }
            return timeline;
        }
        return nullptr; // constraints and newer kinds: not animated here
    }

    std::unique_ptr<Timeline> readSlotTimeline(const std::string& kind, int slot, const Json::Value& keys)
    {
        const bool twoColor = kind == "twoColor";
        // Tested before the keys, so that an unknown kind is skipped without its value being
        // validated.
        if (kind != "attachment" && kind != "color" && !twoColor)
            return nullptr;
        arrayOf(keys, SkeletonJson::kMaxKeys, "keys");
        if (keys.empty())
            return nullptr;
        if (kind == "attachment") {
            auto timeline = std::make_unique<AttachmentTimeline>(slot);
            readTimes(keys, *timeline);
            // A name is pushed for each key, even one without a name, so that names and times stay
            // parallel. Attachment changes have no curve to read.
            for (const Json::Value& key : keys)
                timeline->names.push_back(text(key, "name"));
            return timeline;
        }
        auto timeline = std::make_unique<ColorTimeline>(slot, keys.size());
        readTimes(keys, *timeline);
        for (Json::ArrayIndex i = 0; i < keys.size(); ++i) {
            float* rgba = &timeline->values[i * 4];
            // Set to opaque white first, because color leaves its target untouched when the text
            // is missing or malformed. For twoColor keys just the light colour is read.
            std::fill(rgba, rgba + 4, 1.0f);
            color(keys[i], twoColor ? "light" : "color", rgba);
            readCurve(keys[i], timeline->curves, i);
        }
        return timeline;
    }

    // Takes readAnimation's add function rather than returning a timeline, since one section can
    // yield many: one per skin, slot and mesh. It relies on linked meshes being resolved already.
    template <class Add>
    void readDeformTimelines(const Json::Value& skins, Add& add)
    {
        for (auto skin = skins.begin(); skin != skins.end() && skins.isObject(); ++skin) {
            const Skin* skinData = named(_skinsByName, skin.name());
            if (!skinData)
                fail("deformed skin not found: " + skin.name());
            for (auto slot = skin->begin(); slot != skin->end() && skin->isObject(); ++slot) {
                const int index = slotIndex(slot.name());
                for (auto it = slot->begin(); it != slot->end() && slot->isObject(); ++it) {
                    const Attachment* attachment = skinData->getAttachment(index, it.name());
                    // Deform keys make sense for meshes alone, and the cast below depends on this
                    // test. Linked meshes pass it, as their type is Mesh too.
                    if (!attachment || attachment->type != AttachmentType::Mesh)
                        fail("deformed mesh not found: " + it.name());
                    const auto* mesh = static_cast<const MeshAttachment*>(attachment);
                    const Json::Value& keys = arrayOf(*it, SkeletonJson::kMaxKeys, "deform keys");
                    if (keys.empty())
                        continue;
                    // Every key is a full array: sized by the mesh, checked against a cap.
                    const std::size_t length = mesh->deformLength();
                    // The file may list few vertices per key while memory is taken for the full
                    // length each time, so the product is limited before the timeline is made. The
                    // cap is 16,777,216 floats, or 64 MiB; a length of 200 with 1000 keys uses
                    // 200,000.
                    if (length * keys.size() > (1u << 24))
                        fail("deform keys are too large: " + it.name());
                    auto timeline = std::make_unique<DeformTimeline>(index, attachment, keys.size(), length);
                    readTimes(keys, *timeline);
                    for (Json::ArrayIndex k = 0; k < keys.size(); ++k) {
                        readCurve(keys[k], timeline->curves, k);
                        const Json::Value* vertices = member(keys[k], "vertices");
                        // A key without vertices keeps its part of values as the DeformTimeline
                        // constructor left it, but its time and curve still count.
                        if (!vertices)
                            continue;
                        arrayOf(*vertices, static_cast<Json::ArrayIndex>(length), "deform vertices");
                        const int offset = integer(keys[k], "offset", 0);
                        // The offset counts floats, not vertices. With a length of 8, two numbers
                        // at offset 6 fit and three do not. The sign is tested first because the
                        // cast to size_t would turn a negative offset into a huge one.
                        if (offset < 0 || static_cast<std::size_t>(offset) + vertices->size() > length)
                            fail("deform offset out of range: " + it.name());
                        // Start of this key's part of the flat array plus the offset: key 2 with
                        // length 8 and offset 2 starts at 18. Floats outside the listed run are
                        // not touched.
                        float* values = &timeline->values[k * length + static_cast<std::size_t>(offset)];
                        for (Json::ArrayIndex v = 0; v < vertices->size(); ++v)
                            values[v] = numberAt(*vertices, v) * _scale;
                    }
                    add(std::move(timeline));
                }
            }
        }
    }

    // Builds one timeline for the whole animation, with one event for each key. An event name that
    // was not defined in the events section fails the read.
    std::unique_ptr<Timeline> readEventTimeline(const Json::Value& keys)
    {
        arrayOf(keys, SkeletonJson::kMaxKeys, "event keys");
        if (keys.empty())
            return nullptr;
        auto timeline = std::make_unique<EventTimeline>();
        readTimes(keys, *timeline);
        for (Json::ArrayIndex i = 0; i < keys.size(); ++i) {
            const std::string name = requiredName(keys[i], "name", "event key");
            const EventData* data = named(_eventsByName, name);
            if (!data)
                fail("event not found: " + name);
            Event event;
            event.data = data;
            event.time = timeline->times[i];
            // Each field falls back separately to the event's definition, so a key may override
            // the number and keep the text.
            event.intValue = integer(keys[i], "int", data->intValue);
            event.floatValue = number(keys[i], "float", data->floatValue);
            event.stringValue = text(keys[i], "string", data->stringValue);
            timeline->events.push_back(std::move(event));
        }
        return timeline;
    }

    // Turns each key's list of moved slots into a complete order, where order[position] is a slot
    // index. With four slots and slot 0 moved by +2, order[2] becomes 0, slots 1, 2 and 3 fill the
    // rest, and the result is 1, 2, 0, 3.
    std::unique_ptr<Timeline> readDrawOrderTimeline(const Json::Value& keys)
    {
        arrayOf(keys, SkeletonJson::kMaxKeys, "draw order keys");
        if (keys.empty())
            return nullptr;
        auto timeline = std::make_unique<DrawOrderTimeline>();
        readTimes(keys, *timeline);
        const int slotCount = static_cast<int>(_data.slots.size());
        for (const Json::Value& key : keys) {
            const Json::Value* offsets = member(key, "offsets");
            // A key without offsets still pushes an entry, an empty order, to keep orders parallel
            // to times.
            if (!offsets) {
                timeline->orders.emplace_back();
                continue;
            }
            arrayOf(*offsets, static_cast<Json::ArrayIndex>(slotCount), "draw order offsets");
            // Listed slots move by their offset; the others keep their order
            // and fill what is left.
            std::vector<int> order(static_cast<std::size_t>(slotCount), -1);
            std::vector<int> unchanged;
            int original = 0;
            for (const Json::Value& offset : *offsets) {
                const int slot = slotIndex(requiredName(offset, "slot", "draw order offset"));
                // original is one past the last listed slot, so this refuses a list that goes
                // backwards and also a slot that is listed twice.
                if (slot < original)
                    fail("draw order offsets are not in slot order");
                // Slots passed over on the way to the listed one have no offset. After the loop
                // original equals slot, which the position below is counted from.
                while (original != slot)
                    unchanged.push_back(original++);
                const long position = static_cast<long>(original) + integer(offset, "offset", 0);
                // The target must lie inside the list and still be free, since two slots cannot
                // share a position. The range test comes first because position is used as an
                // index.
                if (position < 0 || position >= slotCount || order[static_cast<std::size_t>(position)] != -1)
                    fail("draw order offset out of range");
                order[static_cast<std::size_t>(position)] = original++;
            }
            while (original < slotCount)
                unchanged.push_back(original++);
            // Fills the gaps from the back, taking the highest remaining slot each time, so the
            // unlisted slots keep their relative order. Every slot is either placed or in
            // unchanged, so the gaps and the remaining slots are equal in number.
            for (int i = slotCount - 1; i >= 0; --i) {
                if (order[static_cast<std::size_t>(i)] != -1)
                    continue;
                if (unchanged.empty())
                    fail("draw order offsets overlap");
                order[static_cast<std::size_t>(i)] = unchanged.back();
                unchanged.pop_back();
            }
            timeline->orders.push_back(std::move(order));
        }
        return timeline;
    }

    // Borrowed, not owned. It must not be null, which readSkeletonData checks before it builds a
    // Reader.
    AttachmentLoader* _loader;
    // Multiplies positions and lengths as they are read, including mesh vertices, translation keys
    // and deform offsets, so the stored data is already in scaled units.
    float _scale;
    SkeletonData& _data;
    // Filled by readAttachment while the skins are read and worked through by resolveLinkedMeshes.
    std::vector<LinkedMesh> _linked;
    // Every slot, skin, key and constraint names others: they are looked up
    // here rather than by a scan of the data's lists each time.
    std::unordered_map<std::string, BoneData*> _bonesByName;
    std::unordered_map<std::string, SlotData*> _slotsByName;
    std::unordered_map<std::string, Skin*> _skinsByName;
    std::unordered_map<std::string, EventData*> _eventsByName;
};

} // namespace

// Loads the file and passes its bytes to readSkeletonData, whose errors end up in the same _error.
// Returns null if the file cannot be read or its content is refused.
std::unique_ptr<SkeletonData> SkeletonJson::readSkeletonDataFile(const std::string& path)
{
    int length = 0;
    char* bytes = readRuntimeFile(path.c_str(), &length);
    if (!bytes) {
        _error = "skeleton file not found: " + path;
        ge::log("Skeleton: %s", _error.c_str());
        return nullptr;
    }
    std::unique_ptr<SkeletonData> data = readSkeletonData(bytes, static_cast<std::size_t>(length));
    // The buffer belongs to this function and is released with free, so readRuntimeFile must
    // allocate it to match. The parsed values hold their own copies of the text, so the result
    // does not depend on these bytes.
    std::free(bytes);
    return data;
}

// Returns the finished data, or null with the reason in _error. The text is passed by length and
// needs no terminating zero.
std::unique_ptr<SkeletonData> SkeletonJson::readSkeletonData(const char* json, std::size_t length)
{
    // Cleared first, so that after a successful read no message from an earlier failure remains.
    _error.clear();
    if (!_loader) {
        _error = "no attachment loader";
        ge::log("Skeleton: %s", _error.c_str());
        return nullptr;
    }
    Json::CharReaderBuilder builder;
    // Limits how deeply arrays and objects may nest, which bounds the recursion of the parser.
    // JsonCpp throws when the limit is passed instead of returning false.
    builder["stackLimit"] = kMaxNesting;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    // Owned here throughout the read, so any exception below destroys whatever was filled in so
    // far and callers do not see a partial skeleton.
    auto data = std::make_unique<SkeletonData>();
    try {
        bool parsed;
        // Turns an exception from the parser into the same result as an ordinary syntax error, so
        // both are reported as malformed JSON.
        try {
            parsed = reader->parse(json, json + length, &root, &errors);
        } catch (const std::exception& error) { // nesting past the limit
            parsed = false;
            errors = error.what();
        }
        if (!parsed)
            fail("malformed JSON: " + errors);
        // The Reader is a temporary: its maps and raw pointers are gone once the statement ends,
        // and only the contents of data remain.
        Reader(_loader, scale, *data).read(root);
    } catch (const std::exception& error) {
        _error = error.what();
        ge::log("Skeleton: %s", _error.c_str());
        return nullptr;
    }
    return data;
}

} // namespace skel
