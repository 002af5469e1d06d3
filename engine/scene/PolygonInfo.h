#pragma once
// A textured triangle mesh with the rectangle and image file it was made
// for. Sprites copy it by value; a copy always owns its arrays, while a mesh
// set with setQuad or setTriangles only refers to someone else's.
#include <string>

#include "engine/foundation/Geometry.h"
#include "engine/renderer/TrianglesCommand.h"

namespace ge {

class PolygonInfo {
public:
    PolygonInfo() = default;
    PolygonInfo(const PolygonInfo& other);
    PolygonInfo& operator=(const PolygonInfo& other);
    ~PolygonInfo() { releaseArrays(); }

    // Refers to the quad's four vertices with the shared quad indices.
    void setQuad(V3F_C4B_T2F_Quad* quad);
    // Refers to the given arrays without owning them.
    void setTriangles(const TrianglesCommand::Triangles& triangles);
    // Takes the arrays, which were made with new[].
    void adoptTriangles(V3F_C4B_T2F* verts, int vertCount, unsigned short* indices, int indexCount);

    unsigned int getVertCount() const { return static_cast<unsigned int>(triangles.vertCount); }
    unsigned int getTrianglesCount() const { return static_cast<unsigned int>(triangles.indexCount) / 3; }
    // Signed: counter-clockwise triangles count positive.
    float getArea() const;

    const Rect& getRect() const { return rect; }
    void setRect(const Rect& r) { rect = r; }
    const std::string& getFilename() const { return filename; }
    void setFilename(const std::string& name) { filename = name; }

    Rect rect;
    std::string filename;
    TrianglesCommand::Triangles triangles;
    bool isVertsOwner = true;

private:
    void releaseArrays();
};

} // namespace ge
