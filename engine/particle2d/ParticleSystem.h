/*
 * Holds an emitter's settings together with the live state of its particles, kept as parallel
 * arrays that one index ties together. A creator builds the object, an init call gives it its
 * size, and start() and stop() forward to resetSystem() and stopSystem(). Three counts govern the
 * arrays: the particles alive, the limit in force and the size allocated. Most setters only store
 * a value for later steps to read. Subclasses supply the visible part by overriding
 * updateParticleQuads(), which does nothing here.
 */
#pragma once
// 2D particle emitter: the particle state (a structure of arrays), the
// emitter model, property-list loading and the per-frame step. Drawing is
// the quad subclass's.
#include "engine/foundation/Color.h"
#include "engine/foundation/Value.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/WeakHandle.h"
#include "engine/renderer/RenderTypes.h"
#include "engine/scene/Node.h"
#include "engine/scene/PlayableProtocol.h"
#include "engine/scene/TextureProtocol.h"

#include <cstdint>
#include <string>

namespace ge {

class ParticleBatchNode;
class Texture2D;

// Element i of every array describes the same particle, and the quad writer reads the live ones
// from the front, from index 0 up to the owner's particle count. Moving a particle therefore means
// moving all its fields together. A new array has to be handled in init(), release(),
// copyParticle() and bytesPerParticle() alike.
class ParticleData {
public:
    ParticleData() = default;
    ~ParticleData() { release(); }
    // The arrays are raw pointers that the destructor releases, so a member-wise copy would leave
    // two objects releasing the same memory.
    ParticleData(const ParticleData&) = delete;
    ParticleData& operator=(const ParticleData&) = delete;

    // Allocates every array for count elements; false when any fails.
    bool init(int count);
    void release();
    void copyParticle(int dst, int src);
    int getMaxCount() const { return maxCount; }
    // What init allocates for each particle.
    static std::uint64_t bytesPerParticle();

    // An offset from the emitter, not a world position. The quad writer corrects it for the
    // emitter's movement according to the position type.
    float* positionX = nullptr;
    float* positionY = nullptr;
    // The reference point as it was when the particle was born. Subtracting it from the current
    // one tells how far the emitter has moved since then.
    float* birthX = nullptr;
    float* birthY = nullptr;
    // Channels are fractions, with 1 as full strength. They may stray outside 0 to 1, because
    // clamping happens only when the quad's colour bytes are written.
    float* red = nullptr;
    float* green = nullptr;
    float* blue = nullptr;
    float* alpha = nullptr;
    float* redRate = nullptr;
    float* greenRate = nullptr;
    float* blueRate = nullptr;
    float* alphaRate = nullptr;
    // Full edge length of the square: size 10 puts the corners 5 away from the centre on each
    // axis.
    float* size = nullptr;
    float* sizeRate = nullptr;
    // In degrees. With y pointing up, a positive value turns the quad clockwise.
    float* spin = nullptr;
    float* spinRate = nullptr;
    float* lifeLeft = nullptr;
    std::uint32_t* batchSlot = nullptr;
    float* velocityX = nullptr;
    float* velocityY = nullptr;
    float* radialAcceleration = nullptr;
    float* tangentialAcceleration = nullptr;
    float* orbitAngle = nullptr;
    float* orbitSpeed = nullptr;
    float* orbitRadius = nullptr;
    float* orbitRadiusRate = nullptr;
    int maxCount = 0;
};

class ParticleSystem : public Node, public TextureProtocol, public PlayableProtocol {
public:
    // Tells which of the two groups of settings below applies. Both groups are stored at all
    // times, so a setter of the other group still keeps its value.
    enum class Mode : int {
        GRAVITY = 0,
        RADIUS = 1,
    };
    // Decides what living particles do when the emitter moves. FREE holds them in place in the
    // world, RELATIVE subtracts the plain movement of the reference point without using the world
    // transform, and GROUPED carries them along with the emitter.
    enum class PositionType : int {
        FREE = 0,
        RELATIVE = 1,
        GROUPED = 2,
    };
    static constexpr float DURATION_INFINITY = -1;
    static constexpr float START_SIZE_EQUAL_TO_END_SIZE = -1;
    static constexpr float START_RADIUS_EQUAL_TO_END_RADIUS = -1;
    // Property lists asking for more particles than this are refused.
    static constexpr int MAX_PARTICLES = 1 << 20;

