// The XML form of armature exports: y down and degrees in the file; key
// frames are stored relative to the parent bone's frame at the same time.
#include "engine/editor-support/studio/armature/data/ArmatureReading.h"
#include "engine/editor-support/studio/armature/data/TransformMath.h"
#include "engine/foundation/Log.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace ge::studio {

using namespace reading;

namespace {

using tinyxml2::XMLElement;

// Pi / 180, so 90 degrees becomes about 1.5708.
constexpr float kDegreesToRadians = 0.017453292f;
// From this version on, positions use the "ge_" attribute names.
constexpr float kPrefixedPositions = 2.0f;

// One row of the blend table: the number a frame's "bd" attribute carries, and the source and
// destination factors it selects.
struct BlendKind {
    int kind;
    std::uint32_t src, dst;
};
constexpr BlendKind kBlendKinds[] = {
    {3, 0x306, 0x303}, // multiply
    {5, 1, 0x301}, // screen
    {8, 0x302, 1}, // add
};

// Turns one parsed document into records. Each record is built under an Owned reference, filled
// from its element and passed to handOver; leaving a method early simply releases what was built
// so far. Attributes are mostly fetched with tinyxml2's Query calls, which leave the target
// untouched when the attribute is absent, so a new record's own defaults stand for whatever the
// file omits.
class XmlReader {
public:
    explicit XmlReader(LoadContext& context) : _context(context) {}

    // The sections are taken in this order wherever they stand in the file, because readAnimation
    // looks up the armature of the same name and that must have been handed over first. A missing
    // section is passed over.
    void read(const XMLElement* root)
    {
        // Read before anything else, since prefixed() picks the attribute names by it.
        root->QueryFloatAttribute("version", &_context.xmlVersion);
        if (const XMLElement* armatures = root->FirstChildElement("armatures"))
            for (const XMLElement* e = armatures->FirstChildElement("armature"); e;
                 e = e->NextSiblingElement("armature"))
                readArmature(e);
        if (const XMLElement* animations = root->FirstChildElement("animations"))
            for (const XMLElement* e = animations->FirstChildElement("animation"); e;
                 e = e->NextSiblingElement("animation"))
                readAnimation(e);
        if (const XMLElement* atlas = root->FirstChildElement("TextureAtlas"))
            for (const XMLElement* e = atlas->FirstChildElement("SubTexture"); e;
                 e = e->NextSiblingElement("SubTexture"))
                readTexture(e);
    }

private:
    bool prefixed() const { return _context.xmlVersion >= kPrefixedPositions; }

    // The returned text belongs to the XML document and lives as long as it does; null tells the
    // caller to skip the element.
    const char* required(const XMLElement* element, const char* what)
    {
        const char* name = element->Attribute("name");
        if (!name)
            log("armature file %s: %s without a name (line %d); skipped", _context.filePath.c_str(), what,
                element->GetLineNum());
        return name;
    }

    static std::size_t countOf(const XMLElement* parent, const char* name)
    {
        std::size_t count = 0;
        for (const XMLElement* e = parent->FirstChildElement(name); e; e = e->NextSiblingElement(name))
            ++count;
        return count;
    }

    // Counts the children before any record is built for them. The limit itself is allowed: 4096
    // bones pass and 4097 are refused, and the caller drops the element as a whole instead of
    // cutting it short.
    bool tooMany(const XMLElement* parent, const char* name, int limit)
    {
        const std::size_t count = countOf(parent, name);
        if (count <= static_cast<std::size_t>(limit))
            return false;
        log("armature file %s: %zu <%s> elements (at most %d) at line %d; skipped", _context.filePath.c_str(), count,
            name, limit, parent->GetLineNum());
        return true;
    }

    // "NaN" is linear; kind 2 of the file is our kind 3.
    static void readEasing(const XMLElement* element, std::int32_t* easing)
    {
        // Tested as text first, because "NaN" does not parse as an integer and would otherwise
        // leave the old easing in place.
        const char* text = element->Attribute("twE");
        if (text && std::strcmp(text, "NaN") == 0) {
            *easing = 0;
            return;
        }
        int value = 0;
        if (element->QueryIntAttribute("twE", &value) == tinyxml2::XML_SUCCESS)
            *easing = value == 2 ? 3 : value;
    }

