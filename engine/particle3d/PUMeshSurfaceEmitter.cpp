/*
 * Places new particles on the triangles of a mesh. The corner points are turned into a MeshInfo
 * with ready-made normals, which is never edited afterwards but replaced as a whole, so that
 * copies of the emitter can share it. For each particle a triangle is drawn, then a point and a
 * normal on it according to the distribution, and the point is scaled and rotated before it is
 * added to the emitter's position. The position step notes whether it also set a direction and the
 * direction step relies on that, so position must come first.
 */
#include "engine/particle3d/PUMeshSurfaceEmitter.h"

#include <algorithm>
#include <cmath>

#include "engine/3d/Bundle3D.h"
#include "engine/particle3d/PUDynamicAttribute.h"
#include "engine/particle3d/PUParticleSystem3D.h"

namespace ge {

namespace {

// Triangles beyond this many are not read: meshes come from files.
constexpr std::size_t kMaxTriangles = 1u << 20;

// The corner order decides the side the normal points to: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1),
// and swapping the last two gives (0,0,-1).
Vec3 normalOf(const Vec3& a, const Vec3& b, const Vec3& c)
{
    Vec3 n;
    Vec3::cross(b - a, c - a, &n);
    n.normalize();
    return n;
}

} // namespace

// Returns 0 for an empty list too, where 0 is no valid index, so callers must check for triangles
// first.
std::size_t PUMeshSurfaceEmitter::MeshInfo::getRandomTriangleIndex() const
{
    const std::size_t n = triangles.size();
    if (n == 0)
        return 0;
    std::size_t index;
    if (distribution == HOMOGENEOUS || distribution == HETEROGENEOUS_1) {
        // A folded normal draw: low indices are favoured.
        float a, b, s;
        // Polar method: pairs outside the unit circle are drawn again, since the logarithm would
        // turn positive and the root below fail. A sum of 0 is rejected because its logarithm and
        // the division by it are undefined.
        do {
            a = puUnitRandom();
            b = puUnitRandom();
            s = a * a + b * b;
        } while (s >= 1.0f || s == 0.0f);
        double g = std::fabs(a * std::sqrt(-2.0 * std::log(static_cast<double>(s)) / s));
        g = std::min(g, 4.0);
        // Spreads the range 0 to 4 over the list. With 101 triangles a draw of 1 gives index 25,
        // and a draw cut off at 4 gives 100, the last one.
        index = static_cast<std::size_t>(static_cast<double>(n - 1) * 0.25 * g);
    } else {
        index = static_cast<std::size_t>(puUnitRandom() * static_cast<float>(n - 1));
    }
    return std::min(index, n - 1);
}

// The index is not checked here; it must be below the number of triangles.
void PUMeshSurfaceEmitter::MeshInfo::getRandomPositionAndNormal(std::size_t index, Vec3& position, Vec3& normal) const
{
    const Triangle t = triangles[index];
    switch (distribution) {
    case HOMOGENEOUS:
    case HETEROGENEOUS_1:
    case HETEROGENEOUS_2: {
        float a = puUnitRandom(), b = puUnitRandom();
        // Folds the far half of the unit square back, so the three weights stay non-negative and
        // points cover the triangle evenly. Draws of 0.8 and 0.6 become 0.2 and 0.4, leaving 0.4
        // for the third corner.
        if (a + b > 1.0f) {
            a = 1.0f - a;
            b = 1.0f - b;
        }
        position = t.v1 * a + t.v2 * b + t.v3 * (1.0f - a - b);
        normal = t.surfaceNormal;
        break;
    }
    case VERTEX: {
        // One draw serves both lines below, so the normal belongs to the chosen vertex. A draw of
        // exactly 3 falls to the last vertex.
        const float pick = puUnitRandom() * 3.0f;
        position = pick < 1.0f ? t.v1 : pick < 2.0f ? t.v2 : t.v3;
        normal = pick < 1.0f ? t.vertexNormal1 : pick < 2.0f ? t.vertexNormal2 : t.vertexNormal3;
        break;
    }
    case EDGE: {
        // The place along the edge, separate from the choice of edge: on the first edge 0 is v2, 1
        // is v1, and 0.25 lies a quarter of the way from v2 to v1.
        const float c = puUnitRandom();
        const float pick = puUnitRandom() * 3.0f;
        if (pick < 1.0f) {
            position = t.v2 + (t.v1 - t.v2) * c;
            normal = t.edgeNormal1;
        } else if (pick < 2.0f) {
            position = t.v3 + (t.v2 - t.v3) * c;
            normal = t.edgeNormal2;
        } else {
            position = t.v1 + (t.v3 - t.v1) * c;
            normal = t.edgeNormal3;
        }
        break;
    }
    // A zero normal tells initParticlePosition() that there is no direction to take from the mesh.
    default:
        position = Vec3();
        normal = Vec3();
        break;
    }
}

PUMeshSurfaceEmitter* PUMeshSurfaceEmitter::create()
{
    return puAutoreleased(new PUMeshSurfaceEmitter());
}

PUEmitter* PUMeshSurfaceEmitter::clone()
{
    return puCopied(this, create());
}

void PUMeshSurfaceEmitter::setMeshName(const std::string& name, bool build)
{
    _meshName = name;
    // Without build the new name is only stored; prepare() then sees that it differs from the
    // loaded one and reads the mesh.
    if (build)
        buildMeshInfo();
}

void PUMeshSurfaceEmitter::buildMeshInfo()
{
    setTriangles(_meshName.empty() ? std::vector<Vec3>() : Bundle3D::getTrianglesList(_meshName));
    // Must follow setTriangles(), which clears this name; otherwise prepare() would load the file
    // again each time.
    _meshInfoName = _meshName;
}

// Corners left over after the last full triple are dropped: 7 corners make 2 triangles. The
// current distribution is stored with the triangles, so set it first when passing triangles
// directly. If a mesh name is set as well, the next prepare() loads that mesh in place of these
// triangles.
void PUMeshSurfaceEmitter::setTriangles(const std::vector<Vec3>& corners)
{
    auto info = std::make_shared<MeshInfo>();
    info->distribution = _distribution;
    const std::size_t count = std::min(corners.size() / 3, kMaxTriangles);
    info->triangles.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Triangle t;
        t.v1 = corners[3 * i];
        t.v2 = corners[3 * i + 1];
        t.v3 = corners[3 * i + 2];
        // Flat shading: every vertex and edge takes the face's normal.
        t.surfaceNormal = normalOf(t.v1, t.v2, t.v3);
        t.vertexNormal1 = t.vertexNormal2 = t.vertexNormal3 = t.surfaceNormal;
        t.edgeNormal1 = t.edgeNormal2 = t.edgeNormal3 = t.surfaceNormal;
        info->triangles.push_back(t);
    }
    // A new object is swapped in rather than the old one changed, because copies may still be
    // using the old one.
    _meshInfo = std::move(info);
    _meshInfoName.clear();
}

