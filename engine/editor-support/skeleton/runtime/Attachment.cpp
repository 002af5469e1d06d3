/*
 * Turns atlas regions and bone transforms into the vertices and texture coordinates that
 * attachments are drawn with. The loader looks a region up by path and hangs it on a new
 * attachment, without computing any geometry yet. setRegion and updateUVs then do the work that
 * depends only on the region and the attachment's own fields, and keep the result. The
 * computeWorldVertices methods combine stored vertices with bone matrices, so the bones must be
 * posed before they run.
 */
#include "engine/editor-support/skeleton/runtime/Attachment.h"

#include "engine/editor-support/skeleton/runtime/Atlas.h"
#include "engine/editor-support/skeleton/runtime/Skeleton.h"
#include "engine/foundation/Log.h"

#include <cmath>

namespace skel {

// Reads size, scale, rotation and position, so those must be set first, and a later change to them
// shows only after another call.
void RegionAttachment::setRegion(const AtlasRegion& region)
{
    const float ow = region.originalWidth > 0 ? static_cast<float>(region.originalWidth) : 1.0f;
    const float oh = region.originalHeight > 0 ? static_cast<float>(region.originalHeight) : 1.0f;
    // Local units per pixel of the untrimmed image: a width of 100 over 200 original pixels at
    // scale 1 gives 0.5.
    const float ux = width / ow * scaleX;
    const float uy = height / oh * scaleY;
    // The region may be trimmed, so the quad covers only the kept pixels. With width and original
    // width 100, offset 10 and region width 60, it runs from -40 to 20.
    const float left = -width / 2 * scaleX + region.offsetX * ux;
    const float bottom = -height / 2 * scaleY + region.offsetY * uy;
    const float right = left + region.width * ux;
    const float top = bottom + region.height * uy;
    const float radians = rotation * 3.14159265358979323846f / 180.0f;
    const float cosine = std::cos(radians), sine = std::sin(radians);
    const float corners[8] = {left, bottom, left, top, right, top, right, bottom};
    for (int i = 0; i < 8; i += 2) {
        offset[i] = corners[i] * cosine - corners[i + 1] * sine + x;
        offset[i + 1] = corners[i] * sine + corners[i + 1] * cosine + y;
    }
    const float u = region.u, v = region.v, u2 = region.u2, v2 = region.v2;
    const float plain[8] = {u, v2, u, v, u2, v, u2, v2};
    // For a region stored turned on the page, the same corner order picks its coordinates one
    // corner further round.
    const float turned[8] = {u2, v2, u, v2, u, v, u2, v};
    const float* chosen = region.rotate ? turned : plain;
    for (int i = 0; i < 8; ++i)
        uvs[i] = chosen[i];
}

void RegionAttachment::computeWorldVertices(const Bone& bone, float* out) const
{
    for (int i = 0; i < 8; i += 2) {
        out[i] = offset[i] * bone.a + offset[i + 1] * bone.b + bone.worldX;
        out[i + 1] = offset[i] * bone.c + offset[i + 1] * bone.d + bone.worldY;
    }
}

// The input coordinates span the untrimmed image, so they are first mapped into the trimmed part.
// With original width 100, offset 10 and width 60, 0.4 becomes (40 - 10) / 60 = 0.5.
void MeshAttachment::updateUVs(const AtlasRegion& region)
{
    const float ow = static_cast<float>(region.originalWidth);
    const float oh = static_cast<float>(region.originalHeight);
    const float w = region.width > 0 ? static_cast<float>(region.width) : 1.0f;
    const float h = region.height > 0 ? static_cast<float>(region.height) : 1.0f;
    // offsetY counts from the bottom while t runs from the top: 100 high, offset 10 and height 70
    // leave 20 above.
    const float topSpace = oh - static_cast<float>(region.offsetY) - static_cast<float>(region.height);
    const float du = region.u2 - region.u, dv = region.v2 - region.v;
    uvs.resize(regionUVs.size());
    for (std::size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
        const float s = (regionUVs[i] * ow - static_cast<float>(region.offsetX)) / w;
        const float t = (regionUVs[i + 1] * oh - topSpace) / h;
        if (region.rotate) {
            // Turned on the page, t runs along u and s runs backwards along v, which agrees with
            // the corner table in setRegion.
            uvs[i] = region.u + t * du;
            uvs[i + 1] = region.v + (1 - s) * dv;
        } else {
            uvs[i] = region.u + s * du;
            uvs[i + 1] = region.v + t * dv;
        }
    }
}

// A deform of any other size than deformLength() is ignored, and the mesh is drawn undeformed.
void MeshAttachment::computeWorldVertices(const Slot& slot, float* out) const
{
    // Deform offsets: one x, y pair per vertex, or per bone influence when weighted.
    const float* deform = slot.deform.size() == deformLength() ? slot.deform.data() : nullptr;
    if (bones.empty()) {
        const Bone& bone = slot.bone;
        for (int i = 0; i + 1 < worldVerticesLength; i += 2) {
            const std::size_t at = static_cast<std::size_t>(i);
            const float vx = vertices[at] + (deform ? deform[at] : 0);
            const float vy = vertices[at + 1] + (deform ? deform[at + 1] : 0);
            out[i] = vx * bone.a + vy * bone.b + bone.worldX;
            out[i + 1] = vx * bone.c + vy * bone.d + bone.worldY;
        }
        return;
    }
    // The reader checked every count and bone index against the skeleton.
    const std::vector<Bone>& skeletonBones = slot.bone.skeleton.bones;
    // The cursors advance at different rates: a vertex with two influences uses three entries of
    // bones, six floats of vertices and four of deform.
    std::size_t b = 0, v = 0, f = 0;
    for (int w = 0; w + 1 < worldVerticesLength; w += 2) {
        float wx = 0, wy = 0;
        const int count = bones[b++];
        for (int n = 0; n < count; ++n, v += 3, f += 2) {
            const Bone& bone = skeletonBones[static_cast<std::size_t>(bones[b++])];
            const float vx = vertices[v] + (deform ? deform[f] : 0);
            const float vy = vertices[v + 1] + (deform ? deform[f + 1] : 0);
            const float weight = vertices[v + 2];
            // The weights are used as they are, not normalised, and they scale the bone's origin
            // too.
            wx += (vx * bone.a + vy * bone.b + bone.worldX) * weight;
            wy += (vx * bone.c + vy * bone.d + bone.worldY) * weight;
        }
        out[w] = wx;
        out[w + 1] = wy;
    }
}

Attachment* AtlasAttachmentLoader::createAttachment(Skin&, AttachmentType type, const std::string& name,
                                                    const std::string& path)
{
    switch (type) {
    case AttachmentType::Region:
    case AttachmentType::Mesh:
    case AttachmentType::LinkedMesh: {
        AtlasRegion* region = _atlas ? _atlas->findRegion(path) : nullptr;
        if (!region) {
            ge::log("Skeleton: region not found in atlas: %s (attachment %s)", path.c_str(), name.c_str());
            return nullptr;
        }
        Attachment* attachment;
        if (type == AttachmentType::Region) {
            auto* regionAttachment = new RegionAttachment(name);
            regionAttachment->region = region;
            attachment = regionAttachment;
        } else {
            // The constructor sets the type to Mesh, so a linked mesh also comes out with that
            // type.
            auto* mesh = new MeshAttachment(name);
            mesh->region = region;
            attachment = mesh;
        }
        attachment->rendererObject = region;
        return attachment;
    }
    // The remaining types show no atlas image, so they need no region and cannot fail here.
    default: return new Attachment(name, type);
    }
}

} // namespace skel
