/*
 * Owns the loaded skeleton's parts and finds them by name. Skins hold raw attachment pointers and
 * release them on replacement or destruction, while the lookups return pointers that the data
 * still owns, or null.
 */
#include "engine/editor-support/skeleton/runtime/SkeletonData.h"

#include "engine/editor-support/skeleton/runtime/Animation.h"
#include "engine/editor-support/skeleton/runtime/Attachment.h"

namespace skel {

namespace {

// The loader is told before the delete, while the attachment can still be read, so it must outlive
// the skins whose attachments name it.
void disposeAttachment(Attachment* attachment)
{
    if (attachment->loader)
        attachment->loader->disposeAttachment(attachment);
    delete attachment;
}

template <class T>
T* findByName(const std::vector<std::unique_ptr<T>>& items, const std::string& name)
{
    for (const auto& item : items)
        if (item->name == name)
            return item.get();
    return nullptr;
}

} // namespace

Skin::~Skin()
{
    for (auto& entry : _attachments)
        disposeAttachment(entry.second);
}

void Skin::addAttachment(int slotIndex, const std::string& key, Attachment* attachment)
{
    // A new key starts as null, so one lookup serves both adding and replacing.
    Attachment*& place = _attachments[{slotIndex, key}];
    if (place)
        disposeAttachment(place);
    place = attachment;
}

Attachment* Skin::getAttachment(int slotIndex, const std::string& key) const
{
    const auto found = _attachments.find({slotIndex, key});
    return found == _attachments.end() ? nullptr : found->second;
}

SkeletonData::SkeletonData() = default;
// Defined here, where Animation is a complete type, as destroying the unique_ptr elements
// requires.
SkeletonData::~SkeletonData() = default;

BoneData* SkeletonData::findBone(const std::string& name) const
{
    return findByName(bones, name);
}
SlotData* SkeletonData::findSlot(const std::string& name) const
{
    return findByName(slots, name);
}
EventData* SkeletonData::findEvent(const std::string& name) const
{
    return findByName(events, name);
}
Animation* SkeletonData::findAnimation(const std::string& name) const
{
    return findByName(animations, name);
}

// Has its own loop because a skin's name is private and read through getName.
Skin* SkeletonData::findSkin(const std::string& name) const
{
    for (const auto& skin : skins)
        if (skin->getName() == name)
            return skin.get();
    return nullptr;
}

} // namespace skel
