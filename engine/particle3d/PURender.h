#pragma once
// Base of the script-configured particle renderers: hooks the system calls
// when it prepares, tears down and updates each particle, and a clone.
#include <string>

#include "engine/particle3d/PUProperty.h"
#include "engine/particle3d/Particle3DRender.h"

namespace ge {

class PUParticle3D;

class PURender : public Particle3DRender {
public:
    virtual void prepare() {}
    virtual void unprepare() {}
    virtual void updateRender(PUParticle3D* particle, float deltaTime, bool firstParticle) {}
    // Autoreleased copy with the same configuration.
    virtual PURender* clone() = 0;
    void copyAttributesTo(PURender* render);

    virtual const PUPropertyTable& propertyTable() const { return baseProperties(); }
    static const PUPropertyTable& baseProperties();
    bool setProperty(const std::string& name, const PUValue& value)
    {
        return propertyTable().set(*this, name, value, "PURender:setProperty", puObjectName("renderer", _renderType));
    }
    PUValue getProperty(const std::string& name) const { return propertyTable().get(*this, name); }

    // Whether the renderer turns particles with the system itself.
    bool isAutoRotate() const { return _autoRotate; }
    const std::string& getRenderType() const { return _renderType; }
    void setRenderType(const std::string& type) { _renderType = type; }

protected:
    PURender() = default;

    bool _autoRotate = false;
    std::string _renderType;
};

} // namespace ge
