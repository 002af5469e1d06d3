/*
 * Draws the live particles of a system as camera-related quads, boxes or spheres, by writing
 * vertices on the CPU and queuing one indexed triangle draw. The shared base owns the program
 * state, render state, buffers and mesh command; initRender must have run before anything is
 * drawn. In each draw a shape reads the camera axes, makes the buffers if they are absent, gathers
 * the live particles, fills the vertices and hands the counts to submit. Buffer capacity is fixed
 * by the quota seen at the first draw. Quads rewrite their indices every time, while boxes and
 * spheres write them once.
 */
#include "engine/particle3d/PUParticle3DEntityRender.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

#include "engine/particle3d/PUParticle3D.h"
#include "engine/particle3d/ParticleSystem3D.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/MeshCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/VertexIndexBuffer.h"
#include "engine/scene/Camera.h"
#include "engine/particle3d/PUWordRow.h"

namespace ge {

namespace {

// Vertices are numbered with 16 bits: no draw holds more than this.
constexpr int kMaxVertices = 65536;

// Finishes a newly constructed render and leaves it autoreleased, so a caller that keeps it has to
// retain it.
template <class T>
T* autoreleased(T* render, const std::string& texFile)
{
    render->initRender(texFile);
    render->autorelease();
    return render;
}

// The texture coordinate (u, v, 0) turned by the rotation, about the texture's origin.
void rotateUV(const Mat4& rotation, float& u, float& v)
{
    Vec3 uv(u, v, 0.0f);
    rotation.transformVector(&uv);
    u = uv.x;
    v = uv.y;
}

} // namespace

// The mesh command is deleted before the states and buffers it was initialised with are released.
// The buffers are still null if the render never drew, hence the check on each pointer.
PUParticle3DEntityRender::~PUParticle3DEntityRender()
{
    delete _meshCommand;
    for (Ref* owned : std::initializer_list<Ref*>{_drawState, _glProgramState, _vertexBuffer, _indexBuffer})
        if (owned)
            owned->release();
}

bool PUParticle3DEntityRender::initRender(const std::string& texFile)
{
    _texFile = texFile;
    // The new state is obtained before the old one is released, so a repeated call with the same
    // texture cannot drop the last reference too early. No retain follows, yet the destructor
    // releases it: the helper's result must carry a reference that this object owns.
    GLProgramState* state = puCreateParticleProgramState(texFile, _texture);
    if (_glProgramState)
        _glProgramState->release();
    _glProgramState = state;
    delete _meshCommand;
    _meshCommand = new MeshCommand();
    _meshCommand->setTransparent(true);
    _meshCommand->setSkipBatching(true);
    // The state block is made once and survives later calls; what follows only resets its depth
    // and culling settings.
    if (!_drawState) {
        _drawState = RenderState::StateBlock::create();
        _drawState->retain();
        _drawState->setBlend(true);
    }
    _drawState->setDepthTest(_depthTest);
    _drawState->setDepthWrite(_depthWrite);
    _drawState->setCullFaceSide(GL_BACK);
    _drawState->setCullFace(true);
    return true;
}

// Returns the camera's axes in world space, taken from the first three columns of its
// node-to-world matrix. Backward points from the scene towards the viewer. With no visiting camera
// the world axes stand in, as for a camera looking down negative z.
void PUParticle3DEntityRender::cameraAxes(Vec3& right, Vec3& up, Vec3& backward)
{
    right.set(1, 0, 0);
    up.set(0, 1, 0);
    backward.set(0, 0, 1);
    if (const Camera* camera = Camera::getVisitingCamera()) {
        const Mat4 world = camera->getNodeToWorldTransform();
        right.set(world.m[0], world.m[1], world.m[2]);
        up.set(world.m[4], world.m[5], world.m[6]);
        backward.set(world.m[8], world.m[9], world.m[10]);
    }
}

// Collects at most limit particles in the pool's list order, so a system with more live particles
// than the buffers can hold has the rest left out of the draw. The downcast requires that the pool
// holds only PUParticle3D objects. The pointers are borrowed for the current draw.
std::vector<PUParticle3D*> PUParticle3DEntityRender::liveParticles(ParticleSystem3D* system, std::size_t limit)
{
    std::vector<PUParticle3D*> live;
    const auto& list = system->getParticlePool().getActiveDataList();
    live.reserve(std::min(limit, list.size()));
    for (Particle3D* particle : list) {
        if (live.size() >= limit)
            break;
        live.push_back(static_cast<PUParticle3D*>(particle));
    }
    return live;
}

// Creates only what is absent and never resizes: the counts matter on the first successful call
// and are ignored afterwards. Callers must therefore limit their particles by the capacity they
// got then, not by the system's present quota. Returns false if a buffer could not be made.
bool PUParticle3DEntityRender::ensureBuffers(int vertexCount, int indexCount)
{
    if (!_vertexBuffer) {
        _vertexBuffer = VertexBuffer::create(sizeof(Vertex), vertexCount, GL_STATIC_DRAW);
        if (!_vertexBuffer)
            return false;
        _vertexBuffer->retain();
    }
    if (!_indexBuffer) {
        _indexBuffer = IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_SHORT_16, indexCount, GL_STATIC_DRAW);
        if (!_indexBuffer)
            return false;
        _indexBuffer->retain();
    }
    return true;
}