void PUMeshSurfaceEmitter::prepare()
{
    PUEmitter::prepare();
    // The distribution counts as well as the name, since the random picks read the one stored in
    // the mesh info and not the emitter's own.
    if (!_meshName.empty() && (!_meshInfo || _meshInfoName != _meshName || _meshInfo->distribution != _distribution))
        buildMeshInfo();
}

unsigned short PUMeshSurfaceEmitter::calculateRequestedParticles(float timeElapsed)
{
    return _meshInfo ? PUEmitter::calculateRequestedParticles(timeElapsed) : 0;
}

void PUMeshSurfaceEmitter::initParticlePosition(PUParticle3D* particle)
{
    // Cleared for each particle; a flag left over from the one before would keep the base class
    // from giving this one a direction.
    _directionSet = false;
    if (!_meshInfo || _meshInfo->triangles.empty())
        return;
    const Vec3 origin = getDerivedPosition();
    _triangleIndex = _meshInfo->getRandomTriangleIndex();
    Vec3 local, normal;
    _meshInfo->getRandomPositionAndNormal(_triangleIndex, local, normal);
    // Scaled before rotating, so the scale acts along the mesh's own axes.
    Vec3 offset(local.x * _emitterScale.x, local.y * _emitterScale.y, local.z * _emitterScale.z);
    systemRotation().transformVector(&offset);
    if (!_autoDirection) {
        particle->position = origin + offset;
    } else if (!normal.isZero()) {
        particle->position = origin + offset;
        const float angle = PUDynamicAttributeEvaluator::calculate(_dynAngle, timeSinceStart());
        // An angle of 0 uses the normal unchanged. The angle is evaluated anew for every particle,
        // so it can vary over the emitter's time.
        particle->direction = angle != 0.0f ? randomDeviant(normal, angle, _upVector) : normal;
        particle->emissionDirection = particle->direction;
        _directionSet = true;
    }
    particle->emissionPosition = particle->position;
}

