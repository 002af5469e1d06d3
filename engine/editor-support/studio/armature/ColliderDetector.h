#pragma once
// The collision outlines of a bone's sprite display: each contour of the
// display's texture data, transformed into the armature's parent space while
// the display is current.
#include "engine/foundation/Mat4.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vector.h"
#include "engine/foundation/WeakHandle.h"

#include <vector>

namespace ge::studio {

class Bone;
class ContourData;

class ColliderBody : public Ref {
public:
    explicit ColliderBody(ContourData* contourData);
    ~ColliderBody() override;

    virtual const std::vector<Vec2>& getTransformedVertices() const { return _transformedVertices; }
    std::vector<Vec2>& transformedVertices() { return _transformedVertices; }
    ContourData* getContourData() const { return _contourData; }

private:
    std::vector<Vec2> _transformedVertices;
    ContourData* _contourData; // retained
};

class ColliderDetector : public Ref {
public:
    static ColliderDetector* create();
    static ColliderDetector* create(Bone* bone);
    ~ColliderDetector() override = default;

    virtual bool init();
    virtual bool init(Bone* bone);
    virtual void setBone(Bone* bone) { _bone = bone; }
    virtual Bone* getBone() const { return _bone; }

    void addContour(ContourData* contourData);
    void addContours(const Vector<ContourData*>& contours);
    void setActive(bool active) { _active = active; }
    bool getActive() const { return _active; }
    const Vector<ColliderBody*>& getColliderBodyList() const { return _colliderBodies; }
    // Recomputes the outlines under the matrix; nothing while inactive.
    void updateTransform(const Mat4& transform);

protected:
    ColliderDetector() = default;

    Vector<ColliderBody*> _colliderBodies;
    WeakHandle<Bone> _bone;
    bool _active = false;
};

} // namespace ge::studio
