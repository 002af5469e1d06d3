// The JSON form of armature exports and its binary JSON twin. Both hold the
// same tree; the binary reader takes a few members by position and reads
// only the members that are present.
#include "engine/editor-support/studio/armature/data/ArmatureReading.h"
#include "engine/editor-support/studio/common/BinaryVisits.h"
#include "engine/editor-support/studio/common/JsonValueHelper.h"
#include "engine/editor-support/studio/common/StudioBinLoader.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Utils.h"

#include <rapidjson/document.h>

#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

namespace ge::studio {

using namespace reading;

namespace {

// Version thresholds of the exporting tool.
constexpr float kStartFramesFromIndex = 0.3f;
// Below this version finishBone passes the track through unwrapRotations.
constexpr float kRotationsUnwrapped = 1.0f;
// From this version on the colour is a "color" member among the transform keys. For older exports
// the binary reader looks at the element's first member instead, and the JSON reader leaves the
// colour at its default.
constexpr float kColorInTransform = 1.1f;

// Exports below 0.3 give each frame a length and no start, so those frames go through
// addFrameFromDuration; newer frames already carry their start index and are appended as they are.
void addFrame(LoadContext& context, MovementBoneData* bone, FrameData* frame)
{
    if (context.formatVersion < kStartFramesFromIndex)
        addFrameFromDuration(bone, frame);
    else
        bone->addFrameData(frame);
}

// Call once per track, after its last frame is in, since both steps work on the finished list. A
// version 0.2 export gets both steps, 0.5 only the unwrapping, and 1.0 neither.
void finishBone(LoadContext& context, MovementBoneData* bone)
{
    if (context.formatVersion < kRotationsUnwrapped)
        unwrapRotations(bone);
    if (context.formatVersion < kStartFramesFromIndex)
        appendClosingFrame(bone);
}

// True tells the caller to drop what it was about to read. The limit itself is still allowed, and
// it must not be negative, because the cast would turn it into a huge number.
bool tooMany(LoadContext& context, std::size_t count, int limit, const char* what)
{
    if (count <= static_cast<std::size_t>(limit))
        return false;
    log("armature file %s: %zu %s (at most %d); skipped", context.filePath.c_str(), count, what, limit);
    return true;
}

// An armature whose bones fail the tree check is not handed over, and the caller's Owned is then
// the only thing that still refers to it here.
void handOverArmature(LoadContext& context, ArmatureData* armature)
{
    if (bonesFormATree(armature, context.filePath))
        handOver(context, BuiltRecord::Armature, armature, armature->name);
}

// ---- binary JSON field tables ----

// A scalar member of a binary record: its key and how its text sets the
// record. Members that hold lists or objects are read by the walker itself.
template <typename Record>
struct BinaryField {
    const char* key;
    // A plain function pointer, so the tables can be constexpr and take lambdas without captures.
    // The context is passed in for the setters that need the content scale or the format version.
    void (*set)(Record& record, const char* text, const LoadContext& context);
};

// A member's text as a field's type: a flag is set only by "1".
template <typename T>
T parsed(const char* text)
{
    // The text must not be null. For whole numbers atoi reads the leading digits, so "12abc" gives
    // 12 and "abc" gives 0; the text "true" leaves a flag false.
    if constexpr (std::is_same_v<T, std::string>)
        return text;
    else if constexpr (std::is_same_v<T, bool>)
        return std::strcmp(text, "1") == 0;
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(utils::atof(text));
    else
        return static_cast<T>(std::atoi(text));
}

template <typename>
struct FieldType;
// Takes the value type out of a member pointer: for &BoneData::name, a std::string BoneData::*,
// Type is std::string. That lets assign choose the right parsing without naming the type in each
// table row.
template <typename Owner, typename T>
struct FieldType<T Owner::*> {
    using Type = T;
};

// Sets a field from its member's text as it is.
template <typename Record, auto field>
void assign(Record& record, const char* text, const LoadContext&)
{
    // The field is a template argument, so every table row gets its own ordinary function and the
    // row needs to store nothing but that function's address.
    record.*field = parsed<typename FieldType<decltype(field)>::Type>(text);
}

// The transform keys shared by bones, frames and skins; colour is an object.
constexpr BinaryField<BaseData> kTransformFields[] = {
    {"x", [](BaseData& node, const char* text,
             const LoadContext& context) { node.x = parsed<float>(text) * context.contentScale; }},
    {"y", [](BaseData& node, const char* text,
             const LoadContext& context) { node.y = parsed<float>(text) * context.contentScale; }},
    {"z", assign<BaseData, &BaseData::zOrder>},
    {"kX", assign<BaseData, &BaseData::skewX>},
    {"kY", assign<BaseData, &BaseData::skewY>},
    {"cX", assign<BaseData, &BaseData::scaleX>},
    {"cY", assign<BaseData, &BaseData::scaleY>},
};

// Tried after the transform keys; "display_data" is missing here on purpose of the walk in
// readArmature, which handles lists itself.
constexpr BinaryField<BoneData> kBoneFields[] = {
    {"name", assign<BoneData, &BoneData::name>},
    {"parent", assign<BoneData, &BoneData::parentName>},
};

constexpr BinaryField<AnimationData> kAnimationFields[] = {
    {"name", assign<AnimationData, &AnimationData::name>},
};

// The key "dr" means the movement's length here and a single frame's length in kFrameFields, so
// the tables must stay separate. Keys absent from the file leave the defaults of MovementData in
// place.
constexpr BinaryField<MovementData> kMovementFields[] = {
    {"name", assign<MovementData, &MovementData::name>},
    {"dr", assign<MovementData, &MovementData::duration>},
    {"to", assign<MovementData, &MovementData::transitionDuration>},
    {"drTW", assign<MovementData, &MovementData::tweenDuration>},
    {"lp", assign<MovementData, &MovementData::loop>},
    {"twE", assign<MovementData, &MovementData::easing>},
    {"sc", assign<MovementData, &MovementData::scale>},
};

constexpr BinaryField<MovementBoneData> kMovementBoneFields[] = {
    {"name", assign<MovementBoneData, &MovementBoneData::name>},
    {"dl", assign<MovementBoneData, &MovementBoneData::delay>},
};

// The blend factors need lambdas because they sit inside blendFunc, and one member pointer cannot
// reach into a nested struct. Easing parameters form a list and are read in readFrame.
constexpr BinaryField<FrameData> kFrameFields[] = {
    {"twE", assign<FrameData, &FrameData::easing>},
    {"dI", assign<FrameData, &FrameData::displayIndex>},
    {"bd_src",
     [](FrameData& frame, const char* text, const LoadContext&) { frame.blendFunc.src = parsed<std::uint32_t>(text); }},
    {"bd_dst",
     [](FrameData& frame, const char* text, const LoadContext&) { frame.blendFunc.dst = parsed<std::uint32_t>(text); }},
    {"tweenFrame", assign<FrameData, &FrameData::tweened>},
    {"evt", assign<FrameData, &FrameData::eventName>},
    // Older exports time frames by duration, newer ones by start index.
    {"dr",
     [](FrameData& frame, const char* text, const LoadContext& context) {
         // In newer exports the value is ignored, yet setField still reports the key as known, so
         // the walker does not look at it further.
         if (context.formatVersion < kStartFramesFromIndex)
             frame.duration = parsed<std::int32_t>(text);
     }},
    {"fi",
     [](FrameData& frame, const char* text, const LoadContext& context) {
         if (context.formatVersion >= kStartFramesFromIndex)
             frame.startFrame = parsed<std::int32_t>(text);
     }},
};

constexpr BinaryField<TextureData> kTextureFields[] = {
    {"name", assign<TextureData, &TextureData::name>},     {"width", assign<TextureData, &TextureData::width>},
    {"height", assign<TextureData, &TextureData::height>}, {"pX", assign<TextureData, &TextureData::pivotX>},
    {"pY", assign<TextureData, &TextureData::pivotY>},
};

// ---- JSON ----

class JsonReader {
public:
    explicit JsonReader(LoadContext& context) : _context(context), _json(*JsonValueHelper::getInstance()) {}