    // Builds an armature with its bones and their displays. It is handed over complete or not at
    // all: a failed allocation or a broken parent chain discards everything read for it.
    void readArmature(const XMLElement* element)
    {
        const char* name = required(element, "armature");
        if (!name || tooMany(element, "b", kMaxBones))
            return;
        Owned<ArmatureData> armature;
        if (!armature)
            return;
        armature->name = name;
        for (const XMLElement* b = element->FirstChildElement("b"); b; b = b->NextSiblingElement("b")) {
            const char* boneName = required(b, "bone");
            if (!boneName)
                continue;
            // This reference ends with the loop pass, so the armature must hold one of its own
            // from addBoneData on.
            Owned<BoneData> bone;
            if (!bone)
                return;
            bone->name = boneName;
            if (const char* parent = b->Attribute("parent"))
                bone->parentName = parent;
            b->QueryIntAttribute("z", &bone->zOrder);
            for (const XMLElement* d = b->FirstChildElement("d"); d; d = d->NextSiblingElement("d")) {
                // A display without the attribute counts as a sprite.
                int isArmature = 0;
                d->QueryIntAttribute("isArmature", &isArmature);
                DisplayData* display = isArmature == 0
                                           ? static_cast<DisplayData*>(new (std::nothrow) SpriteDisplayData())
                                           : new (std::nothrow) ArmatureDisplayData();
                if (!display)
                    return;
                if (const char* displayName = d->Attribute("name"))
                    display->displayName = displayName;
                // The bone takes its reference first; releasing before that would destroy the
                // display while it is still needed.
                bone->addDisplayData(display);
                display->release();
            }
            armature->addBoneData(bone.get());
        }
        // Checked only after the last bone is in, because a child may stand before its parent in
        // the file.
        if (bonesFormATree(armature.get(), _context.filePath))
            handOver(_context, BuiltRecord::Armature, armature.get(), armature->name);
    }

    // An animation is tied to its armature by name alone. The armature may come from this file or
    // from wherever else findArmature looks; without one the bones and parent links needed by
    // readMovement are unknown.
    void readAnimation(const XMLElement* element)
    {
        const char* name = required(element, "animation");
        if (!name)
            return;
        ArmatureData* armature = findArmature(_context, name);
        if (!armature) {
            log("armature file %s: animation %s has no armature of its name; skipped", _context.filePath.c_str(), name);
            return;
        }
        Owned<AnimationData> animation;
        if (!animation)
            return;
        animation->name = name;
        for (const XMLElement* mov = element->FirstChildElement("mov"); mov; mov = mov->NextSiblingElement("mov")) {
            const char* movementName = required(mov, "movement");
            if (!movementName)
                continue;
            Owned<MovementData> movement;
            if (!movement)
                return;
            movement->name = movementName;
            readMovement(mov, armature, movement.get());
            animation->addMovement(movement.get());
        }
        handOver(_context, BuiltRecord::Animation, animation.get(), animation->name);
    }

