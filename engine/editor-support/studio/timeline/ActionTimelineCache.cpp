/*
 * Builds studio animations from JSON text or binary layouts and keeps one finished animation per
 * file name, from which callers get clones. The create calls go through a matching load call, and
 * the loads share one helper that looks in the map first and builds only on a miss. A binary
 * layout is verified whole, then its key tables become frames through a table of builders chosen
 * by property name. JSON timelines instead find their frame makers in a map held by the cache. The
 * simulator path stands apart: it builds afresh on each call and stores nothing.
 */
#include "engine/editor-support/studio/timeline/ActionTimelineCache.h"

#include "engine/editor-support/studio/timeline/ActionTimeline.h"
#include "engine/editor-support/studio/common/JsonProblem.h"
#include "engine/editor-support/studio/common/JsonValueHelper.h"
#include "engine/editor-support/studio/loader/LayoutXmlSerializer.h"
#include "engine/editor-support/studio/StudioLayout_generated.h"
#include "engine/editor-support/studio/timeline/TimelineFrames.h"
#include "engine/foundation/Data.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/platform/LoaderFile.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/SpriteFrame.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <new>
#include <vector>

namespace ge::studio::timeline {

namespace {

// The one shared instance, null until the first getInstance and again after destroyInstance.
ActionTimelineCache* s_cache = nullptr;

// Each control point is flattened into two consecutive floats, x before y, in file order: points
// (0.2, 0) and (0.8, 1) become {0.2, 0, 0.8, 1}. A table without points sets just the tween type
// and leaves the frame's parameters as they were.
void readEasingTable(Frame* frame, const csb::EasingTable* easing)
{
    frame->setTweenType(easing->type());
    if (const auto* points = easing->points()) {
        std::vector<float> params;
        params.reserve(points->size() * 2);
        for (const csb::Position* point : *points) {
            params.push_back(point->x());
            params.push_back(point->y());
        }
        frame->setEasingParams(params);
    }
}

// The frame index, tween and (where the kind reads it) easing every key
// table starts with.
template <class Key>
Frame* keyed(Frame* frame, const Key* key, bool readEasing = true)
{
    // The return value is the same frame passed in, typed as the base class, so a builder can end
    // with one call whatever its concrete kind.
    frame->setFrameIndex(static_cast<unsigned int>(key->frameIndex()));
    frame->setTween(key->tween());
    if (readEasing && key->easingData())
        readEasingTable(frame, key->easingData());
    return frame;
}

// The whole picture of an image file, or null when it cannot be decoded
// or the load was cut (it said so once).
SpriteFrame* pictureOf(const std::string& fullPath)
{
    // The budget is looked up through the current load rather than passed down, because the
    // builders in the table take nothing but a key slot. Once it is spent, the remaining pictures
    // of the timeline skip the texture cache altogether.
    const std::shared_ptr<LoadBudget> load = LoadBudget::current();
    if (load && load->spent())
        return nullptr;
    Director* director = Director::getInstance();
    // A missing director or texture cache counts as a picture that could not be had, so a timeline
    // can still be built without them, with null pictures.
    Texture2D* texture =
        director && director->getTextureCache() ? director->getTextureCache()->addImage(fullPath) : nullptr;
    return texture ? SpriteFrame::createWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize())) : nullptr;
}