    static ParticleSystem* create(const std::string& plistFile);
    static ParticleSystem* createWithTotalParticles(int numberOfParticles);

    ~ParticleSystem() override;

    // The default size of 150 goes through the virtual initWithTotalParticles(), so a subclass
    // that overrides it also gets its own set-up done from a plain init().
    bool init() override { return initWithTotalParticles(150); }
    virtual bool initWithTotalParticles(int numberOfParticles);
    bool initWithFile(const std::string& plistFile);
    bool initWithDictionary(ValueMap& dictionary) { return initWithDictionary(dictionary, ""); }
    bool initWithDictionary(ValueMap& dictionary, const std::string& directory);

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    // Calls the virtual update() with a zero step, so a subclass's override runs just as it does
    // for a timed frame.
    virtual void updateWithNoTime() { update(0); }
    virtual void updateParticleQuads() {}
    virtual void postStep() {}

    void addParticles(int count);
    // Starting again is a reset, not the counterpart of pauseEmissions(); use resumeEmissions() to
    // go on from a pause.
    void start() override { resetSystem(); }
    void stop() override { stopSystem(); }
    void resetSystem();
    void stopSystem();
    // Tests for equality, so it depends on _particleCount not passing _totalParticles.
    bool isFull() const { return _particleCount == _totalParticles; }
    virtual bool isActive() const { return _isActive; }
    virtual bool isPaused() const { return _paused; }
    // Sets a flag of its own and leaves _isActive alone, so a paused system can still report
    // itself active.
    virtual void pauseEmissions() { _paused = true; }
    virtual void resumeEmissions() { _paused = false; }

    virtual bool isAutoRemoveOnFinish() const { return _isAutoRemoveOnFinish; }
    virtual void setAutoRemoveOnFinish(bool value) { _isAutoRemoveOnFinish = value; }
    const std::string& getResourceFile() const { return _plistFile; }

    // Gravity mode.
    virtual const Vec2& getGravity() const { return _gravity; }
    virtual void setGravity(const Vec2& g) { _gravity = g; }
    virtual float getSpeed() const { return _speed; }
    virtual void setSpeed(float v) { _speed = v; }
    virtual float getSpeedVar() const { return _speedVar; }
    virtual void setSpeedVar(float v) { _speedVar = v; }
    virtual float getTangentialAccel() const { return _tangentialAccel; }
    virtual void setTangentialAccel(float v) { _tangentialAccel = v; }
    virtual float getTangentialAccelVar() const { return _tangentialAccelVar; }
    virtual void setTangentialAccelVar(float v) { _tangentialAccelVar = v; }
    virtual float getRadialAccel() const { return _radialAccel; }
    virtual void setRadialAccel(float v) { _radialAccel = v; }
    virtual float getRadialAccelVar() const { return _radialAccelVar; }
    virtual void setRadialAccelVar(float v) { _radialAccelVar = v; }
    virtual bool getRotationIsDir() const { return _rotationIsDir; }
    virtual void setRotationIsDir(bool v) { _rotationIsDir = v; }
    // Radius mode.
    virtual float getStartRadius() const { return _startRadius; }
    virtual void setStartRadius(float v) { _startRadius = v; }
    virtual float getStartRadiusVar() const { return _startRadiusVar; }
    virtual void setStartRadiusVar(float v) { _startRadiusVar = v; }
    virtual float getEndRadius() const { return _endRadius; }
    virtual void setEndRadius(float v) { _endRadius = v; }
    virtual float getEndRadiusVar() const { return _endRadiusVar; }
    virtual void setEndRadiusVar(float v) { _endRadiusVar = v; }
    virtual float getRotatePerSecond() const { return _rotatePerSecond; }
    virtual void setRotatePerSecond(float v) { _rotatePerSecond = v; }
    virtual float getRotatePerSecondVar() const { return _rotatePerSecondVar; }
    virtual void setRotatePerSecondVar(float v) { _rotatePerSecondVar = v; }

