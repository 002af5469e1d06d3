/*
 * Simulates a particle emitter on the CPU, from its definition in a property list to the movement
 * of each particle. Initialisation reserves the particle arrays, and reading a dictionary then
 * fills in the emitter settings and finds a texture. Each update emits new particles, ages all of
 * them, removes the dead, moves the rest and hands over to the quad update. Live particles fill
 * the front of the arrays without gaps, from 0 up to _particleCount; _totalParticles limits
 * emission and _allocatedParticles is the real array capacity. A system may also belong to a batch
 * node, in which case each particle carries a slot in the shared atlas.
 */
#include "engine/particle2d/ParticleSystem.h"

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/ZipUtils.h"
#include "engine/foundation/FileUtils.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/platform/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/foundation/BoundedInflate.h"
#include "engine/particle2d/ParticleBatchNode.h"
#include "engine/platform/ResourceName.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

namespace ge {

namespace {

constexpr float DEG_TO_RAD = 0.017453292f;
constexpr float RAD_TO_DEG = 57.29578f;
// Embedded particle images larger than this when unpacked are refused.
constexpr std::size_t MAX_EMBEDDED_IMAGE = 16u << 20;

// The emitter's random draws: a 16-bit multiply-add state seeded from rand()
// once per emission, each draw a value in [-1, 1) in steps of 2/32768.
class Draws {
public:
    Draws() : _state(static_cast<std::uint16_t>(std::rand() & 0xFFFF)) {}
    float next()
    {
        // The multiplier leaves 1 when divided by 4 and the increment is odd, so the state passes
        // through all 65536 values before it repeats. The unsigned constants matter: 65535 * 33797
        // does not fit in a signed 32-bit int.
        _state = static_cast<std::uint16_t>(_state * 33797u + 1u);
        // Builds a float directly from its bits. The pattern 0x40000000 is 2.0, and 15 random bits
        // placed at the top of the mantissa give a value from 2 up to just below 4. Bits 0 give
        // 2.0 and so -1 after the subtraction; bits 0x4000 give 3.0 and so 0.
        const std::uint32_t bits = 0x40000000u | (static_cast<std::uint32_t>(_state & 0x7FFF) << 8);
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value - 3.0f;
    }

private:
    std::uint16_t _state;
};

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

} // namespace

// ---------------------------------------------------------------- particle data

namespace {

// Every per-particle float array, for allocating, freeing and copying them alike.
float* ParticleData::*const kFloatArrays[] = {&ParticleData::positionX,
                                              &ParticleData::positionY,
                                              &ParticleData::birthX,
                                              &ParticleData::birthY,
                                              &ParticleData::red,
                                              &ParticleData::green,
                                              &ParticleData::blue,
                                              &ParticleData::alpha,
                                              &ParticleData::redRate,
                                              &ParticleData::greenRate,
                                              &ParticleData::blueRate,
                                              &ParticleData::alphaRate,
                                              &ParticleData::size,
                                              &ParticleData::sizeRate,
                                              &ParticleData::spin,
                                              &ParticleData::spinRate,
                                              &ParticleData::lifeLeft,
                                              &ParticleData::velocityX,
                                              &ParticleData::velocityY,
                                              &ParticleData::radialAcceleration,
                                              &ParticleData::tangentialAcceleration,
                                              &ParticleData::orbitAngle,
                                              &ParticleData::orbitSpeed,
                                              &ParticleData::orbitRadius,
                                              &ParticleData::orbitRadiusRate};

} // namespace

// Allocates room for count particles, dropping earlier contents. A false result can leave some
// arrays allocated, so the caller must call release(), as initWithTotalParticles does.
bool ParticleData::init(int count)
{
    release();
    if (count < 0)
        return false;
    maxCount = count;
    // At least one element is requested, because malloc(0) may return null and a system of zero
    // particles would then look like a failed allocation.
    const std::size_t n = static_cast<std::size_t>(std::max(count, 1));
    bool ok = true;
    // The allocation stands to the left of && ok, so it still runs after an earlier failure and
    // every pointer gets a defined value.
    for (auto array : kFloatArrays)
        ok = (this->*array = static_cast<float*>(std::malloc(n * sizeof(float)))) != nullptr && ok;
    batchSlot = static_cast<std::uint32_t*>(std::malloc(n * sizeof(std::uint32_t)));
    return ok && batchSlot;
}

// With 4-byte floats this is 25 arrays * 4 + 4 for the slot = 104 bytes. It follows the array
// list, so a float field added there is counted automatically.
std::uint64_t ParticleData::bytesPerParticle()
{
    return std::size(kFloatArrays) * sizeof(float) + sizeof(std::uint32_t);
}

// Pointers are set to null after freeing, so a second call, such as the one from the destructor
// after a failed init, does nothing.
void ParticleData::release()
{
    for (auto array : kFloatArrays) {
        std::free(this->*array);
        this->*array = nullptr;
    }
    std::free(batchSlot);
    batchSlot = nullptr;
    maxCount = 0;
}

// Copies the batch slot along with the floats, so dst afterwards refers to the same atlas quad as
// src. Copying a particle onto itself changes nothing.
void ParticleData::copyParticle(int dst, int src)
{
    for (auto array : kFloatArrays)
        (this->*array)[dst] = (this->*array)[src];
    batchSlot[dst] = batchSlot[src];
}

// ---------------------------------------------------------------- creation

ParticleSystem* ParticleSystem::create(const std::string& plistFile)
{
    auto* system = new (std::nothrow) ParticleSystem();
    // On success the caller gets an autoreleased object and must retain it to keep it. On failure
    // the half-built system is deleted here, and its destructor frees whatever init had acquired.
    if (system && system->initWithFile(plistFile)) {
        system->autorelease();
        return system;
    }
    delete system;
    return nullptr;
}

ParticleSystem* ParticleSystem::createWithTotalParticles(int numberOfParticles)
{
    auto* system = new (std::nothrow) ParticleSystem();
    if (system && system->initWithTotalParticles(numberOfParticles)) {
        system->autorelease();
        return system;
    }
    delete system;
    return nullptr;
}

ParticleSystem::~ParticleSystem()
{
    _particleData.release();
    if (_texture)
        _texture->release();
}

// Can be called again on a live system: the arrays are replaced and only growth beyond the present
// capacity is charged to the load budget. It also resets blending, position type and emitter mode,
// so settings of those kinds must come afterwards.
bool ParticleSystem::initWithTotalParticles(int numberOfParticles)
{
    // The range is tested first so that a count out of range is never charged.
    if (numberOfParticles < 0 || numberOfParticles > MAX_PARTICLES || !chargeGrowth(numberOfParticles, _plistFile))
        return false;
    _totalParticles = numberOfParticles;
    if (!_particleData.init(numberOfParticles)) {
        _particleData.release();
        return false;
    }
    _allocatedParticles = numberOfParticles;
    _particleCount = 0;
    // Particle i starts out owning quad i of this system's range in the atlas.
    if (_batchNode)
        for (int i = 0; i < _totalParticles; ++i)
            _particleData.batchSlot[i] = static_cast<std::uint32_t>(i);
    _isActive = true;
    // updateBlendFunc looks for exactly this pair and adapts it to the texture, so it serves as
    // the unset default.
    _blendFunc = BlendFunc{1, 0x303};
    _positionType = PositionType::FREE;
    _emitterMode = Mode::GRAVITY;
    _isAutoRemoveOnFinish = false;
    return true;
}

bool ParticleSystem::initWithFile(const std::string& plistFile)
{
    // The file, its texture and the particles it asks for count against the
    // load it is read in, or one of its own.
    LoadBudget::Use load;
    // The resolved path is kept because it later names the file in budget charges and log messages
    // and forms part of the cache key of an embedded texture.
    _plistFile = FileUtils::getInstance()->fullPathForFilename(plistFile);
    ValueMap dictionary = FileUtils::getInstance()->getValueMapFromFile(_plistFile);
    if (dictionary.empty()) {
        log("ParticleSystem: cannot read particle definition %s", plistFile.c_str());
        return false;
    }
    // The directory comes from the path as the caller gave it, not from the resolved one:
    // "fx/fire.plist" gives "fx/", and a bare file name gives an empty string.
    const std::size_t slash = plistFile.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : plistFile.substr(0, slash + 1);
    return initWithDictionary(dictionary, directory);
}

// Reads the emitter first and the texture last. A false return may come after many fields have
// been changed, so a system that failed here should be discarded, as create() does.
bool ParticleSystem::initWithDictionary(ValueMap& dict, const std::string& directory)
{
    int maxParticles = dict["maxParticles"].asInt();
    if (maxParticles < 0 || maxParticles > MAX_PARTICLES) {
        log("ParticleSystem: maxParticles %d is out of range", maxParticles);
        return false;
    }
    // One quad command draws no more; a file asking for more would only
    // take memory (about 300 bytes a particle).
    if (maxParticles > QuadCommand::kMaxQuads) {
        log("ParticleSystem: maxParticles %d lowered to %d, the most one draw holds", maxParticles,
            QuadCommand::kMaxQuads);
        maxParticles = QuadCommand::kMaxQuads;
    }
    // Must come before the fields are read, because it resets blending and emitter mode and sets
    // the _totalParticles used for the emission rate.
    if (!initWithTotalParticles(maxParticles))
        return false;
    _configName = dict["configName"].asString();
    _angle = dict["angle"].asFloat();
    _angleVar = dict["angleVariance"].asFloat();
    _duration = dict["duration"].asFloat();
    if (_configName.empty()) {
        _blendFunc.src = static_cast<std::uint32_t>(dict["blendFuncSource"].asInt());
    } else {
        const float source = dict["blendFuncSource"].asFloat();
        // Converting a float outside the range of the target integer is undefined, so the value is
        // tested first; 4294967296 is 2 to the power 32. NaN fails the comparison too and becomes
        // 0.
        _blendFunc.src = source >= 0 && source < 4294967296.0f ? static_cast<std::uint32_t>(source) : 0;
    }
    _blendFunc.dst = static_cast<std::uint32_t>(dict["blendFuncDestination"].asInt());

    // Joins the prefix and the channel name, so "startColorVariance" reads "startColorVarianceRed"
    // and its three companions.
    auto readColor = [&](const char* prefix, Color4F& color) {
        const std::string p = prefix;
        color.r = dict[p + "Red"].asFloat();
        color.g = dict[p + "Green"].asFloat();
        color.b = dict[p + "Blue"].asFloat();
        color.a = dict[p + "Alpha"].asFloat();
    };
    readColor("startColor", _startColor);
    readColor("startColorVariance", _startColorVar);
    readColor("finishColor", _endColor);
    readColor("finishColorVariance", _endColorVar);
    _startSize = dict["startParticleSize"].asFloat();
    _startSizeVar = dict["startParticleSizeVariance"].asFloat();
    _endSize = dict["finishParticleSize"].asFloat();
    _endSizeVar = dict["finishParticleSizeVariance"].asFloat();
    const float x = dict["sourcePositionx"].asFloat();
    const float y = dict["sourcePositiony"].asFloat();
    setPosition(x, y);
    _posVar = Vec2(dict["sourcePositionVariancex"].asFloat(), dict["sourcePositionVariancey"].asFloat());
    _startSpin = dict["rotationStart"].asFloat();
    _startSpinVar = dict["rotationStartVariance"].asFloat();
    _endSpin = dict["rotationEnd"].asFloat();
    _endSpinVar = dict["rotationEndVariance"].asFloat();

    const int mode = dict["emitterType"].asInt();
    if (mode == 0) {
        _emitterMode = Mode::GRAVITY;
        _gravity = Vec2(dict["gravityx"].asFloat(), dict["gravityy"].asFloat());
        _speed = dict["speed"].asFloat();
        _speedVar = dict["speedVariance"].asFloat();
        _radialAccel = dict["radialAcceleration"].asFloat();
        _radialAccelVar = dict["radialAccelVariance"].asFloat();
        _tangentialAccel = dict["tangentialAcceleration"].asFloat();
        _tangentialAccelVar = dict["tangentialAccelVariance"].asFloat();
        _rotationIsDir = dict["rotationIsDir"].asBool();
    } else if (mode == 1) {
        // Particles start at maxRadius and travel to minRadius over their life, so a file whose
        // maximum is the larger pulls them inward.
        _emitterMode = Mode::RADIUS;
        auto radiusValue = [&](const char* key) {
            return _configName.empty() ? dict[key].asFloat() : static_cast<float>(dict[key].asInt());
        };
        _startRadius = radiusValue("maxRadius");
        _startRadiusVar = dict["maxRadiusVariance"].asFloat();
        _endRadius = radiusValue("minRadius");
        auto variance = dict.find("minRadiusVariance");
        _endRadiusVar = variance != dict.end() ? variance->second.asFloat() : 0.0f;
        _rotatePerSecond = radiusValue("rotatePerSecond");
        _rotatePerSecondVar = dict["rotatePerSecondVariance"].asFloat();
    } else {
        log("ParticleSystem: unknown emitter type %d", mode);
        return false;
    }
    _life = dict["particleLifespan"].asFloat();
    _lifeVar = dict["particleLifespanVariance"].asFloat();
    // Spreads the full count over one average lifetime: 300 particles living 3 seconds give 100 a
    // second. A lifespan of 0 makes the rate infinite, which update() handles by filling all the
    // room at once.
    _emissionRate = _totalParticles / _life;

    // A batched system is drawn with the texture its batch node shares, so none is loaded here.
    if (_batchNode)
        return true;
    _opacityModifyRGB = false;

    std::string textureName = dict["textureFileName"].asString();
    // Places the texture beside the definition file. With directory "fx/", both "fire.png" and
    // "img/fire.png" become "fx/fire.png", while a name already starting with "fx/" as its
    // directory stays as it is. An empty directory leaves the name alone.
    const std::size_t slash = textureName.rfind('/');
    if (slash == std::string::npos) {
        if (!directory.empty() && !textureName.empty())
            textureName = directory + textureName;
    } else if (!directory.empty() && directory != textureName.substr(0, slash + 1)) {
        textureName = directory + textureName.substr(slash + 1);
    }
    // The test is made on the name as written in the file, before any directory is joined to it. A
    // name that fails goes on to the embedded image.
    if (!textureName.empty() && isContainedResourceName(dict["textureFileName"].asString())) {
        FileUtils* files = FileUtils::getInstance();
        // A texture file that fails to load is no error yet, since embedded data may replace it.
        // Notification is therefore switched off for this one load and then put back to its former
        // setting.
        const bool notify = files->isPopupNotify();
        files->setPopupNotify(false);
        Director* director = Director::getInstance();
        Texture2D* texture =
            director && director->getTextureCache() ? director->getTextureCache()->addImage(textureName) : nullptr;
        files->setPopupNotify(notify);
        if (texture) {
            setTexture(texture);
            textureName.clear();
        }
    }
    if (!_texture) {
        auto data = dict.find("textureImageData");
        const std::string encoded = data != dict.end() ? data->second.asString() : std::string();
        // With neither a loadable file nor embedded data, initialisation still succeeds and the
        // system has no texture.
        if (!encoded.empty()) {
            unsigned char* decoded = nullptr;
            const std::size_t length =
                base64Decode(reinterpret_cast<const unsigned char*>(encoded.data()), encoded.size(), &decoded);
            // Takes ownership right away, so the decoded buffer is freed on the failure return
            // below as well. It pairs with free, not delete.
            std::unique_ptr<unsigned char, decltype(&std::free)> holder(decoded, &std::free);
            std::vector<unsigned char> inflated;
            // The data is compressed and then base64 encoded, so it is undone in the reverse
            // order. The size limit applies to the unpacked bytes, which a small input could
            // otherwise make very large.
            if (!decoded || !inflateBounded(decoded, length, inflated, MAX_EMBEDDED_IMAGE)) {
                log("ParticleSystem: the embedded texture of %s does not unpack", _plistFile.c_str());
                return false;
            }
            auto* image = new Image();
            const bool ok = image->initWithImageData(inflated.data(), static_cast<std::int64_t>(inflated.size()));
            Director* director = Director::getInstance();
            // The definition's path is part of the key, so embedded images from different files do
            // not replace one another in the cache.
            Texture2D* texture = ok && director && director->getTextureCache()
                                     ? director->getTextureCache()->addImage(image, _plistFile + textureName)
                                     : nullptr;
            image->release();
            if (!texture) {
                log("ParticleSystem: the embedded texture of %s is not an image", _plistFile.c_str());
                return false;
            }
            setTexture(texture);
        }
    }
    // Uses find to tell a missing key from a stored 0. The default of 1 leaves movement unchanged,
    // since update() multiplies by this value.
    auto flipped = dict.find("yCoordFlipped");
    _yCoordFlipped = flipped != dict.end() ? flipped->second.asInt() : 1;
    return true;
}

// ---------------------------------------------------------------- control

void ParticleSystem::onEnter()
{
    // The system runs only while its node is in a running scene; onExit undoes this registration.
    Node::onEnter();
    scheduleUpdateWithPriority(1);
}

void ParticleSystem::onExit()
{
    unscheduleUpdate();
    Node::onExit();
}

// Starts emission again and ends the life of every current particle without lowering the count
// itself. The next update removes them through its normal path.
void ParticleSystem::resetSystem()
{
    _isActive = true;
    _elapsed = 0;
    for (int i = 0; i < _particleCount; ++i)
        _particleData.lifeLeft[i] = 0;
}

// Ends emission only. Particles already alive go on moving and fading until their own life runs
// out.
void ParticleSystem::stopSystem()
{
    _isActive = false;
    _elapsed = _duration;
    _emitCounter = 0;
}

// Asks the load budget for the difference only: growing from 100 allocated particles to 250
// charges 150. It does not change the capacity, so the caller sets _allocatedParticles once the
// memory really exists.
bool ParticleSystem::chargeGrowth(int total, const std::string& file) const
{
    if (total <= _allocatedParticles)
        return true;
    // Growth a script asks for outside any load is a load of its own.
    LoadBudget::Use load;
    const std::uint64_t more = static_cast<std::uint64_t>(total - _allocatedParticles);
    return load->takePool(more, more * bytesPerParticle(),
                          (file.empty() ? std::string("a particle system") : file) + " (" + std::to_string(total) +
                              " particles)");
}

// A request above the capacity is lowered silently: with 100 allocated, asking for 500 gives 100.
// A total below the live count takes effect in the next emitting update, which drops the excess.
void ParticleSystem::setTotalParticles(int total, const std::string&)
{
    // The arrays hold allocatedCount particles; only the quad system grows them.
    _totalParticles = std::clamp(total, 0, _allocatedParticles);
}

void ParticleSystem::setTexture(Texture2D* texture)
{
    if (_texture == texture)
        return;
    // The new texture can differ in premultiplied alpha, so the blend pair has to be checked again
    // after the exchange.
    assignRetained(_texture, texture);
    updateBlendFunc();
}

void ParticleSystem::setBlendFunc(const BlendFunc& blendFunc)
{
    if (_blendFunc != blendFunc) {
        _blendFunc = blendFunc;
        updateBlendFunc();
    }
}

// Adapts only the default pair to the texture. If the texture's alpha is premultiplied the pair
// stays and opacity must also scale the colour; otherwise the source factor is changed. Any other
// pair counts as a deliberate choice and is left alone.
void ParticleSystem::updateBlendFunc()
{
    if (!_texture)
        return;
    _opacityModifyRGB = false;
    if (_blendFunc == BlendFunc{1, 0x303}) {
        if (_texture->hasPremultipliedAlpha())
            _opacityModifyRGB = true;
        else
            _blendFunc = BlendFunc{0x302, 0x303};
    }
}

bool ParticleSystem::isBlendAdditive() const
{
    return _blendFunc == BlendFunc{0x302, 1};
}

// Without a texture the non-additive case falls back to the default pair, which updateBlendFunc
// can still adapt when a texture arrives.
void ParticleSystem::setBlendAdditive(bool additive)
{
    if (additive)
        _blendFunc = BlendFunc{0x302, 1};
    else if (!_texture || _texture->hasPremultipliedAlpha())
        _blendFunc = BlendFunc{1, 0x303};
    else
        _blendFunc = BlendFunc{0x302, 0x303};
}

void ParticleSystem::setBatchNode(ParticleBatchNode* batchNode)
{
    // Setting the same node again must not renumber the slots, because removals may have
    // rearranged them since the system joined.
    if (_batchNode == batchNode)
        return;
    _batchNode = batchNode;
    if (batchNode)
        for (int i = 0; i < _totalParticles; ++i)
            _particleData.batchSlot[i] = static_cast<std::uint32_t>(i);
}

// Gives the emitter's place in the space that suits the position type: world space for FREE, the
// parent's space for RELATIVE. addParticles stores it with each particle, so the emitter's place
// at birth remains known after it moves.
Vec2 ParticleSystem::currentReferencePoint() const
{
    switch (_positionType) {
    case PositionType::FREE: return convertToWorldSpace(Vec2::ZERO);
    case PositionType::RELATIVE: return getPosition();
    default: return Vec2::ZERO;
    }
}

// ---------------------------------------------------------------- emission

void ParticleSystem::addParticles(int count)
{
    if (_paused)
        return;
    Draws draw;
    // Never past the arrays, never below no particle.
    count = std::clamp(count, -_particleCount, _allocatedParticles - _particleCount);
    const int first = _particleCount;
    // A negative count just cuts particles off the end. The loops below then have nothing to do,
    // since end lies before first.
    _particleCount += count;
    const int end = _particleCount;
    ParticleData& p = _particleData;

    // Life is drawn first because every rate below divides by it. A life of 0 makes those rates
    // infinite or NaN, but update() takes the elapsed time off and removes such a particle before
    // it applies them.
    for (int i = first; i < end; ++i)
        p.lifeLeft[i] = std::max(0.0f, _life + _lifeVar * draw.next());
    for (int i = first; i < end; ++i)
        p.positionX[i] = _sourcePosition.x + _posVar.x * draw.next();
    for (int i = first; i < end; ++i)
        p.positionY[i] = _sourcePosition.y + _posVar.y * draw.next();

    float* channels[] = {p.red, p.green, p.blue, p.alpha};
    float* rates[] = {p.redRate, p.greenRate, p.blueRate, p.alphaRate};
    const float starts[] = {_startColor.r, _startColor.g, _startColor.b, _startColor.a};
    const float startVars[] = {_startColorVar.r, _startColorVar.g, _startColorVar.b, _startColorVar.a};
    const float ends[] = {_endColor.r, _endColor.g, _endColor.b, _endColor.a};
    const float endVars[] = {_endColorVar.r, _endColorVar.g, _endColorVar.b, _endColorVar.a};
    for (int c = 0; c < 4; ++c)
        for (int i = first; i < end; ++i)
            channels[c][i] = clamp01(starts[c] + startVars[c] * draw.next());
    // The rate arrays hold the end colour for the moment; the next loop turns it into change per
    // second. Red from 0.76 to 0 over 3 seconds becomes about -0.253.
    for (int c = 0; c < 4; ++c)
        for (int i = first; i < end; ++i)
            rates[c][i] = clamp01(ends[c] + endVars[c] * draw.next());
    for (int c = 0; c < 4; ++c)
        for (int i = first; i < end; ++i)
            rates[c][i] = (rates[c][i] - channels[c][i]) / p.lifeLeft[i];

    for (int i = first; i < end; ++i)
        p.size[i] = std::max(0.0f, _startSize + _startSizeVar * draw.next());
    // The marker is compared before any variance is added, so _endSizeVar has no effect when sizes
    // are to stay constant.
    if (_endSize == START_SIZE_EQUAL_TO_END_SIZE) {
        for (int i = first; i < end; ++i)
            p.sizeRate[i] = 0;
    } else {
        for (int i = first; i < end; ++i)
            p.sizeRate[i] = (std::max(0.0f, _endSize + _endSizeVar * draw.next()) - p.size[i]) / p.lifeLeft[i];
    }
    for (int i = first; i < end; ++i)
        p.spin[i] = _startSpin + _startSpinVar * draw.next();
    for (int i = first; i < end; ++i)
        p.spinRate[i] = ((_endSpin + _endSpinVar * draw.next()) - p.spin[i]) / p.lifeLeft[i];

    const Vec2 reference = currentReferencePoint();
    for (int i = first; i < end; ++i) {
        p.birthX[i] = reference.x;
        p.birthY[i] = reference.y;
    }

    if (_emitterMode != Mode::GRAVITY) {
        for (int i = first; i < end; ++i)
            p.orbitRadius[i] = _startRadius + _startRadiusVar * draw.next();
        for (int i = first; i < end; ++i)
            p.orbitAngle[i] = (_angle + _angleVar * draw.next()) * DEG_TO_RAD;
        for (int i = first; i < end; ++i)
            p.orbitSpeed[i] = (_rotatePerSecond + _rotatePerSecondVar * draw.next()) * DEG_TO_RAD;
        // The same kind of marker as for size: the particle circles at the radius it was born
        // with.
        if (_endRadius == START_RADIUS_EQUAL_TO_END_RADIUS) {
            for (int i = first; i < end; ++i)
                p.orbitRadiusRate[i] = 0;
        } else {
            for (int i = first; i < end; ++i)
                p.orbitRadiusRate[i] = ((_endRadius + _endRadiusVar * draw.next()) - p.orbitRadius[i]) / p.lifeLeft[i];
        }
        // The remaining properties are read in gravity mode only, so they keep old values here.
        return;
    }
    for (int i = first; i < end; ++i)
        p.radialAcceleration[i] = _radialAccel + _radialAccelVar * draw.next();
    for (int i = first; i < end; ++i)
        p.tangentialAcceleration[i] = _tangentialAccel + _tangentialAccelVar * draw.next();
    for (int i = first; i < end; ++i) {
        // The angle is in degrees: 90 with speed 60 gives a velocity of about (0, 60).
        const float a = (_angle + _angleVar * draw.next()) * DEG_TO_RAD;
        const float s = _speed + _speedVar * draw.next();
        p.velocityX[i] = std::cos(a) * s;
        p.velocityY[i] = std::sin(a) * s;
        // Replaces the spin drawn above so that the particle points along its first velocity; (0,
        // 60) gives -90. The spin rate was worked out earlier and still applies.
        if (_rotationIsDir)
            p.spin[i] = -std::atan2(p.velocityY[i], p.velocityX[i]) * RAD_TO_DEG;
    }
}

// ---------------------------------------------------------------- the step

void ParticleSystem::update(float dt)
{
    if (_isActive && _emissionRate != 0) {
        // This is seconds per particle, so the counter is kept in time. At 100 a second and a step
        // of 0.016 the quotient is 1.6: one particle is emitted and 0.006 seconds carry over to
        // the next step.
        const float rate = 1.0f / _emissionRate;
        // Time is not saved up while the system is full, otherwise freed places would be refilled
        // in a burst. With 0 as first argument, max also returns 0 if the sum is NaN.
        if (_particleCount < _totalParticles)
            _emitCounter = std::max(0.0f, _emitCounter + dt);
        // Negative when the total was lowered below the live count. With 50 allowed and 80 alive
        // it is -30, which is then chosen and removes 30 particles.
        const float room = static_cast<float>(_totalParticles - _particleCount);
        const float wanted = _emitCounter / rate;
        // A negative or endless rate from a file must not overflow the count.
        const float limit = static_cast<float>(_allocatedParticles);
        // A NaN fails the comparison, so the room is taken instead.
        const float chosen = wanted < room ? wanted : room;
        const int n = static_cast<int>(std::clamp(std::isnan(chosen) ? room : chosen, -limit, limit));
        addParticles(n);
        _emitCounter -= rate * n;
        _elapsed = std::max(0.0f, _elapsed + dt);
        // The comparison is strict, so emission ends in the first step that goes beyond the
        // duration. DURATION_INFINITY never ends by time.
        if (_duration != DURATION_INFINITY && _duration < _elapsed)
            stopSystem();
    }

    ParticleData& p = _particleData;
    // Particles emitted a moment ago lose this step's time as well.
    for (int i = 0; i < _particleCount; ++i)
        p.lifeLeft[i] -= dt;

    for (int i = 0; i < _particleCount; ++i) {
        if (p.lifeLeft[i] > 0)
            continue;
        // Dead particles at the end are dropped first, so the one copied into the gap is alive, or
        // is i itself. With lives 2, 0, 3, 0 and i = 1 the count falls to 3, the particle with 3
        // moves to index 1 and two remain. Index i therefore needs no second look, but the order
        // of particles is not kept.
        while (_particleCount - 1 > i && p.lifeLeft[_particleCount - 1] <= 0)
            --_particleCount;
        p.copyParticle(i, _particleCount - 1);
        if (_batchNode) {
            const std::uint32_t slot = p.batchSlot[i];
            _batchNode->disableParticle(_atlasIndex + static_cast<int>(slot));
            p.batchSlot[_particleCount - 1] = slot;
        }
        --_particleCount;
        if (_particleCount == 0 && _isAutoRemoveOnFinish) {
            unscheduleUpdate();
            // Removal may destroy this node: nothing below may touch it.
            removeFromParentAndCleanup(true);
            return;
        }
    }

    if (_emitterMode == Mode::GRAVITY) {
        for (int i = 0; i < _particleCount; ++i) {
            Vec2 radial;
            const float px = p.positionX[i], py = p.positionY[i];
            // A particle exactly at the origin has no outward direction, so radial and tangential
            // pull are zero and gravity alone acts on it.
            if (px != 0 || py != 0) {
                const float length = std::sqrt(px * px + py * py);
                // Tiny coordinates can square to zero and give length 0 although they are not zero
                // themselves; dividing by that would spread infinities into the velocity.
                if (length >= 2e-37f)
                    radial = Vec2(px / length, py / length);
            }
            // The outward direction turned a quarter counterclockwise: (1, 0) becomes (0, 1).
            const Vec2 tangential(-radial.y, radial.x);
            const float ax =
                radial.x * p.radialAcceleration[i] + tangential.x * p.tangentialAcceleration[i] + _gravity.x;
            const float ay =
                radial.y * p.radialAcceleration[i] + tangential.y * p.tangentialAcceleration[i] + _gravity.y;
            // Velocity changes before position, so a particle already moves with this step's
            // acceleration.
            p.velocityX[i] += ax * dt;
            p.velocityY[i] += ay * dt;
            p.positionX[i] += p.velocityX[i] * dt * _yCoordFlipped;
            p.positionY[i] += p.velocityY[i] * dt * _yCoordFlipped;
        }
    } else {
        for (int i = 0; i < _particleCount; ++i) {
            p.orbitAngle[i] += p.orbitSpeed[i] * dt;
            p.orbitRadius[i] += p.orbitRadiusRate[i] * dt;
            // Position is rebuilt from angle and radius each step, so the start position drawn in
            // addParticles has no lasting effect in this mode. The minus sign puts angle 0 at the
            // left, at (-radius, 0).
            p.positionX[i] = -std::cos(p.orbitAngle[i]) * p.orbitRadius[i];
            p.positionY[i] = -std::sin(p.orbitAngle[i]) * p.orbitRadius[i] * _yCoordFlipped;
        }
    }
    // Colours need no clamp here: both ends were limited to 0 to 1 at birth, and a particle that
    // is still alive has not passed its end value.
    for (int i = 0; i < _particleCount; ++i) {
        p.red[i] += p.redRate[i] * dt;
        p.green[i] += p.greenRate[i] * dt;
        p.blue[i] += p.blueRate[i] * dt;
        p.alpha[i] += p.alphaRate[i] * dt;
        p.size[i] = std::max(0.0f, p.size[i] + p.sizeRate[i] * dt);
        p.spin[i] += p.spinRate[i] * dt;
    }

    // Comes after removal and movement so that the quads are built from the final state of this
    // step. A batched or hidden system then skips postStep.
    updateParticleQuads();
    if (isVisible() && !_batchNode)
        postStep();
}

} // namespace ge
