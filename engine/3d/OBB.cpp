/*
 * Represents a box with free orientation as a centre, three axes and half sizes, and tests it
 * against points and other boxes. It can be built from an axis-aligned box, given directly, or
 * fitted to points, where the eigenvectors of their covariance matrix become the axes. The axes
 * scaled by the half sizes are cached, and the corners are derived from that cache, so each change
 * of axes or extents must end in computeExtentAxes. The overlap test works on the corners alone
 * and depends on their order.
 */
#include "engine/3d/OBB.h"

#include <algorithm>
#include <cmath>

#include "engine/3d/AABB.h"
#include "engine/foundation/Mat4.h"

namespace ge {

namespace {

// Eigenvectors of a symmetric 3 x 3 matrix by cyclic Jacobi rotations; the
// columns of vectors are the eigenvectors of the diagonal entries in order.
void jacobiEigenvectors(float a[3][3], float vectors[3][3])
{
    // Starts as the identity and takes on every rotation applied to the matrix, ending as the
    // eigenvectors.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            vectors[i][j] = i == j ? 1.0f : 0.0f;
    float diagonal[3] = {a[0][0], a[1][1], a[2][2]};
    float accumulated[3] = {diagonal[0], diagonal[1], diagonal[2]};
    float change[3] = {0, 0, 0};
    // Equals c * g - s * h and s * g + c * h, written as small corrections to the old values to
    // limit rounding error.
    auto rotate = [](float m[3][3], int i, int j, int k, int l, float s, float tau) {
        const float g = m[i][j];
        const float h = m[k][l];
        m[i][j] = g - s * (h + g * tau);
        m[k][l] = h + s * (g - h * tau);
    };
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int sweep = 1; sweep <= 50; ++sweep) {
        // Only the entries above the diagonal are read and updated; once they vanish, the matrix
        // is diagonal and the work is done.
        const float sum = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
        if (sum < 1.1920929e-7f)
            break;
        // The first three sweeps skip small entries and spend rotations on the large ones. A sum
        // of 0.9 gives a threshold of 0.02.
        const float threshold = sweep < 4 ? 0.2f * sum / 9.0f : 0.0f;
        for (const auto& pair : pairs) {
            const int p = pair[0];
            const int q = pair[1];
            const double g = 100.0 * std::fabs(a[p][q]);
            const double dp = std::fabs(diagonal[p]);
            const double dq = std::fabs(diagonal[q]);
            if (sweep > 4 && dp + g == dp && dq + g == dq) {
                a[p][q] = 0.0f;
                continue;
            }
            if (!(std::fabs(a[p][q]) > threshold))
                continue;
            const float h = diagonal[q] - diagonal[p];
            float t;
            // When h dwarfs the entry, theta would be huge and its square could overflow, so the
            // quotient is used directly. Otherwise the smaller root is taken, which keeps the
            // rotation within 45 degrees. Diagonals 2 and 2 with an entry of 1 give theta 0, t 1
            // and shift 1, hence the eigenvalues 1 and 3.
            if (std::fabs(h) + g == std::fabs(h)) {
                t = a[p][q] / h;
            } else {
                const float theta = 0.5f * h / a[p][q];
                t = 1.0f / (std::fabs(theta) + std::sqrt(1.0f + theta * theta));
                if (theta < 0.0f)
                    t = -t;
            }
            const float c = 1.0f / std::sqrt(1.0f + t * t);
            const float s = t * c;
            const float tau = s / (1.0f + c);
            const float shift = t * a[p][q];
            change[p] -= shift;
            change[q] += shift;
            diagonal[p] -= shift;
            diagonal[q] += shift;
            a[p][q] = 0.0f;
            // Three loops cover the indices below p, between p and q, and above q, so that each
            // access stays in the upper triangle.
            for (int j = 0; j < p; ++j)
                rotate(a, j, p, j, q, s, tau);
            for (int j = p + 1; j < q; ++j)
                rotate(a, p, j, j, q, s, tau);
            for (int j = q + 1; j < 3; ++j)
                rotate(a, p, j, q, j, s, tau);
            for (int j = 0; j < 3; ++j)
                rotate(vectors, j, p, j, q, s, tau);
        }
        // Adding a whole sweep's change to the saved diagonal at once keeps rounding errors from
        // piling up.
        for (int i = 0; i < 3; ++i) {
            accumulated[i] += change[i];
            diagonal[i] = accumulated[i];
            change[i] = 0.0f;
        }
    }
}

// Smallest and largest projection of the corners on axis, scaled by its length.
void interval(const Vec3* corners, const Vec3& axis, float* lo, float* hi)
{
    // The factor is the same for both boxes on a given axis, so it does not alter which interval
    // lies lower.
    const float length = axis.length();
    *lo = *hi = corners[0].dot(axis) * length;
    for (int i = 1; i < 8; ++i) {
        const float v = corners[i].dot(axis) * length;
        *lo = std::min(*lo, v);
        *hi = std::max(*hi, v);
    }
}

Vec3 unitCross(const Vec3& a, const Vec3& b)
{
    Vec3 r;
    Vec3::cross(a, b, &r);
    r.normalize();
    return r;
}

} // namespace

