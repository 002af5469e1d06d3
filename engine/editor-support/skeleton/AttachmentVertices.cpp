/*
 * Allocates a zeroed vertex array and a triangle record for one attachment and frees both with it;
 * the index list is only pointed to and must outlive the object.
 */
#include "engine/editor-support/skeleton/AttachmentVertices.h"

namespace skel {

AttachmentVertices::AttachmentVertices(ge::Texture2D* texture, int vertexCount, unsigned short* indices, int indexCount)
    : texture(texture), triangles(new ge::TrianglesCommand::Triangles())
{
    triangles->verts = new ge::V3F_C4B_T2F[static_cast<std::size_t>(vertexCount)]();
    triangles->vertCount = vertexCount;
    triangles->indices = indices;
    triangles->indexCount = indexCount;
}

AttachmentVertices::~AttachmentVertices()
{
    delete[] triangles->verts;
    delete triangles;
}

} // namespace skel