// The counts may be smaller than the arrays, as with boxes and spheres, whose arrays keep their
// full capacity; only the leading part is uploaded and drawn. The buffers must exist by now,
// because they are not checked here.
void PUParticle3DEntityRender::submit(Renderer* renderer, const Mat4& transform, ParticleSystem3D* system,
                                      int vertexCount, int indexCount)
{
    if (vertexCount <= 0 || indexCount <= 0 || !_glProgramState || !renderer)
        return;
    _vertexBuffer->updateVertices(_vertices.data(), vertexCount, 0);
    _indexBuffer->updateIndices(_indices.data(), indexCount, 0);
    const BlendFunc& blend = system->getBlendFunc();
    // Blend and depth settings are read again at each draw, so changes made after initRender take
    // effect on the next one.
    _drawState->setBlendFunc(blend.src, blend.dst);
    _drawState->setDepthTest(_depthTest);
    _drawState->setDepthWrite(_depthWrite);
    _meshCommand->init(0, _texture ? _texture->getName() : 0, _glProgramState, _drawState, _vertexBuffer->getVBO(),
                       _indexBuffer->getVBO(), GL_TRIANGLES, GL_UNSIGNED_SHORT, indexCount, transform,
                       RenderCommand::kRenderAs3DFlag);
    _meshCommand->setTransparent(true);
    _meshCommand->setSkipBatching(true);
    _glProgramState->setUniformVec4("u_color", Vec4(1, 1, 1, 1));
    renderer->addCommand(_meshCommand, this);
}

// ---------------------------------------------------------------- quads

PUParticle3DQuadRender* PUParticle3DQuadRender::create(const std::string& texFile)
{
    return autoreleased(new PUParticle3DQuadRender(), texFile);
}

// The perpendicular types have a facing direction that does not depend on the camera, so they can
// be seen from behind and are drawn without culling. The other types are built against the
// camera's backward axis. Code that changes the type should come through here to keep the culling
// in step.
void PUParticle3DQuadRender::setType(Type type)
{
    _type = type;
    if (_drawState)
        _drawState->setCullFace(type != PERPENDICULAR_COMMON && type != PERPENDICULAR_SELF);
}

void PUParticle3DQuadRender::setTextureCoordsRows(unsigned short rows)
{
    // No rows would make the cell height infinite: the sheet is one row then.
    rows = std::max<unsigned short>(rows, 1);
    _textureCoordsRows = rows;
    _textureCoordsRowStep = 1.0f / static_cast<float>(rows);
}

