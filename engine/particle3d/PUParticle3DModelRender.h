#pragma once
// Shows every live particle as one instance of a 3D model, turned by the
// particle's orientation and scaled to its dimensions.
#include <string>
#include <vector>

#include "engine/particle3d/PURender.h"

namespace ge {

class Sprite3D;

class PUParticle3DModelRender : public PURender {
public:
    // Models made at the first draw, one per particle slot, at most this many.
    static constexpr unsigned int kMaxModels = 1000;

    static PUParticle3DModelRender* create(const std::string& modelFile, const std::string& texFile = "");
    ~PUParticle3DModelRender() override;

    void render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem) override;
    void reset() override;
    PURender* clone() override;
    std::size_t getModelCount() const { return _spriteList.size(); }
    const std::string& getModelFile() const { return _modelFile; }
    const std::string& getTextureFile() const { return _texFile; }

protected:
    PUParticle3DModelRender() { _autoRotate = true; }

    std::vector<Sprite3D*> _spriteList;
    std::string _modelFile;
    std::string _texFile;
    Vec3 _spriteSize;
};

} // namespace ge