void PUMeshSurfaceEmitter::initParticleDirection(PUParticle3D* particle)
{
    if (!_directionSet)
        PUEmitter::initParticleDirection(particle);
}

void PUMeshSurfaceEmitter::copyAttributesTo(PUEmitter* emitter)
{
    PUEmitter::copyAttributesTo(emitter);
    // The target must be a mesh surface emitter as well; the cast does not check it.
    auto* mesh = static_cast<PUMeshSurfaceEmitter*>(emitter);
    mesh->_meshName = _meshName;
    mesh->_distribution = _distribution;
    mesh->_orientation = _orientation;
    mesh->_scale = _scale;
    // Shared rather than copied, and handed over with the name it was loaded under, so the copy's
    // prepare() finds nothing to reload.
    mesh->_meshInfo = _meshInfo;
    mesh->_meshInfoName = _meshInfoName;
}

namespace {

struct DistributionWord {
    const char* word;
    PUMeshSurfaceEmitter::Distribution value;
};
// Scripts cannot select the vertex distribution.
constexpr DistributionWord kDistributions[] = {
    {"edge", PUMeshSurfaceEmitter::EDGE},
    {"heterogeneous_1", PUMeshSurfaceEmitter::HETEROGENEOUS_1},
    {"heterogeneous_2", PUMeshSurfaceEmitter::HETEROGENEOUS_2},
    {"homogeneous", PUMeshSurfaceEmitter::HOMOGENEOUS},
};

// Builds the same property under a given name, as scripts may use either of two. Setting it loads
// the mesh at once and reports success even when no triangles come back.
PUProperty meshNameRow(const char* name)
{
    return {name, PUValue::Kind::WORD,
            [](Ref& target, const PUValue& v) {
                static_cast<PUMeshSurfaceEmitter&>(target).setMeshName(v.word, true);
                return true;
            },
            [](const Ref& target) { return PUValue(static_cast<const PUMeshSurfaceEmitter&>(target).getMeshName()); }};
}

} // namespace

const PUPropertyTable& PUMeshSurfaceEmitter::propertyTable() const
{
    using E = PUMeshSurfaceEmitter;
    static const PUPropertyTable table(baseProperties(),
                                       {
                                           meshNameRow("mesh_name"),
                                           meshNameRow("mesh_surface_mesh_name"),
                                           {"mesh_surface_distribution", PUValue::Kind::WORD,
                                            [](Ref& target, const PUValue& v) {
                                                for (const DistributionWord& row : kDistributions)
                                                    if (v.word == row.word) {
                                                        static_cast<E&>(target).setDistribution(row.value);
                                                        return true;
                                                    }
                                                // An unknown word is refused and the distribution
                                                // stays as it was.
                                                return false;
                                            },
                                            [](const Ref& target) {
                                                for (const DistributionWord& row : kDistributions)
                                                    if (row.value == static_cast<const E&>(target).getDistribution())
                                                        return PUValue(row.word);
                                                // VERTEX has no row in the table, so it is reported
                                                // by this fallback, with a word the setter does not
                                                // accept.
                                                return PUValue("vertex");
                                            }},
                                           puRow<E, &E::setScale, &E::getScale>("mesh_surface_scale"),
                                       });
    return table;
}

} // namespace ge