    // The order matters. The content scale must be known before positions are read, and armatures
    // come before animations because readArmature leaves its version in the context, where the
    // frame readers use it. With several armatures, the last one read decides how the animations
    // are interpreted.
    void read(const rapidjson::Value& root)
    {
        _context.contentScale = _json.getFloatValue(root, "content_scale", 1.0f);
        for (const rapidjson::Value& item : elements(root, "armature_data"))
            readArmature(item);
        for (const rapidjson::Value& item : elements(root, "animation_data"))
            readAnimation(item);
        for (const rapidjson::Value& item : elements(root, "texture_data"))
            readTexture(item);
        for (const rapidjson::Value& item : elements(root, "config_file_path")) {
            // A null ends the list, while other entries that are not strings are only passed over.
            if (item.IsNull())
                break;
            if (item.IsString())
                takeSpriteSheet(_context, item.GetString(), true);
        }
    }

private:
    // Collects references instead of copies, as RapidJSON values cannot be copied without an
    // allocator. They stay valid only while the document lives. A member that is not an array
    // gives an empty list, so callers can loop without a check.
    std::vector<std::reference_wrapper<const rapidjson::Value>> elements(const rapidjson::Value& value,
                                                                         const char* key) const
    {
        std::vector<std::reference_wrapper<const rapidjson::Value>> items;
        const rapidjson::Value& array = _json.getSubValue(value, key);
        if (array.IsArray())
            for (const rapidjson::Value& item : array.GetArray())
                items.emplace_back(item);
        return items;
    }