// Resource type 0 is a single image named by its path, and type 1 is a frame inside the sheet
// named by the plist. Any other type, an empty name or a file that does not exist falls through to
// the end, where the key stays in the timeline with an empty texture name. The key's index, tween
// and easing are read in all three cases.
Frame* textureFrame(const csb::TextureKeyTable* key)
{
    TextureFrame* frame = TextureFrame::create();
    if (const csb::ResourceData* file = key->textureFile()) {
        const std::string path = file->path() ? file->path()->str() : "";
        const std::string plist = file->plistFile() ? file->plistFile()->str() : "";
        FileUtils* files = FileUtils::getInstance();
        if (file->resourceType() == 0 && !path.empty() && files->isFileExist(path)) {
            // Decoded now, within the load that reads the timeline: playing
            // it later reads no file.
            const std::string name = files->fullPathForFilename(path);
            // The picture may be null here, when decoding failed or the budget ran out; the frame
            // then still carries the full path as its name.
            frame->setLoadedPicture(name, pictureOf(name));
            return keyed(frame, key);
        }
        // A sheet's frame is found by name when entered: no file is read then.
        if (file->resourceType() == 1 && !plist.empty() && files->isFileExist(plist)) {
            // The name stored is the frame's name within the sheet, not the plist. The plist is
            // checked for existence but not loaded here.
            frame->setLoadedPicture(path, nullptr);
            return keyed(frame, key);
        }
    }
    frame->setTextureName("");
    return keyed(frame, key);
}

// A pair-valued property: the frame kind and what it does with (x, y).
template <class F>
Frame* pairFrame(const csb::PairKeyTable* key, void (*set)(F*, float, float))
{
    // A key without a value keeps whatever the new frame starts with, and its index, tween and
    // easing are still applied.
    F* frame = F::create();
    if (const csb::Scale* value = key->value())
        set(frame, value->scaleX(), value->scaleY());
    return keyed(frame, key);
}

// One builder per property name a timeline may carry; each reads the key
// table of that property and gives null when the key slot lacks it.
struct PropertyBuilder {
    // Compared with the property string of the file by exact, case-sensitive equality, so renaming
    // an entry here makes existing layouts lose that animation.
    const char* property;
    // A null result means that this slot is skipped; the timeline goes on with its other keys.
    Frame* (*build)(const csb::KeySlotTable& slot);
};

