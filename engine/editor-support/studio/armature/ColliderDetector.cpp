/*
 * Keeps one body for each contour added and maps the contour's vertices through a matrix into the
 * body's own list. A body retains its contour, and the detector's list owns the bodies. A detector
 * starts inactive, so updateTransform does nothing until setActive(true) is called.
 */
#include "engine/editor-support/studio/armature/ColliderDetector.h"

#include "engine/editor-support/studio/armature/data/ArmatureDatas.h"
#include "engine/foundation/AffineTransform.h"

#include <new>

namespace ge::studio {

ColliderBody::ColliderBody(ContourData* contourData) : _contourData(contourData)
{
    if (_contourData)
        _contourData->retain();
}

ColliderBody::~ColliderBody()
{
    if (_contourData)
        _contourData->release();
}

ColliderDetector* ColliderDetector::create()
{
    return create(nullptr);
}

ColliderDetector* ColliderDetector::create(Bone* bone)
{
    auto* detector = new (std::nothrow) ColliderDetector();
    if (!detector)
        return nullptr;
    detector->init(bone);
    detector->autorelease();
    return detector;
}

bool ColliderDetector::init()
{
    _colliderBodies.clear();
    return true;
}

bool ColliderDetector::init(Bone* bone)
{
    init();
    setBone(bone);
    return true;
}

void ColliderDetector::addContour(ContourData* contourData)
{
    if (!contourData)
        return;
    auto* body = new (std::nothrow) ColliderBody(contourData);
    if (!body)
        return;
    _colliderBodies.pushBack(body);
    // The list took its own reference in pushBack, so the one from new is given up here and body
    // stays valid below.
    body->release();
    body->transformedVertices().assign(contourData->vertices.size(), Vec2::ZERO);
}

void ColliderDetector::addContours(const Vector<ContourData*>& contours)
{
    for (ContourData* contour : contours)
        addContour(contour);
}

void ColliderDetector::updateTransform(const Mat4& transform)
{
    if (!_active)
        return;
    for (ColliderBody* body : _colliderBodies) {
        const std::vector<Vec2>& vertices = body->getContourData()->vertices;
        std::vector<Vec2>& out = body->transformedVertices();
        // The size follows the contour at each update, which keeps the indexed writes below in
        // range.
        out.resize(vertices.size());
        for (std::size_t i = 0; i < vertices.size(); ++i)
            out[i] = PointApplyTransform(vertices[i], transform);
    }
}

} // namespace ge::studio
