#pragma once
// The attachment loader the skeleton node uses: the atlas loader does the
// work, and every region and mesh gets its render-ready vertices.
#include "engine/editor-support/skeleton/runtime/Attachment.h"

#include <memory>

namespace skel {

class EngineAttachmentLoader : public AttachmentLoader {
public:
    explicit EngineAttachmentLoader(Atlas* atlas);
    ~EngineAttachmentLoader() override;

    Attachment* createAttachment(Skin& skin, AttachmentType type, const std::string& name,
                                 const std::string& path) override;
    void configureAttachment(Attachment* attachment) override;
    void disposeAttachment(Attachment* attachment) override;

private:
    std::unique_ptr<AtlasAttachmentLoader> _atlasLoader;
};

std::unique_ptr<AttachmentLoader> createEngineAttachmentLoader(Atlas* atlas);

} // namespace skel
