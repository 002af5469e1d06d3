#pragma once
// A collider that keeps particles out of an axis-aligned box around the
// affector, or inside it (inner collision).
#include "engine/3d/AABB.h"
#include "engine/particle3d/PUBaseCollider.h"

namespace ge {

class PUBoxCollider : public PUBaseCollider {
public:
    static constexpr float DEFAULT_WIDTH = 100.0f;
    static constexpr float DEFAULT_HEIGHT = 100.0f;
    static constexpr float DEFAULT_DEPTH = 100.0f;

    static PUBoxCollider* create();
    PUAffector* clone() override;

    void setWidth(float width) { _width = width; }
    float getWidth() const { return _width; }
    void setHeight(float height) { _height = height; }
    float getHeight() const { return _height; }
    void setDepth(float depth) { _depth = depth; }
    float getDepth() const { return _depth; }
    void setInnerCollision(bool inner) { _innerCollision = inner; }
    bool isInnerCollision() const { return _innerCollision; }
    // The box of the current frame, scaled and around the derived position.
    const AABB& getBox() const { return _box; }

    void preUpdateAffector(float deltaTime) override;
    void affectParticle(PUParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PUAffector* affector) override;
    const PUPropertyTable& propertyTable() const override;

protected:
    PUBoxCollider() = default;
    void calculateDirectionAfterCollision(PUParticle3D* particle) const;
    // Whether a particle, as a point or as its own box, sits inside (or
    // touches) the collider's box.
    bool touches(const PUParticle3D* particle, const Vec3& position) const;
    // The face nearest p: 0 and 1 are x min and x max, then y, then z.
    int nearestFace(const Vec3& p) const;
    // The component of v on the face's axis.
    static float& axisOf(Vec3& v, int face);

    float _width = DEFAULT_WIDTH;
    float _height = DEFAULT_HEIGHT;
    float _depth = DEFAULT_DEPTH;
    bool _innerCollision = false;
    AABB _box;
    Vec3 _predictedPosition;
};

} // namespace ge