const PropertyBuilder kBuilders[] = {
    {"VisibleForFrame",
     [](const csb::KeySlotTable& slot) -> Frame* {
         const auto* key = slot.boolFrame();
         if (!key)
             return nullptr;
         VisibleFrame* frame = VisibleFrame::create();
         frame->setVisible(key->value());
         return keyed(frame, key);
     }},
    {"Position",
     [](const csb::KeySlotTable& slot) -> Frame* {
         const auto* key = slot.pointFrame();
         if (!key)
             return nullptr;
         PositionFrame* frame = PositionFrame::create();
         if (const csb::Position* position = key->position())
             frame->setPosition(Vec2(position->x(), position->y()));
         return keyed(frame, key);
     }},
    {"Scale",
     [](const csb::KeySlotTable& slot) -> Frame* {
         const auto* key = slot.scaleFrame();
         return key ? pairFrame<ScaleFrame>(key,
                                            [](ScaleFrame* f, float x, float y) {
                                                f->setScaleX(x);
                                                f->setScaleY(y);
                                            })
                    : nullptr;
     }},
    {"RotationSkew",
     [](const csb::KeySlotTable& slot) -> Frame* {
         // Skew has no key slot of its own: it travels in the scale slot, with the pair's x and y
         // read as skew x and skew y. The anchor point below borrows the same slot, so the
         // property name alone decides what the numbers mean.
         const auto* key = slot.scaleFrame();
         return key ? pairFrame<RotationSkewFrame>(key,
                                                   [](RotationSkewFrame* f, float x, float y) {
                                                       f->setSkewX(x);
                                                       f->setSkewY(y);
                                                   })
                    : nullptr;
     }},
    {"AnchorPoint",
     [](const csb::KeySlotTable& slot) -> Frame* {
         const auto* key = slot.scaleFrame();
         return key ? pairFrame<AnchorPointFrame>(
                          key, [](AnchorPointFrame* f, float x, float y) { f->setAnchorPoint(Vec2(x, y)); })
                    : nullptr;
     }},
    {"CColor",
     [](const csb::KeySlotTable& slot) -> Frame* {
         const auto* key = slot.colorFrame();
         if (!key)
             return nullptr;
         ColorFrame* frame = ColorFrame::create();
         if (const csb::Color* color = key->color())
             frame->setColor(Color3B(color->r(), color->g(), color->b()));
         return keyed(frame, key);
     }},
    {"FrameEvent",
     [](const csb::KeySlotTable& slot) -> Frame* {
         const auto* key = slot.eventFrame();
         if (!key)
             return nullptr;
         EventFrame* frame = EventFrame::create();
         // An event with no text, or an empty one, leaves the frame's event as created, but the
         // frame is still added at its index.
         if (key->value() && key->value()->size() > 0)
             frame->setEvent(key->value()->str());
         return keyed(frame, key);
     }},
    {"FileData",
     [](const csb::KeySlotTable& slot) -> Frame* {
         const auto* key = slot.textureFrame();
         return key ? textureFrame(key) : nullptr;
     }},
    {"Alpha",
     [](const csb::KeySlotTable& slot) -> Frame* {
         const auto* key = slot.intFrame();
         if (!key)
             return nullptr;
         AlphaFrame* frame = AlphaFrame::create();
         // The file holds an int and the frame takes one byte; values from 0 to 255 pass
         // unchanged.
         frame->setAlpha(static_cast<std::uint8_t>(key->value()));
         // Alpha frames of this format always tween linearly.
         return keyed(frame, key, false);
     }},
    {"ZOrder",
     [](const csb::KeySlotTable& slot) -> Frame* {
         const auto* key = slot.intFrame();
         if (!key)
             return nullptr;
         ZOrderFrame* frame = ZOrderFrame::create();
         frame->setZOrder(key->value());
         return keyed(frame, key);
     }},
    {"ActionValue",
     [](const csb::KeySlotTable& slot) -> Frame* {
         const auto* key = slot.innerActionFrame();
         if (!key)
             return nullptr;
         InnerActionFrame* frame = InnerActionFrame::create();
         frame->setFrameIndex(static_cast<unsigned int>(key->frameIndex()));
         frame->setTween(key->tween());
         // A type the format does not know keeps the frame's default: one
         // frame shown.
         const int type = key->innerActionType();
         // The range test comes before the cast, so the frame is never given a value outside the
         // enum's span from LoopAction to SingleFrame.
         if (type >= LoopAction && type <= SingleFrame)
             frame->setInnerActionType(static_cast<InnerActionType>(type));
         else
             log("ActionTimelineCache: inner action type %d is unknown; the frame shows a single frame", type);
         frame->setSingleFrameIndex(key->singleFrameIndex());
         frame->setEnterWithName(true);
         frame->setAnimationName(key->currentAniamtionName() ? key->currentAniamtionName()->str() : "");
         if (key->easingData())
             readEasingTable(frame, key->easingData());
         return frame;
     }},
    {"BlendFunc",
     [](const csb::KeySlotTable& slot) -> Frame* {
         const auto* key = slot.blendFrame();
         if (!key)
             return nullptr;
         BlendFuncFrame* frame = BlendFuncFrame::create();
         const csb::BlendFunc* blend = key->blendFunc();
         // The blend is set in both cases: a key that carries none gets the fixed pair 1 and 771,
         // so the result does not depend on the frame's own default.
         frame->setBlendFunc(
             blend ? BlendFunc{static_cast<std::uint32_t>(blend->src()), static_cast<std::uint32_t>(blend->dst())}
                   : BlendFunc{1, 771});
         return keyed(frame, key, false);
     }},
};