    // Turns a null result into an empty string, since building a std::string from a null pointer
    // is undefined.
    std::string text(const rapidjson::Value& value, const char* key) const
    {
        const char* found = _json.getStringValue(value, key);
        return found ? found : "";
    }

    // True only for a JSON true; the default when absent or null.
    bool flag(const rapidjson::Value& value, const char* key, bool defaultValue) const
    {
        // A number 1 or a string counts as false here, even where the default is true; the binary
        // tables, in contrast, look for the text "1".
        const rapidjson::Value& member = _json.getSubValue(value, key);
        return member.IsNull() ? defaultValue : member.IsTrue();
    }

    // Only the position is multiplied by the content scale: an x of 10 with a scale of 2 is stored
    // as 20. Depth, skew and scale factors are taken as they stand.
    void readTransform(const rapidjson::Value& value, BaseData* node) const
    {
        node->x = _json.getFloatValue(value, "x") * _context.contentScale;
        node->y = _json.getFloatValue(value, "y") * _context.contentScale;
        node->zOrder = _json.getIntValue(value, "z");
        node->skewX = _json.getFloatValue(value, "kX");
        node->skewY = _json.getFloatValue(value, "kY");
        node->scaleX = _json.getFloatValue(value, "cX", 1.0f);
        node->scaleY = _json.getFloatValue(value, "cY", 1.0f);
        // Older exports stop here, which keeps the channels at 255 and hasColor false in a fresh
        // record.
        if (_context.formatVersion < kColorInTransform)
            return;
        const rapidjson::Value& color = _json.getSubValue(value, "color");
        if (!color.IsObject())
            return;
        node->alpha = _json.getIntValue(color, "a", 255);
        node->red = _json.getIntValue(color, "r", 255);
        node->green = _json.getIntValue(color, "g", 255);
        node->blue = _json.getIntValue(color, "b", 255);
        node->hasColor = true;
    }

    void readArmature(const rapidjson::Value& value)
    {
        Owned<ArmatureData> armature;
        if (!armature)
            return;
        armature->name = text(value, "name");
        armature->dataVersion = _json.getFloatValue(value, "version", 0.1f);
        // Set before the bones are read, because readTransform decides by it whether to take the
        // colour. It also stays in the context for the animations that follow.
        _context.formatVersion = armature->dataVersion;
        const auto bones = elements(value, "bone_data");
        if (tooMany(_context, bones.size(), kMaxBones, "bones"))
            return;
        for (const rapidjson::Value& item : bones) {
            Owned<BoneData> bone;
            // Leaving here skips the hand-over, so an armature with part of its bones is not
            // passed on.
            if (!bone)
                return;
            readTransform(item, bone.get());
            bone->name = text(item, "name");
            bone->parentName = text(item, "parent");
            for (const rapidjson::Value& display : elements(item, "display_data"))
                readDisplay(display, bone.get());
            // Added last, since the armature files the bone under the name set above.
            armature->addBoneData(bone.get());
        }
        handOverArmature(_context, armature.get());
    }

