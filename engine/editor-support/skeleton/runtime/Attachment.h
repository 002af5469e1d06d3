#pragma once
// Attachments (what a slot shows) and the loaders that make them.
#include <string>
#include <vector>

namespace skel {

class Atlas;
struct AtlasRegion;
class AttachmentLoader;
class Bone;
class Skin;
class Slot;

enum class AttachmentType {
    Region,
    BoundingBox,
    Mesh,
    LinkedMesh,
    Path,
    Point,
    Clipping
};

class Attachment {
public:
    Attachment(std::string name, AttachmentType type) : name(std::move(name)), type(type) {}
    virtual ~Attachment() = default;

    std::string name;
    AttachmentType type;
    float r = 1, g = 1, b = 1, a = 1;
    // The host's record for this attachment (the atlas region until configured).
    void* rendererObject = nullptr;
    // Who disposes the renderer object; set when the attachment is configured.
    AttachmentLoader* loader = nullptr;
};

class RegionAttachment : public Attachment {
public:
    explicit RegionAttachment(std::string name) : Attachment(std::move(name), AttachmentType::Region) {}

    std::string path;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    float offset[8] = {}; // corners in bone space: left-bottom, left-top, right-top, right-bottom
    float uvs[8] = {};
    const AtlasRegion* region = nullptr; // set by the atlas loader

    // Corners and texture coordinates from the region the atlas gave.
    void setRegion(const AtlasRegion& region);
    // 8 floats: the four corners in world space.
    void computeWorldVertices(const Bone& bone, float* out) const;
};

class MeshAttachment : public Attachment {
public:
    explicit MeshAttachment(std::string name) : Attachment(std::move(name), AttachmentType::Mesh) {}

    std::string path;
    // Unweighted: x, y per vertex. Weighted: per influence bone x, y, weight,
    // with `bones` holding per vertex the count then the bone indexes.
    std::vector<float> vertices;
    std::vector<int> bones;
    std::vector<float> regionUVs;
    std::vector<float> uvs;
    std::vector<unsigned short> triangles;
    int hullLength = 0;
    int worldVerticesLength = 0; // 2 per vertex
    const AtlasRegion* region = nullptr; // set by the atlas loader

    // Page coordinates from the region's normalised ones.
    void updateUVs(const AtlasRegion& region);
    // worldVerticesLength floats.
    void computeWorldVertices(const Slot& slot, float* out) const;
    // Floats of a deform key: x, y per vertex, or per bone influence when weighted.
    std::size_t deformLength() const { return bones.empty() ? vertices.size() : vertices.size() / 3 * 2; }
};

// Creates attachments for the JSON reader; the host may hook configuring
// and disposing to hang its own records on them.
class AttachmentLoader {
public:
    virtual ~AttachmentLoader() = default;
    // Null when the attachment cannot be made (the reader skips it).
    virtual Attachment* createAttachment(Skin& skin, AttachmentType type, const std::string& name,
                                         const std::string& path) = 0;
    virtual void configureAttachment(Attachment* attachment) {}
    virtual void disposeAttachment(Attachment* attachment) {}
};

// Binds region and mesh attachments to atlas regions.
class AtlasAttachmentLoader : public AttachmentLoader {
public:
    explicit AtlasAttachmentLoader(Atlas* atlas) : _atlas(atlas) {}
    Attachment* createAttachment(Skin& skin, AttachmentType type, const std::string& name,
                                 const std::string& path) override;

private:
    Atlas* _atlas;
};

} // namespace skel