Timeline* buildTimelineFromTable(const csb::TimelineTable& table)
{
    const std::string property = table.property() ? table.property()->str() : "";
    // Null is kept for a table without a property name. A named property that no builder knows, or
    // one without frames, gives an empty timeline that still carries its action tag. The caller
    // relies on this when it reads the property again without a check.
    if (property.empty())
        return nullptr;
    Timeline* timeline = Timeline::create();
    timeline->setActionTag(table.actionTag());
    const auto builder = std::find_if(std::begin(kBuilders), std::end(kBuilders),
                                      [&](const PropertyBuilder& b) { return property == b.property; });
    if (builder == std::end(kBuilders) || !table.frames())
        return timeline;
    // Frames are added in file order and are not sorted by index here.
    for (const csb::KeySlotTable* slot : *table.frames())
        if (Frame* frame = builder->build(*slot))
            timeline->addFrame(frame);
    return timeline;
}

std::string suffixOf(const std::string& fileName)
{
    // Splits at the last dot, so "hero.run.csb" gives "csb" and "hero." gives an empty string. A
    // name with no dot comes back whole, which means a file called just "csb" is treated as having
    // that suffix.
    const std::size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName : fileName.substr(dot + 1);
}

} // namespace

ActionTimelineCache* ActionTimelineCache::getInstance()
{
    // Created on first use. Allocation does not throw, so a failure gives null, and the next call
    // tries again.
    if (!s_cache)
        s_cache = new (std::nothrow) ActionTimelineCache();
    return s_cache;
}

void ActionTimelineCache::destroyInstance()
{
    // Clearing the pointer after the delete lets a later getInstance start over with an empty
    // cache instead of returning the freed one.
    delete s_cache;
    s_cache = nullptr;
}

ActionTimelineCache::~ActionTimelineCache() = default;

void ActionTimelineCache::purge()
{
    _animationActions.clear();
}

void ActionTimelineCache::removeAction(const std::string& fileName)
{
    // The next load under this name builds the animation again. The key must be spelled exactly as
    // it was when loading, since names are not resolved to full paths before they are used as
    // keys.
    _animationActions.erase(fileName);
}

ActionTimeline* ActionTimelineCache::cached(const std::string& fileName, const std::function<ActionTimeline*()>& build)
{
    // A hit returns before the builder runs, so content or bytes passed along with a name already
    // held are ignored. To replace an animation under the same name, remove it first.
    if (ActionTimeline* action = _animationActions.at(fileName))
        return action;
    // What the timeline decodes counts against the load that reads it, or
    // one of its own.
    LoadBudget::Use load;
    // The load above must be open before this runs, because the picture decoding inside asks for
    // the current load. A null result is not stored, so a file that failed is tried again on the
    // next call.
    ActionTimeline* action = build();
    // A timeline its load cut (a picture refused) is not kept for the loads
    // that follow, which may have the room.
    if (action && !load->spent())
        _animationActions.insert(fileName, action);
    return action;
}

ActionTimeline* ActionTimelineCache::createAction(const std::string& fileName)
{
    // The suffix is matched case-sensitively, so "hero.CSB" gives null, as does any other unknown
    // ending, without a log line.
    const std::string suffix = suffixOf(fileName);
    if (suffix == "csb")
        return createActionWithFlatBuffersFile(fileName);
    if (suffix == "json" || suffix == "ExportJson")
        return createActionFromJson(fileName);
    return nullptr;
}

// ------------------------------------------------------------------ JSON

ActionTimeline* ActionTimelineCache::createActionFromJson(const std::string& fileName)
{
    ActionTimeline* action = loadAnimationActionWithFile(fileName);
    // Callers get a clone, so the cached animation stays a template that is not itself played
    // through this call. The load calls, by contrast, hand out the cached object directly.
    return action ? action->clone() : nullptr;
}

ActionTimeline* ActionTimelineCache::createActionFromContent(const std::string& fileName, const std::string& content)
{
    ActionTimeline* action = loadAnimationActionWithContent(fileName, content);
    return action ? action->clone() : nullptr;
}

ActionTimeline* ActionTimelineCache::loadAnimationActionWithFile(const std::string& fileName)
{
    // Looked up here as well as in the shared helper, because the file's text is an argument of
    // the next call and would otherwise be read from disk even on a hit.
    if (ActionTimeline* action = _animationActions.at(fileName))
        return action;
    FileUtils* files = FileUtils::getInstance();
    return loadAnimationActionWithContent(fileName, files->getStringFromFile(files->fullPathForLoading(fileName)));
}

