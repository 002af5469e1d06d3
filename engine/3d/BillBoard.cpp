#include "engine/3d/BillBoard.h"

#include "engine/foundation/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/CreateNode.h"
#include "engine/scene/DrawHelpers.h"

namespace ge {

namespace {

template <class Init>
BillBoard* createBillBoard(BillBoard::Mode mode, Init init)
{
    return createNode<BillBoard>([&](BillBoard* b) {
        if (!init(b))
            return false;
        b->setMode(mode);
        return true;
    });
}

} // namespace

BillBoard::BillBoard()
{
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

BillBoard* BillBoard::create(Mode mode)
{
    return createBillBoard(mode, [](BillBoard* b) { return b->init(); });
}

BillBoard* BillBoard::create(const std::string& filename, Mode mode)
{
    return createBillBoard(mode, [&](BillBoard* b) { return b->initWithFile(filename); });
}

BillBoard* BillBoard::create(const std::string& filename, const Rect& rect, Mode mode)
{
    return createBillBoard(mode, [&](BillBoard* b) { return b->initWithFile(filename, rect); });
}

BillBoard* BillBoard::createWithTexture(Texture2D* texture, Mode mode)
{
    return createBillBoard(mode, [&](BillBoard* b) { return b->initWithTexture(texture); });
}

Mat4 BillBoard::facingTransform(const Mat4& modelView) const
{
    const Camera* camera = Camera::getVisitingCamera();
    if (!camera)
        camera = Camera::getDefaultCamera();
    const Mat4 cameraToWorld = camera ? camera->getNodeToWorldTransform() : Mat4();
    const Vec3 anchor(_anchorPointInPoints.x, _anchorPointInPoints.y, 0.0f);
    Mat4 m = modelView;
    m.translate(anchor);
    const Vec3 position(m.m[12], m.m[13], m.m[14]);

    Vec3 dir;
    switch (_mode) {
    case Mode::FACE_CAMERA_POSITION:
        dir = position - Vec3(cameraToWorld.m[12], cameraToWorld.m[13], cameraToWorld.m[14]);
        break;
    case Mode::FACE_VIEW_PLANE: cameraToWorld.transformVector(Vec3(0, 0, -1), &dir); break;
    }
    if (dir.length() < 2e-37f)
        dir.set(cameraToWorld.m[8], cameraToWorld.m[9], cameraToWorld.m[10]);
    dir.normalize();

    Vec3 up;
    cameraToWorld.transformVector(Vec3(0, 1, 0), &up);
    Vec3 x, y;
    Vec3::cross(dir, up, &x);
    x.normalize();
    Vec3::cross(x, dir, &y);
    y.normalize();

    const float sx = Vec3(m.m[0], m.m[1], m.m[2]).length();
    const float sy = Vec3(m.m[4], m.m[5], m.m[6]).length();
    const float sz = Vec3(m.m[8], m.m[9], m.m[10]).length();
    Mat4 b;
    const Vec3 columns[3] = {x * sx, y * sy, dir * -sz};
    for (int c = 0; c < 3; ++c) {
        b.m[c * 4] = columns[c].x;
        b.m[c * 4 + 1] = columns[c].y;
        b.m[c * 4 + 2] = columns[c].z;
    }
    b.m[12] = position.x;
    b.m[13] = position.y;
    b.m[14] = position.z;
    b.translate(-anchor);
    return b;
}

void BillBoard::visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags)
{
    if (!_visible)
        return;
    std::uint32_t flags = processParentFlags(parentTransform, parentFlags);
    // From the parent every time: the stored model view is the turned one.
    _modelViewTransform = facingTransform(parentTransform * getNodeToParentTransform());
    flags |= TransformDirtyFlag | RenderCommand::kRenderAs3DFlag;
    _director->pushMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW, _modelViewTransform);
    draw::visitChildrenAndSelf(this, renderer, _modelViewTransform, flags);
    _director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
}

void BillBoard::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags)
{
    if (!_texture)
        return;
    _trianglesCommand.init(0.0f, _texture, _glProgramState, _blendFunc, _polyInfo.triangles, transform,
                           flags | RenderCommand::kRenderAs3DFlag);
    _trianglesCommand.setTransparent(true);
    _trianglesCommand.set3D(true);
    renderer->addCommand(&_trianglesCommand, this);
}

} // namespace ge
