/*
 * Draws live particles as instances of one 3D model. The first draw fills a list of retained
 * sprites, at most one per particle of the quota, and measures the first of them. Later draws pair
 * active particles with sprites in list order, build a matrix per pair and visit the sprite at
 * once. Calling reset drops the sprites, so the next draw makes them anew; the destructor goes
 * through it too.
 */
#include "engine/particle3d/PUParticle3DModelRender.h"

#include <algorithm>

#include "engine/3d/Sprite3D.h"
#include "engine/foundation/Log.h"
#include "engine/particle3d/PUEmitter.h"
#include "engine/particle3d/PUParticle3D.h"
#include "engine/particle3d/ParticleSystem3D.h"

namespace ge {

PUParticle3DModelRender* PUParticle3DModelRender::create(const std::string& modelFile, const std::string& texFile)
{
    PUParticle3DModelRender* render = puAutoreleased(new PUParticle3DModelRender());
    render->_modelFile = modelFile;
    render->_texFile = texFile;
    return render;
}

PUParticle3DModelRender::~PUParticle3DModelRender()
{
    reset();
}

void PUParticle3DModelRender::reset()
{
    for (Sprite3D* sprite : _spriteList)
        sprite->release();
    _spriteList.clear();
}

void PUParticle3DModelRender::render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem)
{
    if (!_isVisible || !particleSystem)
        return;
    if (_spriteList.empty()) {
        const unsigned int slots = std::min(particleSystem->getParticleQuota(), kMaxModels);
        for (unsigned int i = 0; i < slots; ++i) {
            Sprite3D* sprite = Sprite3D::create(_modelFile);
            if (!sprite)
                continue;
            if (!_texFile.empty())
                sprite->setTexture(_texFile);
            sprite->setBlendFunc(particleSystem->getBlendFunc());
            sprite->setCullFaceEnabled(false);
            // The list owns this reference; reset gives it back.
            sprite->retain();
            _spriteList.push_back(sprite);
        }
        if (_spriteList.empty()) {
            // Not loadable: nothing to draw until the system starts again.
            log("PUParticle3DModelRender: model %s cannot be loaded, nothing drawn", _modelFile.c_str());
            _isVisible = false;
            return;
        }
        const AABB& box = _spriteList[0]->getAABB();
        // Particle dimensions are divided by this size: a model 2 wide shown for a particle of
        // width 6 is scaled by 3 in x.
        _spriteSize = box._max - box._min;
    }
    Quaternion rotation;
    transform.decompose(nullptr, &rotation, nullptr);
    std::size_t index = 0;
    for (Particle3D* data : particleSystem->getParticlePool().getActiveDataList()) {
        if (index >= _spriteList.size())
            break; // more particles than models: the rest are not shown
        auto* particle = static_cast<PUParticle3D*>(data);
        Mat4 turn, scale, model;
        Mat4::createRotation(rotation * particle->orientation, &turn);
        // A flat model has no extent on one axis; that axis keeps scale 1 instead of dividing by
        // zero.
        Mat4::createScale(_spriteSize.x ? particle->width / _spriteSize.x : 1.0f,
                          _spriteSize.y ? particle->height / _spriteSize.y : 1.0f,
                          _spriteSize.z ? particle->depth / _spriteSize.z : 1.0f, &scale);
        model = turn * scale;
        // Elements 12 to 14 hold the translation. The particle's position is used unchanged: of
        // the system's transform only the rotation enters the matrix.
        model.m[12] = particle->position.x;
        model.m[13] = particle->position.y;
        model.m[14] = particle->position.z;
        Sprite3D* sprite = _spriteList[index++];
        if (sprite->getCameraMask() != particleSystem->getCameraMask())
            sprite->setCameraMask(particleSystem->getCameraMask());
        // Clamped first, because 1.5 would give 382, which does not fit a byte. The cast
        // truncates, so 0.5 becomes 127.
        auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
        const Vec4& c = particle->color;
        sprite->setColor(Color3B(byte(c.x), byte(c.y), byte(c.z)));
        sprite->setOpacity(byte(c.w));
        sprite->visit(renderer, model, 3);
    }
}

PURender* PUParticle3DModelRender::clone()
{
    // The copy starts without sprites and loads its own at its first draw.
    PUParticle3DModelRender* render = create(_modelFile, _texFile);
    PURender::copyAttributesTo(render);
    return render;
}

} // namespace ge