void PUParticle3DQuadRender::setTextureCoordsColumns(unsigned short columns)
{
    columns = std::max<unsigned short>(columns, 1);
    _textureCoordsColumns = columns;
    _textureCoordsColStep = 1.0f / static_cast<float>(columns);
}

// Writes the sheet cell for the particle's current frame into its UV corners. A sheet of one cell
// leaves the particle's UVs as they are.
void PUParticle3DQuadRender::determineUVCoords(PUParticle3D* particle) const
{
    if (_textureCoordsRows == 1 && _textureCoordsColumns == 1)
        return;
    // Frames run left to right, starting in the row with the highest v. With 4 columns and 2 rows,
    // frame 5 gives q = 1, r = 1 and row 0, so the cell spans u 0.25 to 0.5 and v 0 to 0.5. The
    // frame must be below rows times columns, or the row subtraction wraps round.
    const unsigned int n = particle->textureCoordsCurrent;
    const unsigned int q = _textureCoordsColumns ? n / _textureCoordsColumns : 0;
    const unsigned int r = _textureCoordsColumns ? n % _textureCoordsColumns : n;
    const auto row = static_cast<unsigned short>(_textureCoordsRows - 1u - q);
    particle->lowerLeftUV.x = _textureCoordsColStep * static_cast<float>(r);
    particle->lowerLeftUV.y = _textureCoordsRowStep * static_cast<float>(row);
    particle->upperRightUV.x = particle->lowerLeftUV.x + _textureCoordsColStep;
    particle->upperRightUV.y = particle->lowerLeftUV.y + _textureCoordsRowStep;
}

namespace {

// The shift that puts the named point of the quad on the particle.
void originFactors(int origin, float& x, float& y)
{
    // Factors are in half sizes along right and up. The first entry, {1, -1}, moves the quad right
    // by half its width and down by half its height, which puts its upper left corner on the
    // particle. {0, 0} leaves it centred.
    static constexpr float kFactors[9][2] = {{1, -1}, {0, -1}, {-1, -1}, {1, 0}, {0, 0},
                                             {-1, 0}, {1, 1},  {0, 1},   {-1, 1}};
    const int i = origin >= 0 && origin < 9 ? origin : 0;
    x = kFactors[i][0];
    y = kFactors[i][1];
}

// The order of a and b sets the sign of the result. They must not be parallel, because their cross
// product is then zero and has no direction.
Vec3 crossNormalized(const Vec3& a, const Vec3& b)
{
    Vec3 c;
    Vec3::cross(a, b, &c);
    c.normalize();
    return c;
}

} // namespace