ActionTimeline* ActionTimelineCache::loadAnimationActionWithContent(const std::string& fileName,
                                                                    const std::string& content)
{
    return cached(fileName, [&]() -> ActionTimeline* {
        rapidjson::Document doc;
        // The iterative parser keeps its state on the heap instead of recursing, so deeply nested
        // input cannot exhaust the call stack.
        doc.Parse<rapidjson::kParseIterativeFlag>(content.c_str());
        const std::string problem = jsonProblem(doc, content);
        if (!problem.empty()) {
            logUnparsedFile("ActionTimelineCache", fileName, problem);
            return nullptr;
        }
        JsonValueHelper* json = JsonValueHelper::getInstance();
        const rapidjson::Value& actionJson = json->getSubValue(doc, "action");
        ActionTimeline* action = ActionTimeline::create();
        action->setDuration(json->getIntValue(actionJson, "duration", 0));
        action->setTimeSpeed(json->getFloatValue(actionJson, "speed", 1.0f));
        const int count = json->getArrayCount(actionJson, "timelines", 0);
        int skipped = 0;
        // Timelines are added in the order of the array; unlike those of binary layouts, they are
        // not sorted by property name.
        for (int i = 0; i < count; ++i) {
            if (Timeline* timeline = buildTimelineFromJson(json->getArrayItemOfKey(actionJson, "timelines", i)))
                action->addTimeline(timeline);
            else
                ++skipped;
        }
        // The JSON form names frame types nothing here can make: say so
        // rather than hand out an animation that silently drives nothing.
        if (skipped > 0)
            log("ActionTimelineCache: %s: %d JSON timelines have no frame maker and are left out", fileName.c_str(),
                skipped);
        return action;
    });
}

Timeline* ActionTimelineCache::buildTimelineFromJson(const rapidjson::Value& json)
{
    JsonValueHelper* helper = JsonValueHelper::getInstance();
    const char* frameType = helper->getStringValue(json, "frameType");
    // Null, for a missing frame type or one with no registered maker, tells the caller to count
    // the timeline as skipped. A known type with no frames gives an empty timeline instead, which
    // is kept and not counted.
    if (!frameType)
        return nullptr;
    auto maker = _funcs.find(frameType);
    if (maker == _funcs.end())
        return nullptr;
    Timeline* timeline = Timeline::create();
    timeline->setActionTag(helper->getIntValue(json, "actionTag", 0));
    const int count = helper->getArrayCount(json, "frames", 0);
    for (int i = 0; i < count; ++i) {
        const rapidjson::Value& frameJson = helper->getArrayItemOfKey(json, "frames", i);
        // A maker reads just what is special to its kind; the index and tween shared by all kinds
        // are filled in here. A key for which it returns null is left out.
        if (Frame* frame = maker->second(frameJson)) {
            frame->setFrameIndex(static_cast<unsigned int>(helper->getIntValue(frameJson, "frameIndex", 0)));
            frame->setTween(helper->getBoolValue(frameJson, "tween", false));
            timeline->addFrame(frame);
        }
    }
    return timeline;
}

// ------------------------------------------------------------ layouts

ActionTimeline* ActionTimelineCache::createActionWithFlatBuffersFile(const std::string& fileName)
{
    ActionTimeline* action = loadAnimationActionWithFlatBuffersFile(fileName);
    return action ? action->clone() : nullptr;
}

ActionTimeline* ActionTimelineCache::loadAnimationActionWithFlatBuffersFile(const std::string& fileName)
{
    return cached(fileName, [&] {
        // The read sits inside the builder, so a cached name touches no file. The bytes live until
        // the build returns, which is long enough because strings are copied out of the buffer as
        // it is read.
        FileUtils* files = FileUtils::getInstance();
        const Data data = files->getDataFromFile(files->fullPathForLoading(fileName));
        return buildActionFromBuffer(data.getBytes(), static_cast<std::size_t>(data.getSize()), fileName);
    });
}

