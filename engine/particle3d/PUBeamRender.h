#pragma once
// Draws every visual particle as a jagged band of light from the system's
// origin to the particle: one billboard-chain chain per particle slot whose
// inner points wander around the straight line, refreshed at an interval.
#include <memory>
#include <string>
#include <vector>

#include "engine/particle3d/PUBillboardChain.h"
#include "engine/particle3d/PUParticle3D.h"
#include "engine/particle3d/PURender.h"

namespace ge {

class PUParticle3DBeamVisualData : public Ref {
public:
    static constexpr std::size_t kMaxHalfPoints = 100;

    PUParticle3DBeamVisualData(std::size_t index, PUBillboardChain* billboardChain)
        : chainIndex(index), chain(billboardChain)
    {}
    // Every element of its chain gets the width, or 0 to hide it.
    void setVisible(bool visible, float width);

    std::size_t chainIndex;
    Vec3 half[kMaxHalfPoints];
    Vec3 destinationHalf[kMaxHalfPoints];
    float timeSinceLastUpdate = 0.0f;
    PUBillboardChain* chain;
};

class PUBeamRender : public PURender, public PUListener {
public:
    static PUBeamRender* create(const std::string& texFile = "");
    ~PUBeamRender() override;

    void render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem) override;
    void prepare() override;
    void unprepare() override;
    void updateRender(PUParticle3D* particle, float deltaTime, bool firstParticle) override;
    PURender* clone() override;
    void copyAttributesTo(PUBeamRender* render);
    const PUPropertyTable& propertyTable() const override;

    void particleEmitted(PUParticleSystem3D* particleSystem, PUParticle3D* particle) override;
    void particleExpired(PUParticleSystem3D* particleSystem, PUParticle3D* particle) override;

    void setUseVertexColours(bool use);
    bool isUseVertexColours() const { return _useVertexColours; }
    // Between 2 and what one chain can hold.
    void setMaxChainElements(unsigned int count);
    unsigned int getMaxChainElements() const { return _maxChainElements; }
    void setUpdateInterval(float interval) { _updateInterval = interval; }
    float getUpdateInterval() const { return _updateInterval; }
    void setDeviation(float deviation) { _deviation = deviation; }
    float getDeviation() const { return _deviation; }
    // At most the visual data's 100 inner points.
    void setNumberOfSegments(unsigned int count);
    unsigned int getNumberOfSegments() const { return _numberOfSegments; }
    void setJump(bool jump) { _jump = jump; }
    bool isJump() const { return _jump; }
    void setTexCoordDirection(int direction) { _texCoordDirection = direction; }
    int getTexCoordDirection() const { return _texCoordDirection; }
    const PUBillboardChain* getChain() const { return _billboardChain.get(); }
    const std::string& getTextureFile() const { return _texFile; }

protected:
    PUBeamRender() { _autoRotate = true; }
    float defaultWidth() const;

    std::string _texFile;
    std::unique_ptr<PUBillboardChain> _billboardChain;
    std::vector<PUParticle3DBeamVisualData*> _allVisualData;
    std::vector<PUParticle3DBeamVisualData*> _visualData; // free ones, reused last first
    std::size_t _quota = 0;
    bool _useVertexColours = false;
    unsigned int _maxChainElements = 10;
    float _updateInterval = 0.1f;
    float _deviation = 300.0f;
    unsigned int _numberOfSegments = 2;
    bool _jump = false;
    int _texCoordDirection = PUBillboardChain::TCD_V;
};

} // namespace ge