void PUParticle3DQuadRender::render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem)
{
    if (!_isVisible || !particleSystem || particleSystem->getAliveParticleCount() <= 0)
        return;
    // Four vertices a quad with 16-bit numbers allow 65536 / 4 = 16384 quads, the last one using
    // vertices 65532 to 65535.
    const int quota = static_cast<int>(std::min<unsigned int>(particleSystem->getParticleQuota(), kMaxVertices / 4));
    if (!ensureBuffers(4 * quota, 6 * quota))
        return;
    // The limit comes from the vertex buffer itself, so a quota raised after the first draw cannot
    // make the upload exceed it.
    const std::vector<PUParticle3D*> live =
        liveParticles(particleSystem, static_cast<std::size_t>(_vertexBuffer->getVertexNumber() / 4));
    const std::size_t count = live.size();
    if (_vertices.size() < 4 * count) {
        _vertices.resize(4 * count);
        _indices.resize(6 * count);
    }
    Vec3 right, up, backward;
    cameraAxes(right, up, backward);
    // The common types have one frame for the whole draw, worked out once before the loop. Right
    // is up cross backward, the order that keeps the quad's counterclockwise side towards
    // backward.
    if (_type == ORIENTED_COMMON) {
        up = _commonDir.getNormalized();
        right = crossNormalized(up, backward);
    } else if (_type == PERPENDICULAR_COMMON) {
        up = _commonUp.getNormalized();
        right = crossNormalized(up, _commonDir);
        backward = _commonDir;
    }
    float ox, oy;
    originFactors(_origin, ox, oy);
    for (std::size_t i = 0; i < count; ++i) {
        PUParticle3D* p = live[i];
        determineUVCoords(p);
        // Each of these branches sets both right and up, so nothing carries over from the previous
        // particle. The oriented ones keep the camera's backward axis and swing round their own up
        // direction.
        if (_type == ORIENTED_SELF) {
            up = p->direction.getNormalized();
            right = crossNormalized(up, backward);
        } else if (_type == ORIENTED_SHAPE) {
            // The x, y and z of the quaternion are read as a direction vector here, not as a
            // rotation; w plays no part.
            up = Vec3(p->orientation.x, p->orientation.y, p->orientation.z).getNormalized();
            right = crossNormalized(up, backward);
        } else if (_type == PERPENDICULAR_SELF) {
            const Vec3 d = p->direction.getNormalized();
            right = crossNormalized(_commonUp, d);
            // Up is rebuilt from d and right, so the quad stays square to the particle's direction
            // even when the common up vector is not at right angles to it.
            up = crossNormalized(d, right);
            backward = d;
        }
        const Vec3 hr = right * (p->width * 0.5f);
        const Vec3 hu = up * (p->height * 0.5f);
        const Vec3 shift = hr * ox + hu * oy;
        // Corner order is lower left, lower right, upper left, upper right. The UV arrays and the
        // index pattern below depend on it.
        const Vec3 corners[4] = {-hr - hu, hr - hu, -hr + hu, hr + hu};
        const float us[4] = {p->lowerLeftUV.x, p->upperRightUV.x, p->lowerLeftUV.x, p->upperRightUV.x};
        const float vs[4] = {p->lowerLeftUV.y, p->lowerLeftUV.y, p->upperRightUV.y, p->upperRightUV.y};
        Mat4 turn;
        // The rotation is applied to the shifted corner, so the quad turns about the particle's
        // position, which is the chosen origin point and not necessarily the quad's centre.
        if (_rotateType == VERTEX)
            Mat4::createRotation(backward, -p->zRotation, &turn);
        const float cu = (p->lowerLeftUV.x + p->upperRightUV.x) * 0.5f;
        const float cv = (p->lowerLeftUV.y + p->upperRightUV.y) * 0.5f;
        // In texture mode the corners stay put and the UVs turn by minus zRotation about the
        // middle of the cell. On a full texture with a quarter turn, c = 0 and m = -1, so the
        // lower left corner goes from UV (0, 0) to (0, 1).
        const float c = std::cos(p->zRotation), m = std::sin(-p->zRotation);
        for (int k = 0; k < 4; ++k) {
            Vertex& vertex = _vertices[4 * i + k];
            if (_rotateType == VERTEX) {
                Vec3 offset = shift + corners[k];
                turn.transformVector(&offset);
                vertex.position = p->position + offset;
                vertex.u = us[k];
                vertex.v = vs[k];
            } else {
                vertex.position = p->position + shift + corners[k];
                vertex.u = cu + c * (us[k] - cu) - m * (vs[k] - cv);
                vertex.v = cv + m * (us[k] - cu) + c * (vs[k] - cv);
            }
            vertex.color = p->color;
        }
        const auto base = static_cast<std::uint16_t>(4 * i);
        // Triangles 0-1-3 and 0-3-2 both run counterclockwise seen from the front, as back-face
        // culling needs. Quad 2 has base 8 and gets 8, 9, 11, 8, 11, 10.
        const std::uint16_t quad[6] = {
            base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 3),
            base, static_cast<std::uint16_t>(base + 3), static_cast<std::uint16_t>(base + 2)};
        std::copy(quad, quad + 6, _indices.begin() + static_cast<std::ptrdiff_t>(6 * i));
    }
    // Trims both arrays to this draw's count. Shrinking keeps their capacity, so growing again up
    // to an earlier size needs no new allocation.
    _vertices.resize(4 * count);
    _indices.resize(6 * count);
    submit(renderer, transform, particleSystem, static_cast<int>(4 * count), static_cast<int>(6 * count));
}