    // Fills the movement's own settings, then reads each bone's key frames together with those of
    // its parent. Parents are consulted as XML elements, not as finished records, so the order of
    // the bones in the file does not matter.
    void readMovement(const XMLElement* mov, ArmatureData* armature, MovementData* movement)
    {
        mov->QueryIntAttribute("dr", &movement->duration);
        mov->QueryIntAttribute("to", &movement->transitionDuration);
        mov->QueryIntAttribute("drTW", &movement->tweenDuration);
        int loop = 1;
        // Without "lp" the record keeps its own loop setting; otherwise any nonzero number loops.
        if (mov->QueryIntAttribute("lp", &loop) == tinyxml2::XML_SUCCESS)
            movement->loop = loop != 0;
        readEasing(mov, &movement->easing);
        // A bone's frames are relative to its parent's: the parents' elements
        // (the first of each name) and their frames are gathered once per
        // movement, not searched for again by every child.
        std::unordered_map<std::string, const XMLElement*> elementsByName;
        // emplace ignores a name already present, which is how the first element of a name wins.
        for (const XMLElement* b = mov->FirstChildElement("b"); b; b = b->NextSiblingElement("b"))
            if (const char* name = b->Attribute("name"))
                elementsByName.emplace(name, b);
        std::unordered_map<const XMLElement*, std::vector<const XMLElement*>> framesByParent;
        // Gives parentFrames something valid to point at for bones that have no parent element.
        const std::vector<const XMLElement*> noFrames;
        for (const XMLElement* b = mov->FirstChildElement("b"); b; b = b->NextSiblingElement("b")) {
            const char* boneName = required(b, "movement bone");
            // A second element for a bone already added is ignored.
            if (!boneName || movement->getMovementBoneData(boneName))
                continue;
            BoneData* bone = armature->getBoneData(boneName);
            if (!bone) {
                log("armature file %s: movement %s moves bone %s, which armature %s lacks; skipped",
                    _context.filePath.c_str(), movement->name.c_str(), boneName, armature->name.c_str());
                continue;
            }
            const std::vector<const XMLElement*>* parentFrames = &noFrames;
            // A root bone, or one whose parent does not move in this movement, ends up with no
            // parent frames and keeps its placement as the file gives it.
            const auto parent = bone->parentName.empty() ? elementsByName.end() : elementsByName.find(bone->parentName);
            if (parent != elementsByName.end()) {
                // The list is filled by the first child that asks and reused by its siblings. A
                // parent over the frame limit leaves an empty list behind, so its children are
                // read as if it had no frames. Pointers to the lists stay valid while the map
                // grows, since unordered_map does not move its elements.
                const auto [frames, added] = framesByParent.try_emplace(parent->second);
                if (added && !tooMany(parent->second, "f", kMaxFramesPerBone))
                    for (const XMLElement* f = parent->second->FirstChildElement("f"); f;
                         f = f->NextSiblingElement("f"))
                        frames->second.push_back(f);
                parentFrames = &frames->second;
            }
            readMovementBone(b, *parentFrames, movement);
        }
    }

    // Walks the bone's frames and the parent's side by side in time. Start times never go back, so
    // the parent index only moves forward and one pass over both lists is enough.
    void readMovementBone(const XMLElement* element, const std::vector<const XMLElement*>& parentFrames,
                          MovementData* movement)
    {
        if (tooMany(element, "f", kMaxFramesPerBone))
            return;
        Owned<MovementBoneData> bone;
        if (!bone)
            return;
        // The caller has already made sure that the name is present.
        bone->name = element->Attribute("name");
        element->QueryFloatAttribute("sc", &bone->scale);
        float delay = 0.0f;
        // A positive delay is moved down by one, so 0.25 becomes -0.75 and 1 becomes 0; zero and
        // negative values stay as they are.
        if (element->QueryFloatAttribute("dl", &delay) == tinyxml2::XML_SUCCESS)
            bone->delay = delay > 0.0f ? delay - 1.0f : delay;

        // Start time of the next frame. The frame limit and the length limit together keep it
        // within an int.
        int total = 0;
        const XMLElement* parentFrame = nullptr;
        // The parent's frames, laid out as its own are read.
        std::int64_t parentStart = 0;
        int parentLength = 0;
        std::size_t index = 0;
        for (const XMLElement* f = element->FirstChildElement("f"); f; f = f->NextSiblingElement("f")) {
            // Advances until the parent's frame covers the time total. With parent lengths 10 and
            // 10, child frames starting at 0 and 5 use the first parent frame, and one starting at
            // 12 moves on to the second, which covers 10 to 19. Once the parent's frames run out,
            // the last one stays in use.
            while (index < parentFrames.size() &&
                   !(parentFrame && parentStart <= total && total < parentStart + parentLength)) {
                parentStart += parentLength;
                parentFrame = parentFrames[index];
                parentFrame->QueryIntAttribute("dr", &parentLength);
                // Held to the same range as the bone's own frames; otherwise the two timelines
                // would drift apart.
                parentLength = frameDurationOf(parentLength);
                ++index;
            }
            Owned<FrameData> frame;
            if (!frame)
                return;
            readFrame(f, parentFrame, frame.get());
            // The start is the sum of the lengths before this frame. Summing in an int keeps it
            // exact, where a float holds every whole number only up to 2^24.
            frame->startFrame = total;
            bone->addFrameData(frame.get());
            total += frame->duration;
            bone->duration = static_cast<float>(total);
        }
        // Needs all frames in place and already relative to the parent, because it compares the
        // final angles of neighbours.
        unwrapRotations(bone.get());
        appendClosingFrame(bone.get());
        movement->addMovementBoneData(bone.get());
    }