    // A missing type counts as a sprite. An unknown number, say 7, still yields a sprite record
    // that carries this 7 but has neither name nor skin, so the display keeps its place and the
    // indices of later displays do not shift.
    void readDisplay(const rapidjson::Value& value, BoneData* bone) const
    {
        const int type = _json.getIntValue(value, "displayType", kDisplaySprite);
        if (type == kDisplayArmature || type == kDisplayParticle) {
            // The cast gives both branches a common type; pointers to two sibling classes would
            // not convert to each other in a conditional expression.
            DisplayData* display = type == kDisplayArmature
                                       ? static_cast<DisplayData*>(new (std::nothrow) ArmatureDisplayData())
                                       : new (std::nothrow) ParticleDisplayData();
            if (!display)
                return;
            // A nested armature is known by its name, a particle effect by the base path joined
            // with its "plist" entry. Without that entry the name stays empty.
            if (type == kDisplayArmature)
                display->displayName = text(value, "name");
            else if (const char* plist = _json.getStringValue(value, "plist"))
                display->displayName = _context.basePath + plist;
            bone->addDisplayData(display);
            // Gives back the reference that came with new. It must follow addDisplayData, because
            // the bone's list has to hold the display by then.
            display->release();
            return;
        }
        Owned<SpriteDisplayData> sprite;
        if (!sprite)
            return;
        sprite->displayType = type;
        if (type == kDisplaySprite) {
            sprite->displayName = text(value, "name");
            const rapidjson::Value& skins = _json.getSubValue(value, "skin_data");
            // Only the first skin is used. Its keys are read one by one rather than through
            // readTransform, so the skin keeps its default depth and colour.
            if (skins.IsArray() && !skins.Empty() && skins[0].IsObject()) {
                const rapidjson::Value& skin = skins[0];
                sprite->skin.x = _json.getFloatValue(skin, "x") * _context.contentScale;
                sprite->skin.y = _json.getFloatValue(skin, "y") * _context.contentScale;
                sprite->skin.scaleX = _json.getFloatValue(skin, "cX", 1.0f);
                sprite->skin.scaleY = _json.getFloatValue(skin, "cY", 1.0f);
                sprite->skin.skewX = _json.getFloatValue(skin, "kX");
                sprite->skin.skewY = _json.getFloatValue(skin, "kY");
            }
        }
        bone->addDisplayData(sprite.get());
    }

    // The animation is handed over only after its whole movement list is read; a failed allocation
    // on the way returns earlier and drops it.
    void readAnimation(const rapidjson::Value& value)
    {
        Owned<AnimationData> animation;
        if (!animation)
            return;
        animation->name = text(value, "name");
        for (const rapidjson::Value& item : elements(value, "mov_data")) {
            Owned<MovementData> movement;
            if (!movement)
                return;
            movement->name = text(item, "name");
            movement->duration = _json.getIntValue(item, "dr");
            movement->transitionDuration = _json.getIntValue(item, "to");
            movement->tweenDuration = _json.getIntValue(item, "drTW");
            movement->loop = flag(item, "lp", true);
            movement->scale = _json.hasKey(item, "dr") ? _json.getFloatValue(item, "sc", 1.0f) : 1.0f;
            movement->easing = _json.getIntValue(item, "twE");
            for (const rapidjson::Value& boneItem : elements(item, "mov_bone_data"))
                readMovementBone(boneItem, movement.get());
            animation->addMovement(movement.get());
        }
        handOver(_context, BuiltRecord::Animation, animation.get(), animation->name);
    }

    void readMovementBone(const rapidjson::Value& value, MovementData* movement)
    {
        Owned<MovementBoneData> bone;
        if (!bone)
            return;
        bone->delay = _json.getFloatValue(value, "dl");
        bone->name = text(value, "name");
        const auto frames = elements(value, "frame_data");
        // Too many frames drop the whole track: the movement gets no entry for this bone, while
        // its other bones are still read.
        if (tooMany(_context, frames.size(), kMaxFramesPerBone, "frames"))
            return;
        for (const rapidjson::Value& item : frames) {
            Owned<FrameData> frame;
            if (!frame)
                return;
            readFrame(item, frame.get());
            addFrame(_context, bone.get(), frame.get());
        }
        // Comes after the loop because it needs the complete frame list.
        finishBone(_context, bone.get());
        movement->addMovementBoneData(bone.get());
    }

