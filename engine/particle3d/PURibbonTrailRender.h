/*
 * Splits the work between the renderer, which owns the trail and a stock of records, and the
 * records, each pairing a node with that trail. The renderer also listens to the system, so that
 * an expiring particle's ribbon can be cleared. The setters just store values; these reach the
 * trail in prepare, or on a rescale for length and width.
 */
#pragma once
// Draws every particle as a ribbon trailing behind it: one ribbon-trail chain
// per particle slot, each tied to a node that follows its particle.
#include <memory>
#include <string>
#include <vector>

#include "engine/particle3d/PUParticle3D.h"
#include "engine/particle3d/PURender.h"
#include "engine/particle3d/PURibbonTrail.h"

namespace ge {

class Node;

// Hangs on a particle as its visualData. Owns neither pointer: the node belongs to the renderer's
// child node, the trail to the renderer.
class PURibbonTrailVisualData : public Ref {
public:
    PURibbonTrailVisualData(Node* trailNode, PURibbonTrail* ribbonTrail) : node(trailNode), trail(ribbonTrail) {}
    // Tracked by the trail while visible.
    void setVisible(bool visible);

    Node* node;
    bool added = false;
    PURibbonTrail* trail;
};

class PURibbonTrailRender : public PURender, public PUListener {
public:
    static PURibbonTrailRender* create(const std::string& texFile = "");
    ~PURibbonTrailRender() override;

    void render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem) override;
    void notifyRescaled(const Vec3& scale) override;
    void prepare() override;
    void unprepare() override;
    void updateRender(PUParticle3D* particle, float deltaTime, bool firstParticle) override;
    PURender* clone() override;
    // Hides the base version and is not virtual, so the static type of the source picks which one
    // runs.
    void copyAttributesTo(PURibbonTrailRender* render);
    const PUPropertyTable& propertyTable() const override;

    void particleEmitted(PUParticleSystem3D* particleSystem, PUParticle3D* particle) override {}
    void particleExpired(PUParticleSystem3D* particleSystem, PUParticle3D* particle) override;

    void setUseVertexColours(bool use) { _useVertexColours = use; }
    bool isUseVertexColours() const { return _useVertexColours; }
    // The trail does not move a chain of fewer than two elements, so 0 and 1 become 2.
    void setMaxChainElements(unsigned int count) { _maxChainElements = std::max(count, 2u); }
    unsigned int getMaxChainElements() const { return _maxChainElements; }
    void setTrailLength(float length);
    float getTrailLength() const { return _trailLength; }
    void setTrailWidth(float width);
    float getTrailWidth() const { return _trailWidth; }
    void setRandomInitialColour(bool random) { _randomInitialColour = random; }
    bool isRandomInitialColour() const { return _randomInitialColour; }
    void setInitialColour(const Vec4& colour) { _initialColour = colour; }
    const Vec4& getInitialColour() const { return _initialColour; }
    void setColourChange(const Vec4& change) { _colourChange = change; }
    const Vec4& getColourChange() const { return _colourChange; }
    const PURibbonTrail* getTrail() const { return _trail.get(); }
    const std::string& getTextureFile() const { return _texFile; }

protected:
    PURibbonTrailRender() { _autoRotate = false; }

    // Holds one reference to each record, given up in unprepare.
    std::vector<PURibbonTrailVisualData*> _allVisualData;
    std::vector<PURibbonTrailVisualData*> _visualData; // free ones, taken from the back
    std::size_t _quota = 0;
    // Set from prepare to unprepare; null means not prepared.
    std::unique_ptr<PURibbonTrail> _trail;
    bool _useVertexColours = true;
    unsigned int _maxChainElements = 10;
    float _trailLength = 400.0f;
    float _trailWidth = 5.0f;
    bool _randomInitialColour = true;
    bool _setLength = false;
    bool _setWidth = false;
    Vec4 _initialColour{1.0f, 1.0f, 1.0f, 1.0f};
    // Subtracted per second from each channel, alpha included: opaque white is gone after about
    // two seconds.
    Vec4 _colourChange{0.5f, 0.5f, 0.5f, 0.5f};
    Node* _childNode = nullptr; // retained
    std::string _texFile;
};

} // namespace ge