    // Position and angles of a frame element, converted to y up and radians.
    void readPlacement(const XMLElement* f, BaseData* record) const
    {
        f->QueryFloatAttribute(prefixed() ? "ge_x" : "x", &record->x);
        float y = -record->y;
        // A file value of 30 is stored as -30; without the attribute the record's y is left alone.
        if (f->QueryFloatAttribute(prefixed() ? "ge_y" : "y", &y) == tinyxml2::XML_SUCCESS)
            record->y = -y;
        float degrees = 0.0f;
        if (f->QueryFloatAttribute("kX", &degrees) == tinyxml2::XML_SUCCESS)
            record->skewX = degrees * kDegreesToRadians;
        // Negated, unlike kX: 90 degrees in both gives a skewX of about 1.5708 and a skewY of
        // about -1.5708.
        if (f->QueryFloatAttribute("kY", &degrees) == tinyxml2::XML_SUCCESS)
            record->skewY = degrees * -kDegreesToRadians;
    }

    void readFrame(const XMLElement* f, const XMLElement* parentFrame, FrameData* frame) const
    {
        if (const char* text = f->Attribute("mov"))
            frame->movementName = text;
        if (const char* text = f->Attribute("evt"))
            frame->eventName = text;
        if (const char* text = f->Attribute("sd"))
            frame->soundName = text;
        if (const char* text = f->Attribute("sdE"))
            frame->soundEffectName = text;
        f->QueryBoolAttribute("tweenFrame", &frame->tweened);
        // Stores the placement as the file has it; it becomes relative to the parent only in the
        // last step of this method.
        readPlacement(f, frame);
        f->QueryFloatAttribute("cX", &frame->scaleX);
        f->QueryFloatAttribute("cY", &frame->scaleY);
        f->QueryFloatAttribute("twR", &frame->tweenTurns);
        f->QueryIntAttribute("dr", &frame->duration);
        // Must happen before the caller adds the length to its running total.
        frame->duration = frameDurationOf(frame->duration);
        f->QueryIntAttribute("dI", &frame->displayIndex);
        f->QueryIntAttribute("z", &frame->zOrder);
        int blend = 0;
        if (f->QueryIntAttribute("bd", &blend) == tinyxml2::XML_SUCCESS) {
            // A number that is not in the table leaves this default blend.
            frame->blendFunc = FrameBlendFunc();
            for (const BlendKind& kind : kBlendKinds)
                if (kind.kind == blend)
                    frame->blendFunc = {kind.src, kind.dst};
        }
        readEasing(f, &frame->easing);
        if (const XMLElement* color = f->FirstChildElement("colorTransform")) {
            // A channel the element does not mention keeps its value; blue's
            // defaults are those of the exporting tool.
            auto component = [color](std::int32_t* channel, const char* offsetName, int offset, const char* percentName,
                                     int percent) {
                // The parameters double as defaults: a query that fails leaves them alone, so
                // giving only one of the pair still yields a full result. With aM 50 and a 10
                // alpha is 50 * 2.55 + 10 = 137.5, stored as 137. The clamp comes before the cast
                // because converting a double outside the int range is undefined.
                const bool offsetGiven = color->QueryIntAttribute(offsetName, &offset) == tinyxml2::XML_SUCCESS;
                const bool percentGiven = color->QueryIntAttribute(percentName, &percent) == tinyxml2::XML_SUCCESS;
                if (offsetGiven || percentGiven)
                    *channel =
                        static_cast<std::int32_t>(std::clamp(percent * 2.55 + offset, -2147483648.0, 2147483647.0));
            };
            component(&frame->alpha, "a", 0, "aM", 100);
            component(&frame->red, "r", 0, "rM", 100);
            component(&frame->green, "g", 0, "gM", 100);
            frame->blue =
                static_cast<std::int32_t>(color->IntAttribute("bM", 0) * 2.55 + color->IntAttribute("b", 100));
            frame->hasColor = true;
        }
        // The parent's placement is read afresh from its element, so it is in the same space as
        // this frame's, even if the parent's own record has already been made relative. Its key
        // frame is used as it stands, with no blending towards the next one.
        if (parentFrame) {
            BaseData parent;
            readPlacement(parentFrame, &parent);
            TransformMath::toParentRelative(*frame, parent);
        }
    }