    void readFrame(const rapidjson::Value& value, FrameData* frame)
    {
        readTransform(value, frame);
        frame->easing = _json.getIntValue(value, "twE");
        frame->displayIndex = _json.getIntValue(value, "dI");
        frame->blendFunc.src = static_cast<std::uint32_t>(_json.getIntValue(value, "bd_src", 1));
        // 771 is 0x303, the default of FrameBlendFunc, so an absent member gives the same blending
        // in both places.
        frame->blendFunc.dst = static_cast<std::uint32_t>(_json.getIntValue(value, "bd_dst", 771));
        frame->tweened = flag(value, "tweenFrame", true);
        if (const char* event = _json.getStringValue(value, "evt"))
            frame->eventName = event;
        // Only one of the two timings is read, matching the choice in addFrame. An old frame
        // without "dr" lasts one frame.
        if (_context.formatVersion < kStartFramesFromIndex)
            frame->duration = _json.getIntValue(value, "dr", 1);
        else
            frame->startFrame = _json.getIntValue(value, "fi");
        const auto params = elements(value, "twEP");
        // An oversized list costs the frame only its easing parameters; everything read above
        // stays.
        if (params.empty() || tooMany(_context, params.size(), kMaxEasingParams, "easing parameters"))
            return;
        std::vector<float> values;
        // An entry that is not a number becomes 0 instead of being left out, so later parameters
        // keep their positions: 0.5, null, 1 is stored as 0.5, 0, 1.
        for (const rapidjson::Value& param : params)
            values.push_back(param.IsNumber() ? param.GetFloat() : 0.0f);
        frame->setEasingParams(values.data(), static_cast<int>(values.size()));
    }

    void readTexture(const rapidjson::Value& value)
    {
        Owned<TextureData> texture;
        if (!texture)
            return;
        texture->name = text(value, "name");
        texture->width = _json.getFloatValue(value, "width");
        texture->height = _json.getFloatValue(value, "height");
        texture->pivotX = _json.getFloatValue(value, "pX");
        texture->pivotY = _json.getFloatValue(value, "pY");
        for (const rapidjson::Value& item : elements(value, "contour_data")) {
            Owned<ContourData> contour;
            if (!contour)
                return;
            const auto vertices = elements(item, "vertex");
            // Returning here comes before the hand-over, so one oversized contour drops the whole
            // texture record.
            if (tooMany(_context, vertices.size(), kMaxVertices, "contour vertices"))
                return;
            // Vertices are added from last to first, so A, B, C in the file become C, B, A.
            // readContour of the binary reader does the same, and both forms must agree on the
            // winding. The content scale is not applied to them.
            for (auto it = vertices.rbegin(); it != vertices.rend(); ++it)
                contour->addVertex(Vec2(_json.getFloatValue(*it, "x"), _json.getFloatValue(*it, "y")));
            texture->addContourData(contour.get());
        }
        handOver(_context, BuiltRecord::Texture, texture.get(), texture->name);
    }

    LoadContext& _context;
    const JsonValueHelper& _json;
};

// ---- binary JSON ----

class BinaryReader {
public:
    // Keeps references only, so the context and the loader must outlive the reader; node names and
    // values are fetched through the loader at every step.
    BinaryReader(LoadContext& context, StudioBinLoader& loader) : _context(context), _loader(loader) {}

    // Walks the members in stored order, not in a fixed order as the JSON reader does. The content
    // scale therefore applies to the positions that come after it, and an armature's version to
    // the animations that follow it.
    void read(const stExpBinNode* root)
    {
        if (root->getType(&_loader) != kBinaryObject) {
            log("armature file %s: binary root is not an object", _context.filePath.c_str());
            return;
        }
        _context.contentScale = 1.0f;
        const Members members = membersOf(root);
        // Remembered and handled after the loop, so the sprite sheets are taken once the records
        // are read, as in the JSON reader. If the key occurs twice, the later one is used.
        const stExpBinNode* sheets = nullptr;
        for (const stExpBinNode& member : members) {
            const char* key = member.getName(&_loader);
            if (!std::strcmp(key, "content_scale"))
                _context.contentScale = number(member);
            else if (!std::strcmp(key, "armature_data"))
                for (const stExpBinNode& item : membersOf(&member))
                    readArmature(item);
            else if (!std::strcmp(key, "animation_data"))
                for (const stExpBinNode& item : membersOf(&member))
                    readAnimation(item);
            else if (!std::strcmp(key, "texture_data"))
                for (const stExpBinNode& item : membersOf(&member))
                    readTexture(item);
            else if (!std::strcmp(key, "config_file_path"))
                sheets = &member;
        }
        if (sheets)
            for (const stExpBinNode& item : membersOf(sheets))
                takeSpriteSheet(_context, text(item), false);
    }

private:
    // The members of a node, within the file and the load's budget.
    struct Members {
        // A view into the loader's nodes that owns nothing. Indexing is unchecked, so callers
        // compare count first; an empty view has begin equal to end and loops over nothing.
        const stExpBinNode* first = nullptr;
        int count = 0;
        const stExpBinNode* begin() const { return first; }
        const stExpBinNode* end() const { return first + count; }
        const stExpBinNode& operator[](int i) const { return first[i]; }
    };

