#pragma once
// A bone's displays: a list of entries (display data, the node that shows
// it, an optional collider detector), one of them current. The manager does
// not put display nodes in the node tree: the armature draws them itself.
#include "engine/foundation/Geometry.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vector.h"

#include <string>

namespace ge {
class Node;
}

namespace ge::studio {

class Bone;
class BoneData;
class ColliderDetector;
class DisplayData;

class DecorativeDisplay : public Ref {
public:
    static DecorativeDisplay* create();
    DecorativeDisplay() = default;
    ~DecorativeDisplay() override;

    virtual bool init() { return true; }
    virtual void setDisplay(Node* display);
    virtual Node* getDisplay() const { return _display; }
    virtual void setDisplayData(DisplayData* data);
    virtual DisplayData* getDisplayData() const { return _displayData; }
    virtual void setColliderDetector(ColliderDetector* detector);
    virtual ColliderDetector* getColliderDetector() const { return _colliderDetector; }

private:
    Node* _display = nullptr; // retained
    DisplayData* _displayData = nullptr; // retained
    ColliderDetector* _colliderDetector = nullptr; // retained
};

class DisplayManager : public Ref {
public:
    // The display type of a manager that shows nothing.
    static constexpr int kNoDisplay = 3;

    static DisplayManager* create(Bone* bone);
    DisplayManager() = default;
    ~DisplayManager() override;

    virtual bool init(Bone* bone);
    virtual void buildDisplayList(BoneData* boneData);
    // A display that holds the bone is refused with a line; what was shown
    // stays.
    virtual void setCurrentDisplay(DecorativeDisplay* display);
    virtual DecorativeDisplay* getCurrentDisplay() const { return _currentDisplay; }
    // Null outside the list.
    virtual DecorativeDisplay* getDisplayAt(int index) const;
    virtual void setVisible(bool visible);
    virtual bool isVisible() const { return _visible; }
    virtual bool containPoint(const Vec2& point) const;
    virtual bool containPoint(float x, float y) const { return containPoint(Vec2(x, y)); }
    virtual void setForceChangeDisplay(bool force) { _forceChangeDisplay = force; }
    virtual bool isForceChangeDisplay() const { return _forceChangeDisplay; }

    // An index past the end appends one entry.
    void addDisplay(DisplayData* displayData, int index);
    void addDisplay(Node* display, int index);
    // Ignored outside the list.
    void removeDisplay(int index);
    // An index past the end hides, as -1 does. A refused display leaves the
    // index as it was.
    void changeDisplayWithIndex(int index, bool force);
    void changeDisplayWithName(const std::string& name, bool force);

    Node* getDisplayRenderNode() const { return _displayNode; }
    int getDisplayRenderNodeType() const { return _displayType; }
    int getCurrentDisplayIndex() const { return _displayIndex; }
    const Vector<DecorativeDisplay*>& getDecorativeDisplayList() const { return _decorativeDisplays; }

    Size getContentSize() const;
    Rect getBoundingBox() const;
    Vec2 getAnchorPoint() const;
    Vec2 getAnchorPointInPoints() const;

private:
    DecorativeDisplay* entryForIndex(int index);
    void showAddedAt(int index);
    // setCurrentDisplay once the display is known not to hold the bone.
    void showDisplay(DecorativeDisplay* display);

    Vector<DecorativeDisplay*> _decorativeDisplays;
    Node* _displayNode = nullptr; // retained while current
    int _displayType = kNoDisplay;
    DecorativeDisplay* _currentDisplay = nullptr;
    int _displayIndex = -1;
    bool _forceChangeDisplay = false;
    bool _visible = true;
    Bone* _bone = nullptr;
};

// Stateless operations that make display nodes from display data and keep
// them following their bone every frame.
class DisplayBuilder {
public:
    // A private copy of the data, and its node.
    static void installDisplay(Bone* bone, DecorativeDisplay* display, DisplayData* data);
    static void buildDisplay(Bone* bone, DecorativeDisplay* display);
    static void buildSpriteDisplay(Bone* bone, DecorativeDisplay* display);
    static void buildParticleDisplay(Bone* bone, DecorativeDisplay* display);
    static void prepareSkin(Bone* bone, DecorativeDisplay* display, const std::string& displayName, Node* skin);
    static void refreshDisplay(Bone* bone, float dt, bool dirty);
    static void refreshParticleDisplay(Bone* bone, Node* node, float dt);
};

} // namespace ge::studio