    // Unlike armatures and animations, a sub-texture without a name is still read and handed over.
    void readTexture(const XMLElement* element)
    {
        Owned<TextureData> texture;
        if (!texture)
            return;
        if (const char* name = element->Attribute("name"))
            texture->name = name;
        float px = 0, py = 0, width = 0, height = 0;
        element->QueryFloatAttribute(prefixed() ? "ge_pX" : "pX", &px);
        element->QueryFloatAttribute(prefixed() ? "ge_pY" : "pY", &py);
        element->QueryFloatAttribute("width", &width);
        element->QueryFloatAttribute("height", &height);
        // The pivot is a fraction of the size, with y turned to count from the bottom. For a 64x32
        // texture with px 16 and py 8 this gives 16 / 64 = 0.25 and (32 - 8) / 32 = 0.75.
        const float pivotX = px / width, pivotY = (height - py) / height;
        // An empty sub-texture has no pivot; it keeps the centre.
        if (std::isfinite(pivotX) && std::isfinite(pivotY)) {
            texture->pivotX = pivotX;
            texture->pivotY = pivotY;
        } else {
            log("armature file %s: sub-texture %s is %gx%g; pivot left centred", _context.filePath.c_str(),
                texture->name.c_str(), static_cast<double>(width), static_cast<double>(height));
        }
        for (const XMLElement* con = element->FirstChildElement("con"); con; con = con->NextSiblingElement("con")) {
            // Only the oversized contour is dropped; the texture keeps the others.
            if (tooMany(con, "con_vt", kMaxVertices))
                continue;
            Owned<ContourData> contour;
            if (!contour)
                return;
            for (const XMLElement* vt = con->FirstChildElement("con_vt"); vt; vt = vt->NextSiblingElement("con_vt")) {
                float x = 0, y = 0;
                vt->QueryFloatAttribute("x", &x);
                vt->QueryFloatAttribute("y", &y);
                // Flipped to y up, as frame positions are.
                contour->addVertex(Vec2(x, -y));
            }
            texture->addContourData(contour.get());
        }
        handOver(_context, BuiltRecord::Texture, texture.get(), texture->name);
    }

    // Borrowed from the caller, so it must outlive the reader.
    LoadContext& _context;
};

} // namespace

// Parses the text and runs one XmlReader over its root. The document stays alive for the whole
// read, which the name and attribute pointers used along the way depend on.
void DataReaderHelper::readXml(const std::string& content, LoadContext& context)
{
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    // A text can parse without error and still have no root element, for example when it holds
    // only a comment, so both are checked.
    if (document.Parse(content.c_str()) != tinyxml2::XML_SUCCESS || !document.RootElement()) {
        log("armature file %s: not XML (%s)", context.filePath.c_str(), document.ErrorStr());
        return;
    }
    XmlReader(context).read(document.RootElement());
}

} // namespace ge::studio