    // Every call with members charges their number again, even for a node already visited, so keep
    // the result instead of asking twice. When the budget refuses or the node has no members, the
    // caller just sees an empty view and needs no error path of its own.
    Members membersOf(const stExpBinNode* node)
    {
        // Only objects and arrays have members; a value's count field holds its type.
        const int type = node->getType(&_loader);
        const int count = type == kBinaryObject || type == kBinaryArray ? node->getChildNum() : 0;
        const stExpBinNode* first = count > 0 ? node->getChildArray(&_loader) : nullptr;
        if (!first || !_visits.take(count))
            return {};
        return {first, count};
    }

    const char* text(const stExpBinNode& node) { return node.getValue(&_loader); }
    float number(const stExpBinNode& node) { return static_cast<float>(utils::atof(text(node))); }
    int integer(const stExpBinNode& node) { return std::atoi(text(node)); }
    static bool is(const char* key, const char* name) { return std::strcmp(key, name) == 0; }

    // Sets the record's field named by the member's key; false when the
    // table has no such key.
    template <typename Record, std::size_t N>
    bool setField(const BinaryField<Record> (&fields)[N], Record* record, const stExpBinNode& member)
    {
        // True means that the key belongs to the table, not that the record changed: "dr" in a
        // newer export returns true and sets nothing. Callers use the result to stop looking at
        // the member.
        const char* key = member.getName(&_loader);
        for (const BinaryField<Record>& field : fields) {
            if (is(key, field.key)) {
                field.set(*record, text(member), _context);
                return true;
            }
        }
        return false;
    }

    // A record of scalar members and one list: the scalars from the table,
    // each element of the list through readItem.
    template <typename Record, std::size_t N, typename ReadItem>
    void readRecord(const stExpBinNode& node, Record* record, const BinaryField<Record> (&fields)[N],
                    const char* listKey, ReadItem readItem)
    {
        // The table goes first and the list key is tried only when it has no match. Elements are
        // read as soon as their list turns up, so readItem must not rely on scalars of the record,
        // which may be stored after the list.
        for (const stExpBinNode& member : membersOf(&node)) {
            if (!setField(fields, record, member) && is(member.getName(&_loader), listKey))
                for (const stExpBinNode& item : membersOf(&member))
                    readItem(item);
        }
    }

    // True means the member is dealt with and the caller should go on to the next. That includes a
    // "color" in an older export, which is recognised but not read.
    bool readTransformMember(const stExpBinNode& member, BaseData* node)
    {
        if (setField(kTransformFields, node, member))
            return true;
        if (!is(member.getName(&_loader), "color"))
            return false;
        if (_context.formatVersion >= kColorInTransform)
            readColor(member, node);
        return true;
    }

    // The parts are taken by position, not by key: alpha, red, green, blue. Any other number of
    // parts leaves the channels as they were.
    void readColor(const stExpBinNode& color, BaseData* node)
    {
        const Members parts = membersOf(&color);
        if (color.getType(&_loader) == kBinaryObject && parts.count == 4) {
            node->alpha = integer(parts[0]);
            node->red = integer(parts[1]);
            node->green = integer(parts[2]);
            node->blue = integer(parts[3]);
        }
        // Set even when the parts did not fit; a fresh record then counts as coloured with all
        // channels at 255.
        node->hasColor = true;
    }

    // Older exports keep the colour as the element's first member.
    void readOldColor(const Members& members, BaseData* node)
    {
        // The empty test has to come before members[0] is touched. A first member without members
        // of its own, such as a plain number, means that the element has no old colour.
        if (_context.formatVersion >= kColorInTransform || members.count == 0 || membersOf(&members[0]).count == 0)
            return;
        readColor(members[0], node);
    }