PURender* PUParticle3DQuadRender::clone()
{
    PUParticle3DQuadRender* render = create(_texFile);
    copyAttributesTo(render);
    return render;
}

void PUParticle3DQuadRender::copyAttributesTo(PUParticle3DQuadRender* render)
{
    PURender::copyAttributesTo(render);
    // Goes through the setter because the clone's render state, already made by create, must get
    // the culling that suits the type. The rows, columns and steps below are copied directly, as
    // each count and its step already agree.
    render->setType(_type);
    render->_origin = _origin;
    render->_rotateType = _rotateType;
    render->_commonDir = _commonDir;
    render->_commonUp = _commonUp;
    render->_textureCoordsRows = _textureCoordsRows;
    render->_textureCoordsColumns = _textureCoordsColumns;
    render->_textureCoordsRowStep = _textureCoordsRowStep;
    render->_textureCoordsColStep = _textureCoordsColStep;
}

namespace {

// These word arrays are passed to puWordRow as template arguments, so they need static storage and
// constant contents.
constexpr PUWord<PUParticle3DQuadRender::Type> kBillboardTypes[] = {
    {"point", PUParticle3DQuadRender::POINT},
    {"oriented_common", PUParticle3DQuadRender::ORIENTED_COMMON},
    {"oriented_self", PUParticle3DQuadRender::ORIENTED_SELF},
    {"oriented_shape", PUParticle3DQuadRender::ORIENTED_SHAPE},
    {"perpendicular_common", PUParticle3DQuadRender::PERPENDICULAR_COMMON},
    {"perpendicular_self", PUParticle3DQuadRender::PERPENDICULAR_SELF},
};
constexpr PUWord<PUParticle3DQuadRender::Origin> kOrigins[] = {
    {"top_left", PUParticle3DQuadRender::TOP_LEFT},
    {"top_center", PUParticle3DQuadRender::TOP_CENTER},
    {"top_right", PUParticle3DQuadRender::TOP_RIGHT},
    {"center_left", PUParticle3DQuadRender::CENTER_LEFT},
    {"center", PUParticle3DQuadRender::CENTER},
    {"center_right", PUParticle3DQuadRender::CENTER_RIGHT},
    {"bottom_left", PUParticle3DQuadRender::BOTTOM_LEFT},
    {"bottom_center", PUParticle3DQuadRender::BOTTOM_CENTER},
    {"bottom_right", PUParticle3DQuadRender::BOTTOM_RIGHT},
};
constexpr PUWord<PUParticle3DQuadRender::RotateType> kRotateTypes[] = {
    {"texcoord", PUParticle3DQuadRender::TEXTURE_COORDS},
    {"vertex", PUParticle3DQuadRender::VERTEX},
};

} // namespace

const PUPropertyTable& PUParticle3DQuadRender::propertyTable() const
{
    using R = PUParticle3DQuadRender;
    // Built on the first call and shared by all quad renders. Rows name setters, so a value set
    // through them gets the same culling update and the same minimum of one row or column as a
    // call from code.
    static const PUPropertyTable table(
        baseProperties(),
        {
            puWordRow<R, kBillboardTypes, &R::setType, &R::getType>("billboard_type"),
            puWordRow<R, kOrigins, &R::setOrigin, &R::getOrigin>("billboard_origin"),
            puWordRow<R, kRotateTypes, &R::setRotateType, &R::getRotateType>("billboard_rotation_type"),
            puRow<R, &R::setCommonDirection, &R::getCommonDirection>("common_direction"),
            puRow<R, &R::setCommonUpVector, &R::getCommonUpVector>("common_up_vector"),
            puRow<R, &R::setTextureCoordsRows, &R::getTextureCoordsRows>("texture_coords_rows"),
            puRow<R, &R::setTextureCoordsColumns, &R::getTextureCoordsColumns>("texture_coords_columns"),
        });
    return table;
}