    virtual bool isBlendAdditive() const;
    virtual void setBlendAdditive(bool additive);
    // Null for a system that stands alone. The handle is weak, so test the result at each use
    // rather than keeping the pointer.
    virtual ParticleBatchNode* getBatchNode() const { return _batchNode; }
    virtual void setBatchNode(ParticleBatchNode* batchNode);
    virtual int getTotalParticles() const { return _totalParticles; }
    // Inside a load, growth of the particle arrays is charged to it in the
    // name of the file the system was read from; the plain form names its
    // property list. A refused growth leaves the system its size.
    void setTotalParticles(int total) { setTotalParticles(total, _plistFile); }
    // The one-argument form is not virtual and forwards here, so overriding this one catches both
    // calls. By C++ name lookup, an override hides the short form in the subclass unless a
    // using-declaration brings it back.
    virtual void setTotalParticles(int total, const std::string& file);
    Texture2D* getTexture() const override { return _texture; }
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    // Takes effect when the quads are next written: colour is then multiplied by alpha. Red 0.8 at
    // alpha 0.5 is stored as byte 102 with the flag set and as 204 without it.
    void setOpacityModifyRGB(bool value) override { _opacityModifyRGB = value; }
    bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }

    int getAtlasIndex() const { return _atlasIndex; }
    // Stores the index of the system's first quad in the batch's atlas; particle i is written to
    // index + i. No quads are moved here, so the caller must see to the atlas contents.
    void setAtlasIndex(int index) { _atlasIndex = index; }
    int getParticleCount() const { return _particleCount; }
    float getDuration() const { return _duration; }
    void setDuration(float v) { _duration = v; }
    const Vec2& getSourcePosition() const { return _sourcePosition; }
    void setSourcePosition(const Vec2& v) { _sourcePosition = v; }
    const Vec2& getPosVar() const { return _posVar; }
    void setPosVar(const Vec2& v) { _posVar = v; }
    float getLife() const { return _life; }
    // Does not touch the emission rate, although the quad subclass derives that rate from life in
    // setTotalParticles().
    void setLife(float v) { _life = v; }
    float getLifeVar() const { return _lifeVar; }
    void setLifeVar(float v) { _lifeVar = v; }
    float getAngle() const { return _angle; }
    void setAngle(float v) { _angle = v; }
    float getAngleVar() const { return _angleVar; }
    void setAngleVar(float v) { _angleVar = v; }
    Mode getEmitterMode() const { return _emitterMode; }
    void setEmitterMode(Mode mode) { _emitterMode = mode; }
    float getStartSize() const { return _startSize; }
    void setStartSize(float v) { _startSize = v; }
    float getStartSizeVar() const { return _startSizeVar; }
    void setStartSizeVar(float v) { _startSizeVar = v; }
    float getEndSize() const { return _endSize; }
    void setEndSize(float v) { _endSize = v; }
    float getEndSizeVar() const { return _endSizeVar; }
    void setEndSizeVar(float v) { _endSizeVar = v; }
    const Color4F& getStartColor() const { return _startColor; }
    void setStartColor(const Color4F& c) { _startColor = c; }
    const Color4F& getStartColorVar() const { return _startColorVar; }
    void setStartColorVar(const Color4F& c) { _startColorVar = c; }
    const Color4F& getEndColor() const { return _endColor; }
    void setEndColor(const Color4F& c) { _endColor = c; }
    const Color4F& getEndColorVar() const { return _endColorVar; }
    void setEndColorVar(const Color4F& c) { _endColorVar = c; }
    float getStartSpin() const { return _startSpin; }
    void setStartSpin(float v) { _startSpin = v; }
    float getStartSpinVar() const { return _startSpinVar; }
    void setStartSpinVar(float v) { _startSpinVar = v; }
    float getEndSpin() const { return _endSpin; }
    void setEndSpin(float v) { _endSpin = v; }
    float getEndSpinVar() const { return _endSpinVar; }
    void setEndSpinVar(float v) { _endSpinVar = v; }
    float getEmissionRate() const { return _emissionRate; }
    // Holds only until the quad subclass's setTotalParticles() runs, which overwrites the rate. To
    // keep a rate of your own, set it after the total.
    void setEmissionRate(float v) { _emissionRate = v; }
    PositionType getPositionType() const { return _positionType; }
    // Living particles keep the birth point recorded under the old type while
    // currentReferencePoint() answers for the new one, so choose the type before emitting.
    void setPositionType(PositionType type) { _positionType = type; }

protected:
    ParticleSystem() = default;
    virtual void updateBlendFunc();
    // The reference point particles are born at, by position type.
    Vec2 currentReferencePoint() const;
    // What the system holds for each particle it may have.
    virtual std::uint64_t bytesPerParticle() const { return ParticleData::bytesPerParticle(); }
    // Takes the growth of the arrays to `total` particles from the load in
    // progress (or one of its own); false when the load refuses it.
    bool chargeGrowth(int total, const std::string& file) const;