OBB::OBB(const AABB& box)
{
    _center = box.getCenter();
    _xAxis.set(1, 0, 0);
    _yAxis.set(0, 1, 0);
    _zAxis.set(0, 0, 1);
    // Extents are half sizes: a box from 0 to 4 along x has an x extent of 2.
    _extents = (box._max - box._min) * 0.5f;
    computeExtentAxes();
}

OBB::OBB(const Vec3* points, int count)
{
    if (!points)
        return;
    // With no points the identity stays, giving the coordinate axes, a centre at the origin and
    // zero extents.
    float c[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    if (count > 0) {
        double s[3] = {0, 0, 0};
        double sq[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
        for (int i = 0; i < count; ++i) {
            const double v[3] = {points[i].x, points[i].y, points[i].z};
            for (int a = 0; a < 3; ++a) {
                s[a] += v[a];
                for (int b = a; b < 3; ++b)
                    sq[a][b] += v[a] * v[b];
            }
        }
        const double n = count;
        // Covariance is the mean product less the product of the means. For x values 1 and 3 the
        // sums are 4 and 10, so the entry is (10 - 16 / 2) / 2 = 1. Doubles matter here because
        // far from the origin two large, nearly equal numbers are subtracted.
        for (int a = 0; a < 3; ++a)
            for (int b = a; b < 3; ++b)
                c[a][b] = c[b][a] = static_cast<float>((sq[a][b] - s[a] * s[b] / n) / n);
    }
    float vectors[3][3];
    jacobiEigenvectors(c, vectors);
    Vec3 axes[3];
    for (int k = 0; k < 3; ++k) {
        axes[k].set(vectors[0][k], vectors[1][k], vectors[2][k]);
        axes[k].normalize();
    }
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = hi[k] = count > 0 ? points[0].dot(axes[k]) : 0.0f;
        for (int i = 1; i < count; ++i) {
            const float v = points[i].dot(axes[k]);
            lo[k] = std::min(lo[k], v);
            hi[k] = std::max(hi[k], v);
        }
    }
    _xAxis = axes[0];
    _yAxis = axes[1];
    _zAxis = axes[2];
    // The centre is the middle of the projected range on each axis, not the mean of the points, so
    // that the box fits both ends. A range of 1 to 5 gives 3, with an extent of 2.
    _center =
        axes[0] * ((lo[0] + hi[0]) * 0.5f) + axes[1] * ((lo[1] + hi[1]) * 0.5f) + axes[2] * ((lo[2] + hi[2]) * 0.5f);
    _extents.set((hi[0] - lo[0]) * 0.5f, (hi[1] - lo[1]) * 0.5f, (hi[2] - lo[2]) * 0.5f);
    computeExtentAxes();
}

void OBB::set(const Vec3& center, const Vec3& xAxis, const Vec3& yAxis, const Vec3& zAxis, const Vec3& extents)
{
    // The axes are stored as given; containPoint needs them to be of unit length, because it
    // compares projections with the extents directly.
    _center = center;
    _xAxis = xAxis;
    _yAxis = yAxis;
    _zAxis = zAxis;
    _extents = extents;
    computeExtentAxes();
}

void OBB::computeExtentAxes()
{
    _extentX = _xAxis * _extents.x;
    _extentY = _yAxis * _extents.y;
    _extentZ = _zAxis * _extents.z;
}

void OBB::getCorners(Vec3* corners) const
{
    // Signs of the x, y and z extents per corner, as for the axis-aligned box.
    static const float signs[8][3] = {{-1, 1, 1}, {-1, -1, 1}, {1, -1, 1},   {1, 1, 1},
                                      {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}};
    for (int i = 0; i < 8; ++i)
        corners[i] = _center + _extentX * signs[i][0] + _extentY * signs[i][1] + _extentZ * signs[i][2];
}

bool OBB::containPoint(const Vec3& point) const
{
    const Vec3 d = point - _center;
    // Points exactly on a face count as inside.
    return std::fabs(d.dot(_xAxis)) <= _extents.x && std::fabs(d.dot(_yAxis)) <= _extents.y &&
           std::fabs(d.dot(_zAxis)) <= _extents.z;
}

bool OBB::intersects(const OBB& other) const
{
    Vec3 mine[8], theirs[8];
    getCorners(mine);
    other.getCorners(theirs);
    // A gap between the two projections on one axis proves the boxes apart. The comparison is
    // strict, so touching boxes intersect.
    auto separates = [&](const Vec3& axis) {
        float aLo, aHi, bLo, bHi;
        interval(mine, axis, &aLo, &aHi);
        interval(theirs, axis, &bLo, &bHi);
        return aHi < bLo || bHi < aLo;
    };
    // Relies on the corner order of getCorners: the edges picked here yield normals along z, x and
    // negative y of the box. Reordering the sign table would break this and the edges below, which
    // run from corner 6 along x, y and z.
    auto faces = [](const Vec3* c, Vec3* out) {
        out[0] = unitCross(c[2] - c[1], c[0] - c[1]);
        out[1] = unitCross(c[5] - c[2], c[3] - c[2]);
        out[2] = unitCross(c[1] - c[2], c[5] - c[2]);
    };
    auto edges = [](const Vec3* c, Vec3* out) {
        out[0] = (c[5] - c[6]).getNormalized();
        out[1] = (c[7] - c[6]).getNormalized();
        out[2] = (c[1] - c[6]).getNormalized();
    };
    Vec3 axes[6];
    faces(mine, axes);
    faces(theirs, axes + 3);
    for (const Vec3& axis : axes)
        if (separates(axis))
            return false;
    Vec3 myEdges[3], theirEdges[3];
    edges(mine, myEdges);
    edges(theirs, theirEdges);
    for (const Vec3& a : myEdges) {
        for (const Vec3& b : theirEdges) {
            Vec3 axis;
            // Parallel edges give a zero axis, on which both intervals are 0 to 0, so the pair
            // never separates the boxes.
            Vec3::cross(a, b, &axis);
            if (separates(axis))
                return false;
        }
    }
    return true;
}

void OBB::transform(const Mat4& matrix)
{
    matrix.transformPoint(&_center);
    for (Vec3* axis : {&_xAxis, &_yAxis, &_zAxis}) {
        // Directions take no translation. Normalizing removes the matrix's scale from the axes,
        // and the extents take it up below.
        matrix.transformVector(axis);
        axis->normalize();
    }
    Vec3 scale;
    matrix.getScale(&scale);
    _extents.set(_extents.x * scale.x, _extents.y * scale.y, _extents.z * scale.z);
    computeExtentAxes();
}

} // namespace ge