// ---------------------------------------------------------------- boxes

PUParticle3DBoxRender* PUParticle3DBoxRender::create(const std::string& texFile)
{
    return autoreleased(new PUParticle3DBoxRender(), texFile);
}

void PUParticle3DBoxRender::render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem)
{
    if (!_isVisible || !particleSystem || particleSystem->getAliveParticleCount() <= 0)
        return;
    Vec3 right, up, backward;
    cameraAxes(right, up, backward);
    // Box indices depend only on the box number, so they are written once for the full capacity,
    // and later draws rewrite vertices alone. At the cap, 1820 x 36 = 65520 indices.
    if (!_vertexBuffer && !_indexBuffer) {
        // 36 indices a box at 16 bits: at most 1820 boxes.
        const int quota = static_cast<int>(std::min(particleSystem->getParticleQuota(), 1820u));
        if (!ensureBuffers(8 * quota, 36 * quota))
            return;
        _vertices.resize(static_cast<std::size_t>(8 * quota));
        _indices.resize(static_cast<std::size_t>(36 * quota));
        // Two triangles for each of six faces, all counterclockwise from outside so that culling
        // removes the far sides. The numbers refer to the rows of kCorners below; changing the
        // order of one means changing the other. Box 1 starts with 8, 10, 11.
        static constexpr std::uint16_t kTriangles[36] = {0, 2, 3, 0, 1, 2, 1, 7, 2, 1, 4, 7, 4, 6, 7, 4, 5, 6,
                                                         5, 3, 6, 5, 0, 3, 3, 7, 6, 3, 2, 7, 5, 1, 0, 5, 4, 1};
        for (int b = 0; b < quota; ++b)
            for (int k = 0; k < 36; ++k)
                _indices[static_cast<std::size_t>(36 * b + k)] = static_cast<std::uint16_t>(8 * b + kTriangles[k]);
    }
    if (!_vertexBuffer || !_indexBuffer)
        return;
    // The vertex array keeps its first size, so dividing by 8 gives the number of boxes that the
    // buffers were made for.
    const std::vector<PUParticle3D*> live = liveParticles(particleSystem, _vertices.size() / 8);
    static constexpr float kCorners[8][3] = {{-1, -1, 1}, {1, -1, 1},   {1, 1, 1},   {-1, 1, 1},
                                             {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}};
    static constexpr float kUV[8][2] = {{0, 0.75f}, {0, 0.25f}, {0.5f, 0.25f}, {0.5f, 0.75f},
                                        {0, 0},     {0, 1},     {0.5f, 1},     {0.5f, 0}};
    for (std::size_t i = 0; i < live.size(); ++i) {
        const PUParticle3D* p = live[i];
        const Vec3 half(p->width * 0.5f, p->height * 0.5f, p->depth * 0.5f);
        Mat4 turn;
        // The box itself stays aligned with the axes; zRotation turns only its texture
        // coordinates. They turn about UV (0, 0), not the texture's middle, and the resulting z is
        // dropped.
        Mat4::createRotation(backward, p->zRotation, &turn);
        for (int k = 0; k < 8; ++k) {
            Vertex& vertex = _vertices[8 * i + k];
            vertex.position =
                p->position + Vec3(kCorners[k][0] * half.x, kCorners[k][1] * half.y, kCorners[k][2] * half.z);
            vertex.u = kUV[k][0];
            vertex.v = kUV[k][1];
            rotateUV(turn, vertex.u, vertex.v);
            vertex.color = p->color;
        }
    }
    submit(renderer, transform, particleSystem, static_cast<int>(8 * live.size()), static_cast<int>(36 * live.size()));
}

