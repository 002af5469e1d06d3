/*
 * Carries the settings common to renderers and leaves the drawing to the subclass.
 * ParticleSystem3D fills in the back pointer, signals start and stop, and calls render while it
 * has live particles.
 */
#pragma once
// Base of the renderers a 3D particle system hands itself to when drawn.
#include "engine/foundation/Mat4.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Vec3.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/RenderTypes.h"

namespace ge {

class ParticleSystem3D;
class Renderer;

class Particle3DRender : public Ref {
public:
    ~Particle3DRender() override;

    // The system's draw does not consult isVisible, so an implementation that honours the flag
    // must test it itself.
    virtual void render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem) = 0;
    virtual void notifyStart() { _isVisible = true; }
    virtual void notifyStop() { _isVisible = false; }
    virtual void notifyRescaled(const Vec3& scale) { _rendererScale = scale; }
    virtual void reset() {}

    // Writes the same flag as notifyStart and notifyStop, so the next start or stop overrides it.
    void setVisible(bool visible) { _isVisible = visible; }
    bool isVisible() const { return _isVisible; }
    void setDepthTest(bool enabled);
    void setDepthWrite(bool enabled);
    bool isDepthTest() const { return _depthTest; }
    bool isDepthWrite() const { return _depthWrite; }
    void setBlendFunc(const BlendFunc& blendFunc);
    const Vec3& getRendererScale() const { return _rendererScale; }
    // Borrowed: copyAttributesTo can replace the target's block and release the old one.
    RenderState::StateBlock* getStateBlock() const { return _stateBlock; }
    ParticleSystem3D* getParticleSystem() const { return _particleSystem; }

    // Shares this renderer's state block with the other from then on.
    void copyAttributesTo(Particle3DRender* render);

protected:
    friend class ParticleSystem3D;
    Particle3DRender();

    // Not retained; the system clears it when it swaps the renderer or is destroyed.
    ParticleSystem3D* _particleSystem = nullptr;
    RenderState::StateBlock* _stateBlock = nullptr;
    bool _isVisible = true;
    Vec3 _rendererScale{1.0f, 1.0f, 1.0f};
    bool _depthTest = true;
    bool _depthWrite = false;
};

} // namespace ge
