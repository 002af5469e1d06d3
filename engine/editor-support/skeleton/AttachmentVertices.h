#pragma once
// The render-ready vertices hung on a region or mesh attachment at load:
// texture coordinates set once, positions and colours rewritten every draw.
#include "engine/renderer/TrianglesCommand.h"

namespace ge {
class Texture2D;
}

namespace skel {

class AttachmentVertices {
public:
    // The indices are borrowed (the attachment's own, or the shared quad list).
    AttachmentVertices(ge::Texture2D* texture, int vertexCount, unsigned short* indices, int indexCount);
    virtual ~AttachmentVertices();
    AttachmentVertices(const AttachmentVertices&) = delete;
    AttachmentVertices& operator=(const AttachmentVertices&) = delete;

    ge::Texture2D* texture; // not retained: the atlas page holds it
    ge::TrianglesCommand::Triangles* triangles;
};

} // namespace skel