// The copy starts without buffers and makes its own at its first draw.
PURender* PUParticle3DBoxRender::clone()
{
    PUParticle3DBoxRender* render = create(_texFile);
    PURender::copyAttributesTo(render);
    return render;
}

// ---------------------------------------------------------------- spheres

PUSphereRender* PUSphereRender::create(const std::string& texFile)
{
    return autoreleased(new PUSphereRender(), texFile);
}

namespace {
// One sphere's vertices, (rings + 1) x (segments + 1), must be numbered with
// 16 bits: a count is capped by the other one.
unsigned short sphereDivisions(unsigned short wanted, unsigned short other)
{
    // With 16 segments, 65536 / 17 - 1 = 3854 rings at most, giving 3855 x 17 = 65535 vertices. A
    // count at its own cap of 32767 still leaves 1 for the other, so the clamp's bounds do not
    // cross.
    const unsigned int most = static_cast<unsigned int>(kMaxVertices) / (other + 1u) - 1u;
    return static_cast<unsigned short>(std::clamp<unsigned int>(wanted, 1u, most));
}
} // namespace

void PUSphereRender::setNumberOfRings(unsigned short rings)
{
    // Ignored once the template exists, since the buffers and indices were sized for the old
    // counts. The cap uses the segment count of the moment, so the order of the two setters can
    // change the result when large values are asked for.
    if (_vertexTemplate.empty())
        _numberOfRings = sphereDivisions(rings, _numberOfSegments);
}

void PUSphereRender::setNumberOfSegments(unsigned short segments)
{
    if (_vertexTemplate.empty())
        _numberOfSegments = sphereDivisions(segments, _numberOfRings);
}

// Fills the index array for quota spheres but stores the vertices of just one unit sphere, which
// render then transforms for each particle. The index array must already have its full size,
// because it is written in place. Rows run from the top pole, k = 0, to the bottom one; a row's
// first and last vertices share a position but have u 0 and 1, so the texture closes at the seam.
void PUSphereRender::buildTemplate(unsigned int quota)
{
    const unsigned int rings = _numberOfRings, segments = _numberOfSegments;
    const float fa = static_cast<float>(3.141592653589793 / rings);
    const float fb = static_cast<float>(3.141592653589793 * 2.0 / segments);
    unsigned int n = 0;
    std::size_t next = 0;
    // n keeps counting across spheres, which gives each its own vertex range while the template is
    // filled only for j = 0.
    for (unsigned int j = 0; j < quota; ++j)
        for (unsigned int k = 0; k <= rings; ++k)
            for (unsigned int l = 0; l <= segments; ++l, ++n) {
                const float phi = fa * static_cast<float>(k), theta = fb * static_cast<float>(l);
                if (j == 0)
                    _vertexTemplate.push_back(
                        {Vec3(std::sin(phi) * std::sin(theta), std::cos(phi), std::sin(phi) * std::cos(theta)),
                         static_cast<float>(l) / segments, 1.0f - static_cast<float>(k) / rings, Vec4(1, 1, 1, 1)});
                // The last row has no row below to connect to. Each other row adds 6 x (segments +
                // 1) indices, the figure that perIndex in render relies on.
                if (k != rings) {
                    // Joins vertex n to its row and the next: with 3 segments, n = 1 gives 5, 1, 4
                    // and 5, 2, 1. At either end of a row, one of the two triangles joins vertices
                    // that meet at the seam and has no area, so the extra column draws nothing.
                    const std::uint16_t quad[6] = {static_cast<std::uint16_t>(n + segments + 1),
                                                   static_cast<std::uint16_t>(n),
                                                   static_cast<std::uint16_t>(n + segments),
                                                   static_cast<std::uint16_t>(n + segments + 1),
                                                   static_cast<std::uint16_t>(n + 1),
                                                   static_cast<std::uint16_t>(n)};
                    std::copy(quad, quad + 6, _indices.begin() + static_cast<std::ptrdiff_t>(next));
                    next += 6;
                }
            }
}