ActionTimeline* ActionTimelineCache::createActionFromBuffer(const Data& data, const std::string& fileName)
{
    ActionTimeline* action = loadActionFromBuffer(data, fileName);
    return action ? action->clone() : nullptr;
}

ActionTimeline* ActionTimelineCache::loadActionFromBuffer(const Data& data, const std::string& fileName)
{
    return cached(fileName, [&] {
        return buildActionFromBuffer(data.getBytes(), static_cast<std::size_t>(data.getSize()), fileName);
    });
}

ActionTimeline* ActionTimelineCache::createActionWithFlatBuffersForSimulator(const std::string& fileName)
{
    auto* serializer = LayoutXmlSerializer::getInstance();
    if (!serializer)
        return nullptr;
    // This path does not pass through the shared helper, so it opens a load itself to give the
    // pictures a budget to count against.
    LoadBudget::Use load;
    serializer->setSimulatorMode(true);
    flatbuffers::FlatBufferBuilder* builder = serializer->serializeXmlFile(fileName);
    ActionTimeline* action =
        builder ? buildActionFromBuffer(builder->GetBufferPointer(), builder->GetSize(), fileName) : nullptr;
    // The buffer being read belongs to the builder, so it may be released only after the animation
    // is built. The call is made even when serializing gave no builder.
    serializer->releaseBuilder();
    // Returned without a clone, as no cached copy exists that would need protecting from the
    // caller.
    return action;
}

ActionTimeline* ActionTimelineCache::buildActionFromBuffer(const unsigned char* bytes, std::size_t size,
                                                           const std::string& fileName)
{
    // Layout files are outside input: every offset is checked before any is read.
    flatbuffers::Verifier verifier(bytes, size);
    // Null or empty data is turned away before the verifier reads from it, and the root is not
    // taken until verification has passed. An unreadable file and a damaged one therefore end
    // alike: one log line and null.
    if (!bytes || size == 0 || !csb::VerifyCsbRootBuffer(verifier)) {
        log("ActionTimelineCache: %s is not a layout", fileName.c_str());
        return nullptr;
    }
    const csb::CsbRoot* root = csb::GetCsbRoot(bytes);
    const csb::ActionTable* table = root->action();
    ActionTimeline* action = ActionTimeline::create();
    if (table) {
        action->setDuration(table->duration());
        action->setTimeSpeed(table->speed());
    }
    // The ranges belong to the root, not to the action table, so they are read even when that
    // table is absent. Such a layout gives an animation with its named ranges but no timelines,
    // and with the duration 0 and speed 1 it was created with.
    if (const auto* ranges = root->animationList()) {
        for (const csb::AnimationRangeTable* range : *ranges)
            action->addAnimationInfo(
                AnimationInfo(range->name() ? range->name()->str() : "", range->startIndex(), range->endIndex()));
    }
    if (!table || !table->timeLines())
        return action;
    // Timelines run in ascending property name, whatever the file order.
    std::vector<std::pair<std::string, Timeline*>> timelines;
    // Reading the property without a null check is sound because a table with a missing or empty
    // one has already given a null timeline.
    for (const csb::TimelineTable* timelineTable : *table->timeLines())
        if (Timeline* timeline = buildTimelineFromTable(*timelineTable))
            timelines.emplace_back(timelineTable->property()->str(), timeline);
    // A file order of Scale, Alpha, Position becomes Alpha, Position, Scale. The stable sort
    // matters for timelines with the same property, usually of different nodes: they keep their
    // order from the file.
    std::stable_sort(timelines.begin(), timelines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [property, timeline] : timelines)
        action->addTimeline(timeline);
    return action;
}

} // namespace ge::studio::timeline
