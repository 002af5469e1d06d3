/*
 * Manages the vertex and index arrays of a mesh under one ownership flag. The setters and the
 * assignment first call releaseArrays(), which frees the old arrays only if isVertsOwner is set,
 * and then set the flag for the new ones. Borrowed arrays must therefore outlive their use by the
 * mesh.
 */
#include "engine/scene/PolygonInfo.h"

#include <cstring>
#include <new>

namespace ge {

namespace {
// Two triangles that share the edge between vertices 1 and 2.
unsigned short s_quadIndices[] = {0, 1, 2, 3, 2, 1};
} // namespace

PolygonInfo::PolygonInfo(const PolygonInfo& other) : rect(other.rect), filename(other.filename)
{
    *this = other;
}

PolygonInfo& PolygonInfo::operator=(const PolygonInfo& other)
{
    // Without this check a self-assignment would free the arrays it is about to copy.
    if (this == &other)
        return *this;
    releaseArrays();
    filename = other.filename;
    rect = other.rect;
    isVertsOwner = true;
    triangles = TrianglesCommand::Triangles();
    const int vertCount = other.triangles.vertCount > 0 ? other.triangles.vertCount : 0;
    const int indexCount = other.triangles.indexCount > 0 ? other.triangles.indexCount : 0;
    if (vertCount)
        triangles.verts = new (std::nothrow) V3F_C4B_T2F[vertCount];
    if (indexCount)
        triangles.indices = new (std::nothrow) unsigned short[indexCount];
    // If either allocation fails, both arrays are dropped and the mesh stays empty, with the
    // rectangle and file name already copied.
    if ((vertCount && !triangles.verts) || (indexCount && !triangles.indices)) {
        releaseArrays();
        return *this;
    }
    triangles.vertCount = vertCount;
    triangles.indexCount = indexCount;
    if (vertCount)
        std::memcpy(triangles.verts, other.triangles.verts, sizeof(V3F_C4B_T2F) * vertCount);
    if (indexCount)
        std::memcpy(triangles.indices, other.triangles.indices, sizeof(unsigned short) * indexCount);
    return *this;
}

void PolygonInfo::releaseArrays()
{
    if (isVertsOwner) {
        delete[] triangles.verts;
        delete[] triangles.indices;
    }
    triangles = TrianglesCommand::Triangles();
}

void PolygonInfo::setQuad(V3F_C4B_T2F_Quad* quad)
{
    releaseArrays();
    isVertsOwner = false;
    // Using the address of tl as an array relies on the quad's four vertices lying one after
    // another in memory.
    triangles.verts = &quad->tl;
    triangles.indices = s_quadIndices;
    triangles.vertCount = 4;
    triangles.indexCount = 6;
}

void PolygonInfo::setTriangles(const TrianglesCommand::Triangles& other)
{
    releaseArrays();
    isVertsOwner = false;
    triangles = other;
}

void PolygonInfo::adoptTriangles(V3F_C4B_T2F* verts, int vertCount, unsigned short* indices, int indexCount)
{
    releaseArrays();
    isVertsOwner = true;
    triangles.verts = verts;
    triangles.indices = indices;
    triangles.vertCount = vertCount;
    triangles.indexCount = indexCount;
}

float PolygonInfo::getArea() const
{
    float area = 0.0f;
    const V3F_C4B_T2F* v = triangles.verts;
    const unsigned short* idx = triangles.indices;
    for (int i = 0; i + 2 < triangles.indexCount; i += 3) {
        const Vec3& a = v[idx[i]].vertices;
        const Vec3& b = v[idx[i + 1]].vertices;
        const Vec3& c = v[idx[i + 2]].vertices;
        // Half the cross product of two sides, ignoring z: (0,0), (2,0), (0,2) gives 0.5 * 2 * 2 =
        // 2, and the opposite winding gives -2.
        area += 0.5f * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
    }
    return area;
}

} // namespace ge
