/*
 * Builds the collision geometry of 2D bodies on top of the Chipmunk library and keeps its area,
 * mass and moment in step with it. A create function allocates a shape and runs its init, which
 * checks the input, makes library shapes on a shared static body, registers them through addShape
 * and ends in initSolid or initEdge. Library shapes hold the current, scaled geometry, and getters
 * read it back from them, while _definition keeps the geometry at scale 1. setScale stores the
 * requested scale, lets the virtual updateScale rebuild from _definition, then derives the figures
 * again. setBody moves the library shapes between a real body and the shared one.
 */
#include "engine/physics2d/PhysicsShape.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/physics2d/PhysicsBody.h"
#include "engine/physics2d/PhysicsHelper.h"
#include "engine/physics2d/PhysicsWorld.h"
#include "engine/scene/CreateNode.h"

namespace ge {

using physics::toCP;
using physics::toVec2;

// Arguments are density, restitution and friction. With density 0, a solid shape made from this
// default has mass 0 and moment 0. The constexpr constructor makes both defaults ready before any
// dynamic initialisation runs.
const PhysicsMaterial DEFAULT_SHAPE_MATERIAL(0.0f, 0.0f, 0.0f);
const PhysicsMaterial DEFAULT_BODY_MATERIAL(0.1f, 0.5f, 0.5f);

namespace {

// Detached shapes hang on this body; it lives for the whole process.
cpBody* sharedStaticBody()
{
    // Created on the first call and reused from then on; a function-local static is initialised
    // once even if threads race for it.
    static cpBody* body = cpBodyNewStatic();
    return body;
}

// Negative groups keep their shapes apart in the library; any other group is
// decided by the world, so the library shape carries no group then.
cpShapeFilter filterForGroup(int group)
{
    // Widening through intptr_t keeps the sign bits, so each negative group becomes its own large
    // non-zero value: -1 turns into all one bits. Chipmunk skips pairs with the same non-zero
    // group. All categories stay open, so the filter rejects nothing else.
    return cpShapeFilterNew(group < 0 ? static_cast<cpGroup>(static_cast<intptr_t>(group)) : CP_NO_GROUP,
                            CP_ALL_CATEGORIES, CP_ALL_CATEGORIES);
}

// True for a count of 0 or less, since the loop never runs; callers that need points must check
// the count themselves.
bool finitePoints(const Vec2* points, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
            return false;
    return true;
}

std::vector<cpVect> toCPPoints(const Vec2* points, int count)
{
    std::vector<cpVect> out(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out[static_cast<std::size_t>(i)] = toCP(points[i]);
    return out;
}

// Copies the vertices in the library's order, which can differ in number and starting corner from
// the points the shape was made with.
std::vector<cpVect> polyVerts(const cpShape* shape)
{
    const int count = cpPolyShapeGetCount(shape);
    std::vector<cpVect> verts(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        verts[static_cast<std::size_t>(i)] = cpPolyShapeGetVert(shape, i);
    return verts;
}

// The area-weighted centre of the outline, not the average of its points. Crowding extra points
// along one side doesn't shift it.
Vec2 centroid(const std::vector<Vec2>& points)
{
    if (points.empty())
        return Vec2::ZERO;
    std::vector<cpVect> verts = toCPPoints(points.data(), static_cast<int>(points.size()));
    return toVec2(cpCentroidForPoly(static_cast<int>(verts.size()), verts.data()));
}

template <class T, class... Args>
T* createShape(Args&&... args)
{
    // The non-throwing new yields null when memory runs out instead of raising an exception. The
    // lambda captures the arguments by reference, so it must run before this call returns.
    return initAndAutorelease(new (std::nothrow) T(),
                              [&](T* shape) { return shape->init(std::forward<Args>(args)...); });
}

} // namespace

PhysicsShape::PhysicsShape()
{
    // Makes sure the shared body exists before any init hangs a library shape on it.
    sharedStaticBody();
}

PhysicsShape::~PhysicsShape()
{
    // Each library shape belongs to this object alone. Freeing one doesn't take it out of a space,
    // so it must have left its space by now.
    for (cpShape* shape : _cpShapes)
        cpShapeFree(shape);
}

void PhysicsShape::addShape(cpShape* shape)
{
    if (!shape)
        return;
    // The back pointer leads from a library shape to this object. It stays valid because the
    // destructor frees the library shapes along with the object.
    cpShapeSetUserData(shape, this);
    cpShapeSetFilter(shape, filterForGroup(_group));
    _cpShapes.push_back(shape);
}

// Call it only after addShape, because the area and moment are measured on the library shape. The
// order inside matters too: mass needs the area, and the moment needs the mass.
bool PhysicsShape::initSolid(const PhysicsMaterial& material)
{
    _area = calculateArea();
    // An infinite density skips the product: an area of 2 times the float maximum would overflow
    // to a real infinity, and later comparisons with PHYSICS_INFINITY would fail.
    _mass = material.density == PHYSICS_INFINITY ? PHYSICS_INFINITY : _area * material.density;
    _moment = calculateDefaultMoment();
    // A degenerate outline (collinear points) has no defined moment; the
    // library would abort when a body took it over.
    if (std::isnan(_moment) || std::isnan(_area) || std::isnan(_mass))
        return false;
    setMaterial(material);
    return true;
}

bool PhysicsShape::initEdge(const PhysicsMaterial& material)
{
    // An edge keeps area 0, so the setDensity call inside setMaterial leaves this mass alone for a
    // finite density and sets the same value for an infinite one.
    _mass = PHYSICS_INFINITY;
    _moment = PHYSICS_INFINITY;
    setMaterial(material);
    return true;
}

bool PhysicsShape::addSegments(const Vec2* points, int count, bool closed, float border)
{
    // Four points make four segments when closed, the last running from point 3 back to point 0
    // through the modulo below, and three when open.
    const int segments = closed ? count : count - 1;
    for (int i = 0; i < segments; ++i) {
        const Vec2& a = points[i];
        const Vec2& b = points[(i + 1) % count];
        cpShape* segment = cpSegmentShapeNew(sharedStaticBody(), toCP(a), toCP(b), border);
        // Segments made before the failure are already in _cpShapes, so the destructor frees them.
        if (!segment)
            return false;
        addShape(segment);
        // Two entries per segment, shared corners included: segment i owns entries 2i and 2i + 1,
        // the layout scaleSegments relies on.
        _definition.push_back(a);
        _definition.push_back(b);
    }
    return true;
}

void PhysicsShape::setMass(float mass)
{
    // Written as a negated test so that NaN, which fails every comparison, is turned away together
    // with negative values.
    if (!(mass >= 0))
        return;
    if (_body) {
        // The body's total includes this shape's share, so the old share is withdrawn before the
        // new one is added. _mass must keep the old value until both calls are done.
        _body->addMass(-_mass);
        _body->addMass(mass);
    }
    _mass = mass;
}

void PhysicsShape::setMoment(float moment)
{
    if (!(moment >= 0))
        return;
    // Same exchange as in setMass: old share out, new share in, and only then the field.
    if (_body) {
        _body->addMoment(-_moment);
        _body->addMoment(moment);
    }
    _moment = moment;
}

void PhysicsShape::setDensity(float density)
{
    if (!(density >= 0))
        return;
    _material.density = density;
    // Infinity is passed on as it is rather than multiplied by the area. A shape without area
    // keeps the mass it has, whatever finite density it gets.
    if (density == PHYSICS_INFINITY)
        setMass(PHYSICS_INFINITY);
    else if (_area > 0)
        setMass(_area * density);
}

// The library aborts on negative values; undefined or infinite ones make
// undefined velocities in the next step.
void PhysicsShape::setRestitution(float restitution)
{
    if (!(restitution >= 0) || !std::isfinite(restitution))
        return;
    _material.restitution = restitution;
    for (cpShape* shape : _cpShapes)
        cpShapeSetElasticity(shape, restitution);
}

void PhysicsShape::setFriction(float friction)
{
    if (!(friction >= 0) || !std::isfinite(friction))
        return;
    _material.friction = friction;
    for (cpShape* shape : _cpShapes)
        cpShapeSetFriction(shape, friction);
}

void PhysicsShape::setMaterial(const PhysicsMaterial& material)
{
    // Each setter checks its own value, so one rejected number leaves the old one in place while
    // the other two still apply.
    setDensity(material.density);
    setRestitution(material.restitution);
    setFriction(material.friction);
}

void PhysicsShape::setSensor(bool sensor)
{
    if (sensor == _sensor)
        return;
    for (cpShape* shape : _cpShapes)
        cpShapeSetSensor(shape, sensor);
    _sensor = sensor;
}

void PhysicsShape::setGroup(int group)
{
    // Every change reaches the library, so a shape that leaves a negative
    // group no longer stays apart from it.
    for (cpShape* shape : _cpShapes)
        cpShapeSetFilter(shape, filterForGroup(group));
    _group = group;
}

bool PhysicsShape::containsPoint(const Vec2& point) const
{
    // The query gives a signed distance, negative inside. A point exactly on the outline gives 0
    // and doesn't count. For a segment the distance is taken from its border, so a point within
    // the thickness is inside.
    for (cpShape* shape : _cpShapes)
        if (cpShapePointQuery(shape, toCP(point), nullptr) < 0)
            return true;
    return false;
}

PhysicsWorld* PhysicsShape::lockedWorld() const
{
    // Library shapes are asked before the body, so a shape that is in a space is found even when
    // _body is null. The first locked world ends the search.
    for (cpShape* shape : _cpShapes)
        if (PhysicsWorld* world = PhysicsWorld::lockedWorldOf(cpShapeGetSpace(shape)))
            return world;
    return _body ? PhysicsWorld::lockedWorldOf(cpBodyGetSpace(_body->getCPBody())) : nullptr;
}

void PhysicsShape::setBody(PhysicsBody* body)
{
    // Only a repeated non-null body returns early. Null always goes on and puts the library shapes
    // back on the shared static body.
    if (body && body == _body)
        return;
    // The old body's removeShape releases this shape, possibly its last owner.
    const KeepAlive keep(this);
    if (_body)
        _body->removeShape(this, true);
    cpBody* target = body ? body->getCPBody() : sharedStaticBody();
    // A library shape needs a body at all times, as its world position comes from it. Chipmunk
    // refuses this change for a shape that is active in a space, so it must have been removed
    // first.
    for (cpShape* shape : _cpShapes)
        cpShapeSetBody(shape, target);
    _body = body;
}

void PhysicsShape::setScale(float scaleX, float scaleY)
{
    // The scale is absolute, not a factor on the current one: calling this twice with 2 gives
    // double size, not four times. A repeat within the tolerance costs nothing.
    if (std::fabs(_scaleX - scaleX) <= 1.1920929e-7f && std::fabs(_scaleY - scaleY) <= 1.1920929e-7f)
        return;
    // A collapsed or undefined scale leaves no shape to collide with: the
    // shape keeps the last usable one.
    if (scaleX == 0 || scaleY == 0 || !std::isfinite(scaleX) || !std::isfinite(scaleY))
        return;
    // A library circle has a single radius and can't become an ellipse, so an uneven scale is
    // ignored as a whole.
    if (_type == Type::CIRCLE && scaleX != scaleY)
        return;
    // The overrides of updateScale read these two fields; the base version then copies them into
    // _scaleX and _scaleY.
    _newScaleX = scaleX;
    _newScaleY = scaleY;
    updateScale();
    _area = calculateArea();
    _mass = _area * _material.density;
    _moment = calculateDefaultMoment();
}

void PhysicsShape::updateScale()
{
    // Overrides call this last, once the library geometry matches the new scale.
    _scaleX = _newScaleX;
    _scaleY = _newScaleY;
}

void PhysicsShape::scaleSegments(float scaleX, float scaleY)
{
    // The second condition stops the loop if _definition has fewer pairs than there are segments.
    for (std::size_t i = 0; i < _cpShapes.size() && 2 * i + 1 < _definition.size(); ++i) {
        const cpVect a = toCP(_definition[2 * i]);
        const cpVect b = toCP(_definition[2 * i + 1]);
        // Converting to the library's number type first makes the products use its precision. Only
        // the endpoints scale; the border keeps its width.
        const cpFloat sx = scaleX, sy = scaleY;
        cpSegmentShapeSetEndpoints(_cpShapes[i], cpv(a.x * sx, a.y * sy), cpv(b.x * sx, b.y * sy));
        // Refreshes the world-space endpoints and bounding box, which would otherwise still
        // describe the old size.
        cpShapeCacheBB(_cpShapes[i]);
    }
}

// Neighbouring segments share a point, so the starts alone list a closed outline in full. An open
// one also needs the final end: three segments give three starts and a fourth point.
std::vector<Vec2> PhysicsShape::segmentStarts(bool withLastEnd) const
{
    std::vector<Vec2> points;
    points.reserve(_cpShapes.size() + 1);
    for (cpShape* shape : _cpShapes)
        points.push_back(toVec2(cpSegmentShapeGetA(shape)));
    if (withLastEnd && !_cpShapes.empty())
        points.push_back(toVec2(cpSegmentShapeGetB(_cpShapes.back())));
    return points;
}

void PhysicsShape::recenterPoints(Vec2* points, int count, const Vec2& center)
{
    if (!points || count <= 0)
        return;
    // Taken before the loop, because the loop overwrites the points it is computed from. For the
    // square (0,0), (2,0), (2,2), (0,2) it is (1,1); with a center of (5,5) the first point
    // becomes (4,4).
    const Vec2 c = getPolygonCenter(points, count);
    for (int i = 0; i < count; ++i) {
        points[i] -= c;
        if (center != Vec2::ZERO)
            points[i] += center;
    }
}

Vec2 PhysicsShape::getPolygonCenter(const Vec2* points, int count)
{
    if (!points || count <= 0)
        return Vec2::ZERO;
    return centroid(std::vector<Vec2>(points, points + count));
}

// --- circle

PhysicsShapeCircle* PhysicsShapeCircle::create(float radius, const PhysicsMaterial& material, const Vec2& offset)
{
    return createShape<PhysicsShapeCircle>(radius, material, offset);
}

bool PhysicsShapeCircle::init(float radius, const PhysicsMaterial& material, const Vec2& offset)
{
    _type = Type::CIRCLE;
    if (!std::isfinite(radius) || !finitePoints(&offset, 1))
        return false;
    cpShape* shape = cpCircleShapeNew(sharedStaticBody(), radius, toCP(offset));
    if (!shape)
        return false;
    // Must come before initSolid, which reads radius and offset back from the first library shape.
    addShape(shape);
    _definition = {offset};
    _definitionRadius = radius;
    return initSolid(material);
}

float PhysicsShapeCircle::calculateArea(float radius)
{
    // An inner radius of 0 means a full disc rather than a ring: radius 2 gives about 12.57.
    return static_cast<float>(cpAreaForCircle(0, radius));
}

float PhysicsShapeCircle::calculateMoment(float mass, float radius, const Vec2& offset)
{
    // The infinite case returns the exact marker instead of a product that could overflow.
    // Otherwise the offset adds to the moment: mass 2, radius 3 and offset (4,0) give 2 * (4.5 +
    // 16) = 41.
    return mass == PHYSICS_INFINITY ? PHYSICS_INFINITY
                                    : static_cast<float>(cpMomentForCircle(mass, 0, radius, toCP(offset)));
}

float PhysicsShapeCircle::calculateArea()
{
    return calculateArea(getRadius());
}

float PhysicsShapeCircle::calculateDefaultMoment()
{
    // Uses the stored mass, so _mass must be up to date before the call.
    return calculateMoment(_mass, getRadius(), getOffset());
}

float PhysicsShapeCircle::getRadius() const
{
    return static_cast<float>(cpCircleShapeGetRadius(_cpShapes.front()));
}

Vec2 PhysicsShapeCircle::getOffset()
{
    return toVec2(cpCircleShapeGetOffset(_cpShapes.front()));
}

void PhysicsShapeCircle::updateScale()
{
    // A radius can't be negative, so the sign is dropped, for the offset as well: scale -2 turns
    // radius 3 and offset (1,0) into 6 and (2,0). The X scale is enough because setScale lets only
    // equal ones through.
    const double factor = std::fabs(static_cast<double>(_newScaleX));
    cpShape* shape = _cpShapes.front();
    cpCircleShapeSetOffset(shape, cpvmult(toCP(_definition.front()), factor));
    cpCircleShapeSetRadius(shape, _definitionRadius * factor);
    cpShapeCacheBB(shape);
    PhysicsShape::updateScale();
}

// --- polygon and box

PhysicsShapePolygon* PhysicsShapePolygon::create(const Vec2* points, int count, const PhysicsMaterial& material,
                                                 const Vec2& offset, float radius)
{
    return createShape<PhysicsShapePolygon>(points, count, material, offset, radius);
}

bool PhysicsShapePolygon::init(const Vec2* points, int count, const PhysicsMaterial& material, const Vec2& offset,
                               float radius)
{
    _type = Type::POLYGON;
    // Fewer than three points make no area: the library would read past the
    // list and the moment would be undefined.
    if (!points || count < 3 || !finitePoints(points, count) || !finitePoints(&offset, 1) || !std::isfinite(radius))
        return false;
    // The library keeps the convex hull of these points, so inner points vanish: a square with a
    // fifth point in its middle ends up with four vertices.
    std::vector<cpVect> verts = toCPPoints(points, count);
    cpShape* shape =
        cpPolyShapeNew(sharedStaticBody(), count, verts.data(), cpTransformTranslate(toCP(offset)), radius);
    if (!shape)
        return false;
    addShape(shape);
    // Read back from the hull, so the definition already includes the offset and is convex.
    // Scaling therefore moves the offset too.
    for (const cpVect& v : polyVerts(shape))
        _definition.push_back(toVec2(v));
    // Collinear or repeated points leave a hull without area.
    return cpPolyShapeGetCount(shape) >= 3 && initSolid(material);
}

float PhysicsShapePolygon::calculateArea(const Vec2* points, int count)
{
    if (!points || count <= 0)
        return 0.0f;
    std::vector<cpVect> verts = toCPPoints(points, count);
    // The result is signed: points listed clockwise give a negative area, so a 2 by 3 rectangle
    // yields 6 or -6.
    return static_cast<float>(cpAreaForPoly(count, verts.data(), 0));
}

float PhysicsShapePolygon::calculateMoment(float mass, const Vec2* points, int count, const Vec2& offset, float radius)
{
    if (mass == PHYSICS_INFINITY)
        return PHYSICS_INFINITY;
    if (!points || count <= 0)
        return 0.0f;
    std::vector<cpVect> verts = toCPPoints(points, count);
    // The offset shifts the points before the moment about the origin is taken, so the farther out
    // the outline sits, the larger the result.
    return static_cast<float>(cpMomentForPoly(mass, count, verts.data(), toCP(offset), radius));
}

float PhysicsShapePolygon::calculateArea()
{
    cpShape* shape = _cpShapes.front();
    std::vector<cpVect> verts = polyVerts(shape);
    // The rounding radius adds a rim: a 2 by 2 square with radius 1 has 4 + 8 + 3.14, about 15.14.
    return static_cast<float>(cpAreaForPoly(static_cast<int>(verts.size()), verts.data(), cpPolyShapeGetRadius(shape)));
}

float PhysicsShapePolygon::calculateDefaultMoment()
{
    if (_mass == PHYSICS_INFINITY)
        return PHYSICS_INFINITY;
    cpShape* shape = _cpShapes.front();
    std::vector<cpVect> verts = polyVerts(shape);
    // The offset passed is zero because the vertices already contain it; passing it again would
    // count it twice.
    return static_cast<float>(
        cpMomentForPoly(_mass, static_cast<int>(verts.size()), verts.data(), cpvzero, cpPolyShapeGetRadius(shape)));
}

Vec2 PhysicsShapePolygon::getPoint(int i) const
{
    const cpShape* shape = _cpShapes.front();
    // An index out of range gives the zero vector, which can also be a real vertex, so check
    // against getPointsCount() to tell them apart.
    if (i < 0 || i >= cpPolyShapeGetCount(shape))
        return Vec2::ZERO;
    return toVec2(cpPolyShapeGetVert(shape, i));
}

void PhysicsShapePolygon::getPoints(Vec2* outPoints) const
{
    const cpShape* shape = _cpShapes.front();
    const int count = cpPolyShapeGetCount(shape);
    // The caller's array must have room for getPointsCount() entries. That is the hull's count,
    // which may be lower than the number of points given to init.
    for (int i = 0; i < count; ++i)
        outPoints[i] = toVec2(cpPolyShapeGetVert(shape, i));
}

int PhysicsShapePolygon::getPointsCount() const
{
    return cpPolyShapeGetCount(_cpShapes.front());
}

Vec2 PhysicsShapePolygon::getCenter()
{
    std::vector<cpVect> verts = polyVerts(_cpShapes.front());
    return toVec2(cpCentroidForPoly(static_cast<int>(verts.size()), verts.data()));
}

void PhysicsShapePolygon::updateScale()
{
    const double scaleX = _newScaleX;
    const double scaleY = _newScaleY;
    cpShape* shape = _cpShapes.front();
    std::vector<cpVect> verts = toCPPoints(_definition.data(), static_cast<int>(_definition.size()));
    for (cpVect& v : verts)
        v = cpv(v.x * scaleX, v.y * scaleY);
    // A mirror turns the winding round; reversing keeps it valid.
    if (scaleX * scaleY < 0 && verts.size() >= 2)
        std::reverse(verts.begin(), verts.end());
    // The raw setter computes no hull and trusts the vertices to be convex and counter-clockwise,
    // hence the reversal above.
    cpPolyShapeSetVertsRaw(shape, static_cast<int>(verts.size()), verts.data());
    cpShapeCacheBB(shape);
    PhysicsShape::updateScale();
}

PhysicsShapeBox* PhysicsShapeBox::create(const Size& size, const PhysicsMaterial& material, const Vec2& offset,
                                         float radius)
{
    return createShape<PhysicsShapeBox>(size, material, offset, radius);
}

bool PhysicsShapeBox::init(const Size& size, const PhysicsMaterial& material, const Vec2& offset, float radius)
{
    const float w = size.width / 2;
    const float h = size.height / 2;
    // Half extents around the origin: a 4 by 2 size gives corners at ±2 and ±1. The clockwise
    // order is fine, since the polygon init passes them through the hull.
    const Vec2 verts[4] = {Vec2(-w, -h), Vec2(-w, h), Vec2(w, h), Vec2(w, -h)};
    if (!PhysicsShapePolygon::init(verts, 4, material, offset, radius))
        return false;
    // Set after the polygon init, which would overwrite it with POLYGON.
    _type = Type::BOX;
    return true;
}

Size PhysicsShapeBox::getSize() const
{
    // The extents, whatever corner the library's hull starts from.
    std::vector<cpVect> verts = polyVerts(_cpShapes.front());
    if (verts.empty())
        return Size();
    // Starts as a box of no size on the first vertex and grows over the rest. Being a difference
    // of extremes, the size follows the current scale but not the offset, and it leaves out the
    // rounding radius.
    cpBB box = cpBBNewForExtents(verts[0], 0, 0);
    for (const cpVect& v : verts)
        box = cpBBExpand(box, v);
    return Size(static_cast<float>(box.r - box.l), static_cast<float>(box.t - box.b));
}

// --- edges

PhysicsShapeEdgeSegment* PhysicsShapeEdgeSegment::create(const Vec2& a, const Vec2& b, const PhysicsMaterial& material,
                                                         float border)
{
    return createShape<PhysicsShapeEdgeSegment>(a, b, material, border);
}

bool PhysicsShapeEdgeSegment::init(const Vec2& a, const Vec2& b, const PhysicsMaterial& material, float border)
{
    _type = Type::EDGESEGMENT;
    const Vec2 points[2] = {a, b};
    // Two points in open mode make exactly one segment, the one getPointA and getPointB read.
    if (!finitePoints(points, 2) || !addSegments(points, 2, false, border))
        return false;
    return initEdge(material);
}

Vec2 PhysicsShapeEdgeSegment::getPointA() const
{
    return toVec2(cpSegmentShapeGetA(_cpShapes.front()));
}

Vec2 PhysicsShapeEdgeSegment::getPointB() const
{
    return toVec2(cpSegmentShapeGetB(_cpShapes.front()));
}

Vec2 PhysicsShapeEdgeSegment::getCenter()
{
    return (getPointA() + getPointB()) / 2;
}

void PhysicsShapeEdgeSegment::updateScale()
{
    scaleSegments(_newScaleX, _newScaleY);
    PhysicsShape::updateScale();
}

PhysicsShapeEdgePolygon* PhysicsShapeEdgePolygon::create(const Vec2* points, int count, const PhysicsMaterial& material,
                                                         float border)
{
    return createShape<PhysicsShapeEdgePolygon>(points, count, material, border);
}

bool PhysicsShapeEdgePolygon::init(const Vec2* points, int count, const PhysicsMaterial& material, float border)
{
    _type = Type::EDGEPOLYGON;
    if (!points || count < 2 || !finitePoints(points, count) || !addSegments(points, count, true, border))
        return false;
    return initEdge(material);
}

Vec2 PhysicsShapeEdgePolygon::getCenter()
{
    // The outline is closed, so the segment starts are all its corners and the last end would only
    // repeat the first.
    return centroid(segmentStarts(false));
}

void PhysicsShapeEdgePolygon::getPoints(Vec2* outPoints) const
{
    std::vector<Vec2> points = segmentStarts(false);
    std::copy(points.begin(), points.end(), outPoints);
}

int PhysicsShapeEdgePolygon::getPointsCount() const
{
    // A closed outline has as many corners as segments.
    return static_cast<int>(_cpShapes.size());
}

void PhysicsShapeEdgePolygon::updateScale()
{
    scaleSegments(_newScaleX, _newScaleY);
    PhysicsShape::updateScale();
}

PhysicsShapeEdgeBox* PhysicsShapeEdgeBox::create(const Size& size, const PhysicsMaterial& material, float border,
                                                 const Vec2& offset)
{
    return createShape<PhysicsShapeEdgeBox>(size, material, border, offset);
}

bool PhysicsShapeEdgeBox::init(const Size& size, const PhysicsMaterial& material, float border, const Vec2& offset)
{
    const float w = size.width / 2;
    const float h = size.height / 2;
    // The offset goes straight into the corners, so it lands in _definition and scales with the
    // box: offset (3,0) at scale 2 puts the centre at (6,0).
    const Vec2 corners[4] = {Vec2(offset.x - w, offset.y - h), Vec2(offset.x + w, offset.y - h),
                             Vec2(offset.x + w, offset.y + h), Vec2(offset.x - w, offset.y + h)};
    if (!PhysicsShapeEdgePolygon::init(corners, 4, material, border))
        return false;
    // As with the solid box, the parent's init has just written its own type, so this must follow
    // it.
    _type = Type::EDGEBOX;
    return true;
}

PhysicsShapeEdgeChain* PhysicsShapeEdgeChain::create(const Vec2* points, int count, const PhysicsMaterial& material,
                                                     float border)
{
    return createShape<PhysicsShapeEdgeChain>(points, count, material, border);
}

bool PhysicsShapeEdgeChain::init(const Vec2* points, int count, const PhysicsMaterial& material, float border)
{
    _type = Type::EDGECHAIN;
    // Open mode leaves the last point unconnected to the first; otherwise the checks match the
    // edge polygon's.
    if (!points || count < 2 || !finitePoints(points, count) || !addSegments(points, count, false, border))
        return false;
    return initEdge(material);
}

Vec2 PhysicsShapeEdgeChain::getCenter()
{
    return centroid(segmentStarts(true));
}

void PhysicsShapeEdgeChain::getPoints(Vec2* outPoints) const
{
    // Needs room for one entry more than there are segments, the number getPointsCount() returns.
    std::vector<Vec2> points = segmentStarts(true);
    std::copy(points.begin(), points.end(), outPoints);
}

int PhysicsShapeEdgeChain::getPointsCount() const
{
    // The empty case is separate, because adding 1 to no segments would report a point that
    // doesn't exist.
    return _cpShapes.empty() ? 0 : static_cast<int>(_cpShapes.size()) + 1;
}

void PhysicsShapeEdgeChain::updateScale()
{
    scaleSegments(_newScaleX, _newScaleY);
    PhysicsShape::updateScale();
}

} // namespace ge
