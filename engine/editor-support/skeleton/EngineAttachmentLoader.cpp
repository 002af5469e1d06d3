/*
 * Lets the atlas loader create attachments, then hangs a vertex block on the renderer slot of each
 * region and mesh. configureAttachment allocates the block, points it at the atlas page's texture
 * and fills in the texture coordinates; disposeAttachment frees it. Other attachment types only
 * get their loader set.
 */
#include "engine/editor-support/skeleton/EngineAttachmentLoader.h"

#include "engine/editor-support/skeleton/AttachmentVertices.h"
#include "engine/editor-support/skeleton/runtime/Atlas.h"
#include "engine/foundation/Log.h"
#include "engine/renderer/Texture2D.h"

namespace skel {

namespace {

// Every region shares one quad index list.
unsigned short kQuadIndices[] = {0, 1, 2, 2, 3, 0};

// Returns null when there is no region, no page, or no texture on the page; the vertex block is
// still built then, with a null texture.
ge::Texture2D* pageTexture(const AtlasRegion* region, const std::string& name)
{
    auto* texture = region && region->page ? static_cast<ge::Texture2D*>(region->page->rendererObject) : nullptr;
    if (!texture)
        ge::log("Skeleton: attachment %s has no page texture; it is not drawn", name.c_str());
    return texture;
}

void copyTexCoords(AttachmentVertices& vertices, const float* uvs)
{
    // The coordinates lie as u, v pairs, so vertex 3 reads entries 6 and 7, and the source must
    // hold twice as many floats as there are vertices.
    for (int i = 0; i < vertices.triangles->vertCount; ++i) {
        vertices.triangles->verts[i].texCoords.x = uvs[i * 2];
        vertices.triangles->verts[i].texCoords.y = uvs[i * 2 + 1];
    }
}

} // namespace

EngineAttachmentLoader::EngineAttachmentLoader(Atlas* atlas)
    : _atlasLoader(std::make_unique<AtlasAttachmentLoader>(atlas))
{}

EngineAttachmentLoader::~EngineAttachmentLoader() = default;

Attachment* EngineAttachmentLoader::createAttachment(Skin& skin, AttachmentType type, const std::string& name,
                                                     const std::string& path)
{
    return _atlasLoader->createAttachment(skin, type, name, path);
}

void EngineAttachmentLoader::configureAttachment(Attachment* attachment)
{
    attachment->loader = this;
    if (attachment->type == AttachmentType::Region) {
        auto* region = static_cast<RegionAttachment*>(attachment);
        auto* vertices = new AttachmentVertices(pageTexture(region->region, region->name), 4, kQuadIndices, 6);
        copyTexCoords(*vertices, region->uvs);
        attachment->rendererObject = vertices;
    } else if (attachment->type == AttachmentType::Mesh) {
        auto* mesh = static_cast<MeshAttachment*>(attachment);
        // The length counts floats, two to a vertex: 8 floats make 4 vertices. The indices point
        // into the mesh's own list, so that list must not be reallocated while the block is in
        // use.
        auto* vertices = new AttachmentVertices(pageTexture(mesh->region, mesh->name), mesh->worldVerticesLength / 2,
                                                mesh->triangles.data(), static_cast<int>(mesh->triangles.size()));
        copyTexCoords(*vertices, mesh->uvs.data());
        attachment->rendererObject = vertices;
    }
}

void EngineAttachmentLoader::disposeAttachment(Attachment* attachment)
{
    // These must be the same types configureAttachment allocates for, since the slot is cast back
    // to that class.
    if (attachment->type == AttachmentType::Region || attachment->type == AttachmentType::Mesh) {
        delete static_cast<AttachmentVertices*>(attachment->rendererObject);
        attachment->rendererObject = nullptr;
    }
}

std::unique_ptr<AttachmentLoader> createEngineAttachmentLoader(Atlas* atlas)
{
    return std::make_unique<EngineAttachmentLoader>(atlas);
}

} // namespace skel