    // The armature's own members are found by position and their keys are not compared: 1 is the
    // version, 2 the name and 3 the bone list. Hence at least four are needed, and index 0 is not
    // read.
    void readArmature(const stExpBinNode& node)
    {
        const Members members = membersOf(&node);
        if (members.count < 4) {
            log("armature file %s: binary armature with %d members; skipped", _context.filePath.c_str(), members.count);
            return;
        }
        Owned<ArmatureData> armature;
        if (!armature)
            return;
        armature->dataVersion = number(members[1]);
        // Must be set before the loop below, where the version decides which of the two colour
        // places counts.
        _context.formatVersion = armature->dataVersion;
        armature->name = text(members[2]);
        const Members bones = membersOf(&members[3]);
        if (tooMany(_context, static_cast<std::size_t>(bones.count), kMaxBones, "bones"))
            return;
        for (const stExpBinNode& item : bones) {
            Owned<BoneData> bone;
            if (!bone)
                return;
            const Members boneMembers = membersOf(&item);
            for (const stExpBinNode& member : boneMembers) {
                // Stops at the first reader that knows the key, so only members unknown to both
                // tables reach the display list test.
                if (readTransformMember(member, bone.get()) || setField(kBoneFields, bone.get(), member))
                    continue;
                if (is(member.getName(&_loader), "display_data"))
                    for (const stExpBinNode& display : membersOf(&member))
                        readDisplay(display, bone.get());
            }
            // Takes the members kept from above, so only the colour node itself is charged again.
            // From version 1.1 on the call does nothing.
            readOldColor(boneMembers, bone.get());
            // Done after all members are read, since the name used as the map key can stand
            // anywhere among them.
            armature->addBoneData(bone.get());
        }
        handOverArmature(_context, armature.get());
    }

    // The type is expected at index 1 and, unlike the members of an armature, its key is checked.
    // An element that does not fit is skipped and the bone goes on without it.
    void readDisplay(const stExpBinNode& node, BoneData* bone)
    {
        const Members members = membersOf(&node);
        if (members.count < 2 || !is(members[1].getName(&_loader), "displayType"))
            return;
        const int type = integer(members[1]);
        DisplayData* display = nullptr;
        if (type == kDisplayArmature) {
            display = new (std::nothrow) ArmatureDisplayData();
            // The name is member 0 as for sprites; an export without one
            // leaves the element's own text.
            if (display)
                display->displayName = is(members[0].getName(&_loader), "name") ? text(members[0]) : text(node);
        } else if (type == kDisplayParticle) {
            display = new (std::nothrow) ParticleDisplayData();
            if (display)
                for (const stExpBinNode& member : members)
                    if (is(member.getName(&_loader), "plist"))
                        display->displayName = _context.basePath + text(member);
        } else {
            auto* sprite = new (std::nothrow) SpriteDisplayData();
            display = sprite;
            if (sprite) {
                // Overwrites the type set by the constructor, so an unknown number is kept on a
                // record without name and skin, as in the JSON reader.
                sprite->displayType = type;
                if (type == kDisplaySprite)
                    readSkin(members, sprite);
            }
        }
        if (!display)
            return;
        bone->addDisplayData(display);
        // The bone's list must already hold the display here, because this gives up the reference
        // from new.
        display->release();
    }

    // Name and skin list sit at index 0 and 2, around the type at index 1. Without a third member
    // the skin stays neutral, and of several skins only the first counts. Its offsets pass through
    // the transform table and so take the content scale.
    void readSkin(const Members& members, SpriteDisplayData* sprite)
    {
        sprite->displayName = text(members[0]);
        if (members.count < 3)
            return;
        const Members skins = membersOf(&members[2]);
        if (skins.count == 0)
            return;
        for (const stExpBinNode& member : membersOf(&skins[0])) {
            const char* key = member.getName(&_loader);
            // Only the skin's offset keys; it has no depth or colour.
            if (is(key, "x") || is(key, "y") || is(key, "cX") || is(key, "cY") || is(key, "kX") || is(key, "kY"))
                readTransformMember(member, &sprite->skin);
        }
    }

    void readAnimation(const stExpBinNode& node)
    {
        Owned<AnimationData> animation;
        if (!animation)
            return;
        readRecord(node, animation.get(), kAnimationFields, "mov_data",
                   [&](const stExpBinNode& item) { readMovement(item, animation.get()); });
        handOver(_context, BuiltRecord::Animation, animation.get(), animation->name);
    }

    void readMovement(const stExpBinNode& node, AnimationData* animation)
    {
        Owned<MovementData> movement;
        if (!movement)
            return;
        readRecord(node, movement.get(), kMovementFields, "mov_bone_data",
                   [&](const stExpBinNode& item) { readMovementBone(item, movement.get()); });
        // Comes after the walk because the movement is filed under its name, which is only certain
        // to be set once all members were seen.
        animation->addMovement(movement.get());
    }

