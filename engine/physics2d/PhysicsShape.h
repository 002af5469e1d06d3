#pragma once
// The geometry of a 2D physics body: each shape owns one or more library
// shapes and carries its material, its mass share and the masks the world
// uses to decide collisions and contact events.
#include <vector>

#include "engine/foundation/Geometry.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec2.h"

struct cpShape;

namespace ge {

class PhysicsBody;
class PhysicsWorld;

// The float maximum: every infinite mass, moment or density is exactly this.
constexpr float PHYSICS_INFINITY = 3.4028235e38f;

struct PhysicsMaterial {
    float density = 0.0f;
    float restitution = 0.0f;
    float friction = 0.0f;

    constexpr PhysicsMaterial() = default;
    constexpr PhysicsMaterial(float d, float r, float f) : density(d), restitution(r), friction(f) {}
};

extern const PhysicsMaterial DEFAULT_SHAPE_MATERIAL;
extern const PhysicsMaterial DEFAULT_BODY_MATERIAL;

class PhysicsShape : public Ref {
public:
    enum class Type {
        UNKNOWN = 0,
        CIRCLE = 1,
        BOX = 2,
        POLYGON = 3,
        EDGESEGMENT = 4,
        EDGEBOX = 5,
        EDGEPOLYGON = 6,
        EDGECHAIN = 7,
    };

    ~PhysicsShape() override = 0;

    PhysicsBody* getBody() const { return _body; }
    Type getType() const { return _type; }
    float getArea() const { return _area; }
    float getMass() const { return _mass; }
    void setMass(float mass);
    float getMoment() const { return _moment; }
    void setMoment(float moment);
    virtual float calculateDefaultMoment() { return 0.0f; }
    float getDensity() const { return _material.density; }
    void setDensity(float density);
    float getRestitution() const { return _material.restitution; }
    void setRestitution(float restitution);
    float getFriction() const { return _material.friction; }
    void setFriction(float friction);
    const PhysicsMaterial& getMaterial() const { return _material; }
    void setMaterial(const PhysicsMaterial& material);
    bool isSensor() const { return _sensor; }
    void setSensor(bool sensor);

    virtual Vec2 getOffset() { return Vec2::ZERO; }
    virtual Vec2 getCenter() { return getOffset(); }
    bool containsPoint(const Vec2& point) const;

    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }
    void setCategoryBitmask(int bitmask) { _categoryBitmask = bitmask; }
    int getCategoryBitmask() const { return _categoryBitmask; }
    void setCollisionBitmask(int bitmask) { _collisionBitmask = bitmask; }
    int getCollisionBitmask() const { return _collisionBitmask; }
    void setContactTestBitmask(int bitmask) { _contactTestBitmask = bitmask; }
    int getContactTestBitmask() const { return _contactTestBitmask; }
    void setGroup(int group);
    int getGroup() const { return _group; }

    // For the body: moves the library shapes onto the body's library body.
    void setBody(PhysicsBody* body);
    // The world whose locked space holds this shape or its body, else null.
    PhysicsWorld* lockedWorld() const;
    virtual void setScale(float scaleX, float scaleY);
    const std::vector<cpShape*>& getCPShapes() const { return _cpShapes; }

    static void recenterPoints(Vec2* points, int count, const Vec2& center = Vec2::ZERO);
    static Vec2 getPolygonCenter(const Vec2* points, int count);

protected:
    PhysicsShape();

    virtual float calculateArea() { return 0.0f; }
    virtual void updateScale();
    // Takes the library shape over (a null one is ignored).
    void addShape(cpShape* shape);
    // The tail every solid kind's init shares.
    bool initSolid(const PhysicsMaterial& material);
    // The tail every edge kind's init shares.
    bool initEdge(const PhysicsMaterial& material);
    // Builds one segment per pair of consecutive points; false when one fails.
    bool addSegments(const Vec2* points, int count, bool closed, float border);
    // Places every library segment at its defined endpoints times the scale.
    void scaleSegments(float scaleX, float scaleY);
    // First endpoints of the segments, and the last second one when asked.
    std::vector<Vec2> segmentStarts(bool withLastEnd) const;

    PhysicsBody* _body = nullptr;
    std::vector<cpShape*> _cpShapes;
    Type _type = Type::UNKNOWN;
    float _area = 0.0f;
    float _mass = 0.0f;
    float _moment = 0.0f;
    bool _sensor = false;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    float _newScaleX = 1.0f;
    float _newScaleY = 1.0f;
    // The points of the geometry as made, at scale 1 (segment endpoints in
    // pairs, polygon vertices, a circle's offset): each scale is applied to
    // them rather than to the last scaled geometry, whose ratios a tiny scale
    // would turn into infinities.
    std::vector<Vec2> _definition;
    PhysicsMaterial _material;
    int _tag = 0;
    int _categoryBitmask = -1;
    int _collisionBitmask = -1;
    int _contactTestBitmask = 0;
    int _group = 0;