    bool _isAutoRemoveOnFinish = false;
    std::string _plistFile;
    float _elapsed = 0; // emitting time
    Vec2 _gravity;
    float _speed = 0, _speedVar = 0;
    float _tangentialAccel = 0, _tangentialAccelVar = 0;
    float _radialAccel = 0, _radialAccelVar = 0;
    bool _rotationIsDir = false;
    float _startRadius = 0, _startRadiusVar = 0;
    float _endRadius = 0, _endRadiusVar = 0;
    float _rotatePerSecond = 0, _rotatePerSecondVar = 0;
    // Owned by value, so the arrays go when the system is destroyed.
    ParticleData _particleData;
    std::string _configName;
    float _emitCounter = 0;
    // Set by the batch node that holds this system, or by a script for any
    // batch node, which may then go first.
    WeakHandle<ParticleBatchNode> _batchNode;
    int _atlasIndex = 0;
    // Number of elements the arrays were sized for. Lowering the total leaves this as it is: a
    // system allocated for 200 and cut to 50 can return to 150 without a new allocation.
    int _allocatedParticles = 0;
    bool _isActive = true;
    // Particles alive now; they fill the arrays from index 0.
    int _particleCount = 0;
    float _duration = 0;
    Vec2 _sourcePosition;
    Vec2 _posVar;
    float _life = 0, _lifeVar = 0;
    float _angle = 0, _angleVar = 0;
    Mode _emitterMode = Mode::GRAVITY;
    float _startSize = 0, _startSizeVar = 0, _endSize = 0, _endSizeVar = 0;
    Color4F _startColor{0, 0, 0, 0}, _startColorVar{0, 0, 0, 0}, _endColor{0, 0, 0, 0}, _endColorVar{0, 0, 0, 0};
    float _startSpin = 0, _startSpinVar = 0, _endSpin = 0, _endSpinVar = 0;
    float _emissionRate = 0;
    // The limit in force, which may be lower than _allocatedParticles.
    int _totalParticles = 0;
    Texture2D* _texture = nullptr; // retained
    BlendFunc _blendFunc{1, 0x303};
    bool _opacityModifyRGB = false;
    int _yCoordFlipped = 1;
    PositionType _positionType = PositionType::FREE;
    bool _paused = false;
};

} // namespace ge