void PUSphereRender::render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem)
{
    if (!_isVisible || !particleSystem || particleSystem->getAliveParticleCount() <= 0)
        return;
    Vec3 right, up, backward;
    cameraAxes(right, up, backward);
    // At most 65,536 and 6 x 65,536 (the setters bound rings and segments).
    const int perVertex = static_cast<int>((_numberOfRings + 1ll) * (_numberOfSegments + 1ll));
    const int perIndex = static_cast<int>(6ll * _numberOfRings * (_numberOfSegments + 1ll));
    if (!_vertexBuffer && !_indexBuffer) {
        // Vertices are numbered with 16 bits.
        const int quota = static_cast<int>(std::min<unsigned int>(particleSystem->getParticleQuota(),
                                                                  static_cast<unsigned int>(kMaxVertices / perVertex)));
        if (!ensureBuffers(perVertex * quota, perIndex * quota))
            return;
        _vertices.resize(static_cast<std::size_t>(perVertex * quota));
        _indices.resize(static_cast<std::size_t>(perIndex * quota));
        // Comes after the resize because buildTemplate writes through the index array's iterators.
        // From here on the ring and segment counts are fixed.
        buildTemplate(static_cast<unsigned int>(quota));
    }
    if (!_vertexBuffer || !_indexBuffer)
        return;
    const std::vector<PUParticle3D*> live =
        liveParticles(particleSystem, _vertices.size() / static_cast<std::size_t>(perVertex));
    for (std::size_t i = 0; i < live.size(); ++i) {
        const PUParticle3D* p = live[i];
        Mat4 m;
        Mat4::createRotation(p->orientation, &m);
        // The template has radius 1, so half the width makes width the diameter; height and depth
        // are not used. The position is written into the matrix after scaling and is therefore not
        // scaled itself.
        m.scale(p->width * 0.5f);
        m.m[12] = p->position.x;
        m.m[13] = p->position.y;
        m.m[14] = p->position.z;
        Mat4 turn;
        Mat4::createRotation(backward, p->zRotation, &turn);
        for (int k = 0; k < perVertex; ++k) {
            const Vertex& from = _vertexTemplate[static_cast<std::size_t>(k)];
            Vertex& vertex = _vertices[i * static_cast<std::size_t>(perVertex) + static_cast<std::size_t>(k)];
            m.transformPoint(from.position, &vertex.position);
            vertex.u = from.u;
            vertex.v = from.v;
            rotateUV(turn, vertex.u, vertex.v);
            vertex.color = p->color;
        }
    }
    submit(renderer, transform, particleSystem, static_cast<int>(perVertex * live.size()),
           static_cast<int>(perIndex * live.size()));
}

PURender* PUSphereRender::clone()
{
    PUSphereRender* render = create(_texFile);
    PURender::copyAttributesTo(render);
    // Assigned directly, since the setters would cap each count against the clone's default for
    // the other. This pair already fits together, and the clone's template is still empty.
    render->_numberOfRings = _numberOfRings;
    render->_numberOfSegments = _numberOfSegments;
    return render;
}

const PUPropertyTable& PUSphereRender::propertyTable() const
{
    using R = PUSphereRender;
    // One table serves all sphere renders. Its rows use the capped setters, so values that arrive
    // after the first draw have no effect.
    static const PUPropertyTable table(
        baseProperties(), {
                              puRow<R, &R::setNumberOfRings, &R::getNumberOfRings>("sphere_rings"),
                              puRow<R, &R::setNumberOfSegments, &R::getNumberOfSegments>("sphere_segments"),
                          });
    return table;
}

} // namespace ge
