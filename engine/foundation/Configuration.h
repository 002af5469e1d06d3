#pragma once

#include "engine/foundation/Ref.h"
#include "engine/foundation/Value.h"

#include <string>

namespace ge {

class EventCustom;

// What the GPU can do (gathered from the current GL context) and the engine's
// string-keyed start-up values. Main thread only.
class Configuration : public Ref {
public:
    static Configuration* getInstance();
    static void destroyInstance();

    ~Configuration() override;

    // Needs a current GL context; fills the capability flags and the "gl." keys.
    void gatherGPUInfo();
    // Plain substring test on the stored extension string; false before gathering.
    bool hasGLExtension(const std::string& searchName) const;

    // The stored value, or the caller's default.
    const Value& getValue(const std::string& key, const Value& defaultValue = Value::Null) const;
    // Every key with its value, as Value describes a map.
    std::string getInfo() const;

    int getMaxTextureSize() const { return _maxTextureSize; }
    int getMaxModelviewStackDepth() const { return _maxModelviewStackDepth; }
    int getMaxTextureUnits() const { return _maxTextureUnits; }
    int getMaxSamplesAllowed() const { return _maxSamplesAllowed; }
    bool supportsNPOT() const { return _supportsNPOT; }
    bool supportsPVRTC() const { return _supportsPVRTC; }
    // ETC1 and S3TC are always decoded in software, whatever the GPU offers.
    bool supportsETC() const { return false; }
    bool supportsS3TC() const { return false; }
    bool supportsATITC() const { return _supportsATITC; }
    bool supportsBGRA8888() const { return _supportsBGRA8888; }
    bool supportsDiscardFramebuffer() const { return _supportsDiscardFramebuffer; }
    bool supportsVertexArrayObject() const { return _supportsShareableVAO; }
    // The real answer: mapped buffers only when the driver has GL_OES_mapbuffer.
    bool supportsMapBuffer() const { return _supportsOESMapBuffer; }
    bool supportsOESDepth24() const { return _supportsOESDepth24; }
    bool supportsOESPackedDepthStencil() const { return _supportsOESPackedDepthStencil; }
    int getMaxDirLightsInShader() const { return _maxDirLightInShader; }
    int getMaxPointLightsInShader() const { return _maxPointLightInShader; }
    int getMaxSpotLightsInShader() const { return _maxSpotLightInShader; }
    int getAnimate3DQuality() const { return _animate3DQuality; }

private:
    Configuration();

    int _maxTextureSize = 0;
    int _maxModelviewStackDepth = 0;
    bool _supportsPVRTC = false;
    bool _supportsETC1 = false;
    bool _supportsS3TC = false;
    bool _supportsATITC = false;
    bool _supportsNPOT = false;
    bool _supportsBGRA8888 = false;
    bool _supportsDiscardFramebuffer = false;
    bool _supportsShareableVAO = false;
    bool _supportsOESMapBuffer = false;
    bool _supportsOESDepth24 = false;
    bool _supportsOESPackedDepthStencil = false;
    int _maxSamplesAllowed = 0;
    int _maxTextureUnits = 0;
    bool _glExtensionsGathered = false;
    std::string _glExtensions;
    int _maxDirLightInShader = 1;
    int _maxPointLightInShader = 1;
    int _maxSpotLightInShader = 1;
    int _animate3DQuality = 1;
    ValueMap _valueDict;
    EventCustom* _loadedEvent = nullptr;

    static Configuration* s_sharedConfiguration;
};

} // namespace ge