    friend class PhysicsBody;
};

class PhysicsShapeCircle : public PhysicsShape {
public:
    static PhysicsShapeCircle* create(float radius, const PhysicsMaterial& material = DEFAULT_SHAPE_MATERIAL,
                                      const Vec2& offset = Vec2::ZERO);
    static float calculateArea(float radius);
    static float calculateMoment(float mass, float radius, const Vec2& offset = Vec2::ZERO);

    float calculateDefaultMoment() override;
    float getRadius() const;
    Vec2 getOffset() override;

public:
    bool init(float radius, const PhysicsMaterial& material, const Vec2& offset);

protected:
    float calculateArea() override;
    void updateScale() override;

    double _definitionRadius = 0;
};

class PhysicsShapePolygon : public PhysicsShape {
public:
    static PhysicsShapePolygon* create(const Vec2* points, int count,
                                       const PhysicsMaterial& material = DEFAULT_SHAPE_MATERIAL,
                                       const Vec2& offset = Vec2::ZERO, float radius = 0.0f);
    static float calculateArea(const Vec2* points, int count);
    static float calculateMoment(float mass, const Vec2* points, int count, const Vec2& offset = Vec2::ZERO,
                                 float radius = 0.0f);

    float calculateDefaultMoment() override;
    Vec2 getPoint(int i) const;
    void getPoints(Vec2* outPoints) const;
    int getPointsCount() const;
    Vec2 getCenter() override;

public:
    bool init(const Vec2* points, int count, const PhysicsMaterial& material, const Vec2& offset, float radius);

protected:
    float calculateArea() override;
    void updateScale() override;
};

class PhysicsShapeBox : public PhysicsShapePolygon {
public:
    static PhysicsShapeBox* create(const Size& size, const PhysicsMaterial& material = DEFAULT_SHAPE_MATERIAL,
                                   const Vec2& offset = Vec2::ZERO, float radius = 0.0f);
    Size getSize() const;
    Vec2 getOffset() override { return getCenter(); }

public:
    bool init(const Size& size, const PhysicsMaterial& material, const Vec2& offset, float radius);
};

class PhysicsShapeEdgeSegment : public PhysicsShape {
public:
    static PhysicsShapeEdgeSegment*
    create(const Vec2& a, const Vec2& b, const PhysicsMaterial& material = DEFAULT_SHAPE_MATERIAL, float border = 1.0f);
    Vec2 getPointA() const;
    Vec2 getPointB() const;
    Vec2 getCenter() override;

public:
    bool init(const Vec2& a, const Vec2& b, const PhysicsMaterial& material, float border);

protected:
    void updateScale() override;
};

class PhysicsShapeEdgePolygon : public PhysicsShape {
public:
    static PhysicsShapeEdgePolygon* create(const Vec2* points, int count,
                                           const PhysicsMaterial& material = DEFAULT_SHAPE_MATERIAL,
                                           float border = 1.0f);
    Vec2 getCenter() override;
    void getPoints(Vec2* outPoints) const;
    int getPointsCount() const;

public:
    bool init(const Vec2* points, int count, const PhysicsMaterial& material, float border);

protected:
    void updateScale() override;
};

class PhysicsShapeEdgeBox : public PhysicsShapeEdgePolygon {
public:
    static PhysicsShapeEdgeBox* create(const Size& size, const PhysicsMaterial& material = DEFAULT_SHAPE_MATERIAL,
                                       float border = 0.0f, const Vec2& offset = Vec2::ZERO);
    Vec2 getOffset() override { return getCenter(); }

public:
    bool init(const Size& size, const PhysicsMaterial& material, float border, const Vec2& offset);
};

class PhysicsShapeEdgeChain : public PhysicsShape {
public:
    static PhysicsShapeEdgeChain* create(const Vec2* points, int count,
                                         const PhysicsMaterial& material = DEFAULT_SHAPE_MATERIAL, float border = 1.0f);
    Vec2 getCenter() override;
    void getPoints(Vec2* outPoints) const;
    int getPointsCount() const;

public:
    bool init(const Vec2* points, int count, const PhysicsMaterial& material, float border);

protected:
    void updateScale() override;
};

} // namespace ge