    void readMovementBone(const stExpBinNode& node, MovementData* movement)
    {
        Owned<MovementBoneData> bone;
        if (!bone)
            return;
        // Written out instead of using readRecord, because a failed allocation must leave the
        // whole function; a return inside a readItem lambda would end only that one element.
        for (const stExpBinNode& member : membersOf(&node)) {
            if (!setField(kMovementBoneFields, bone.get(), member) && is(member.getName(&_loader), "frame_data"))
                for (const stExpBinNode& item : membersOf(&member)) {
                    Owned<FrameData> frame;
                    if (!frame)
                        return;
                    readFrame(item, frame.get());
                    addFrame(_context, bone.get(), frame.get());
                }
        }
        // All frames are in by now, which the steps for older exports need. The track is attached
        // only afterwards.
        finishBone(_context, bone.get());
        movement->addMovementBoneData(bone.get());
    }

    void readFrame(const stExpBinNode& node, FrameData* frame)
    {
        const Members members = membersOf(&node);
        for (const stExpBinNode& member : members) {
            // A frame's "color" is handled by the first call, so it does not need a row in
            // kFrameFields.
            if (readTransformMember(member, frame) || setField(kFrameFields, frame, member))
                continue;
            if (is(member.getName(&_loader), "twEP")) {
                std::vector<float> values;
                for (const stExpBinNode& param : membersOf(&member))
                    values.push_back(number(param));
                // As in the JSON reader, a list over the limit leaves the frame without parameters
                // but otherwise intact.
                if (!tooMany(_context, values.size(), kMaxEasingParams, "easing parameters"))
                    frame->setEasingParams(values.data(), static_cast<int>(values.size()));
            }
        }
        readOldColor(members, frame);
    }

    void readTexture(const stExpBinNode& node)
    {
        Owned<TextureData> texture;
        if (!texture)
            return;
        readRecord(node, texture.get(), kTextureFields, "contour_data",
                   [&](const stExpBinNode& item) { readContour(item, texture.get()); });
        handOver(_context, BuiltRecord::Texture, texture.get(), texture->name);
    }

    void readContour(const stExpBinNode& node, TextureData* texture)
    {
        Owned<ContourData> contour;
        if (!contour)
            return;
        for (const stExpBinNode& member : membersOf(&node)) {
            // Only the first "vertex" list is read; the break below ends the walk after it.
            if (!is(member.getName(&_loader), "vertex"))
                continue;
            const Members vertices = membersOf(&member);
            // Runs backwards to store the same reversed order as the JSON reader. The index is
            // signed, so an empty list starts at -1 and the loop does not run.
            for (int i = vertices.count - 1; i >= 0; --i) {
                const Members point = membersOf(&vertices[i]);
                // Coordinates are taken by position, first x and then y. A point with fewer than
                // two members is left out and the others close up.
                if (point.count >= 2)
                    contour->addVertex(Vec2(number(point[0]), number(point[1])));
            }
            break;
        }
        texture->addContourData(contour.get());
    }

    LoadContext& _context;
    StudioBinLoader& _loader;
    // One budget for the reader's whole life, shared by all nested walks. It must stay declared
    // after _context, because members are initialised in declaration order and this one reads the
    // file path from it.
    BinaryVisits _visits{"armature file " + _context.filePath};
};

} // namespace

void DataReaderHelper::readJson(const std::string& content, LoadContext& context)
{
    std::size_t start = 0;
    // Skips a UTF-8 byte order mark, which the parser would otherwise meet as an invalid first
    // character. The size test keeps shorter content out of the comparison.
    if (content.size() > 2 && content.compare(0, 3, "\xEF\xBB\xBF") == 0)
        start = 3;
    rapidjson::Document document;
    // Iterative: a deeply nested hostile file must not exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(content.data() + start, content.size() - start);
    // A file that does not parse is logged and ends here, before any record is built.
    if (document.HasParseError()) {
        log("armature file %s: not JSON (error %d at %zu)", context.filePath.c_str(),
            static_cast<int>(document.GetParseError()), document.GetErrorOffset());
        return;
    }
    // The reader works on references into the document, which is gone when this function returns;
    // what the records keep, such as names, are copies.
    JsonReader(context).read(document);
}

void DataReaderHelper::readBinary(const std::string& content, LoadContext& context)
{
    StudioBinLoader loader;
    // A buffer that loads but has no root is refused as well, because read calls getType on the
    // root without testing it.
    if (!loader.loadBinaryBuffer(content.data(), content.size()) || !loader.getRootNode()) {
        log("armature file %s: not a binary JSON file", context.filePath.c_str());
        return;
    }
    BinaryReader(context, loader).read(loader.getRootNode());
}

} // namespace ge::studio
