#include "engine/3d/Animation3D.h"

#include "engine/3d/Bundle3D.h"
#include "engine/foundation/FileUtils.h"

#include <map>
#include <memory>
#include <new>
#include <vector>

namespace ge {

Animation3D::Curve::~Curve()
{
    if (translateCurve)
        translateCurve->release();
    if (rotCurve)
        rotCurve->release();
    if (scaleCurve)
        scaleCurve->release();
}

Animation3D* Animation3D::create(const std::string& filename, const std::string& animationName)
{
    const std::string key = FileUtils::getInstance()->fullPathForFilename(filename) + "#" + animationName;
    if (Animation3D* cached = Animation3DCache::getInstance()->getAnimation(key))
        return cached;
    auto* animation = new (std::nothrow) Animation3D();
    if (!animation)
        return nullptr;
    if (!animation->initWithFile(filename, animationName)) {
        delete animation;
        return nullptr;
    }
    animation->autorelease();
    return animation;
}

Animation3D::~Animation3D()
{
    for (auto& [name, curve] : _boneCurves)
        delete curve;
}

bool Animation3D::initWithFile(const std::string& filename, const std::string& animationName)
{
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(filename);
    Bundle3D* bundle = Bundle3D::createBundle();
    if (!bundle)
        return false;
    Animation3DData data;
    const bool loaded = bundle->load(fullPath) && bundle->loadAnimationData(animationName, &data);
    Bundle3D::destroyBundle(bundle);
    if (!loaded)
        return false;
    init(data);
    Animation3DCache::getInstance()->addAnimation(fullPath + "#" + animationName, this);
    return true;
}

namespace {

template <int N, class Key, class Fill>
void buildCurves(const std::map<std::string, std::vector<Key>>& keys,
                 std::unordered_map<std::string, Animation3D::Curve*>& curves,
                 AnimationCurve<N>* Animation3D::Curve::*slot, Fill fill)
{
    for (const auto& [name, list] : keys) {
        Animation3D::Curve*& curve = curves[name];
        if (!curve)
            curve = new Animation3D::Curve();
        if (list.empty())
            continue;
        std::vector<float> times;
        std::vector<float> values;
        for (const Key& key : list) {
            times.push_back(key.time);
            fill(key, values);
        }
        AnimationCurve<N>* built =
            AnimationCurve<N>::create(times.data(), values.data(), static_cast<int>(list.size()));
        if (!built)
            continue;
        built->retain();
        if (curve->*slot)
            (curve->*slot)->release();
        curve->*slot = built;
    }
}

} // namespace

bool Animation3D::init(const Animation3DData& data)
{
    _duration = data.totalTime;
    const auto vec3 = [](const Animation3DData::Vec3Key& key, std::vector<float>& values) {
        values.insert(values.end(), {key.key.x, key.key.y, key.key.z});
    };
    const auto quat = [](const Animation3DData::QuatKey& key, std::vector<float>& values) {
        values.insert(values.end(), {key.key.x, key.key.y, key.key.z, key.key.w});
    };
    buildCurves<3>(data.translationKeys, _boneCurves, &Curve::translateCurve, vec3);
    buildCurves<4>(data.rotationKeys, _boneCurves, &Curve::rotCurve, quat);
    buildCurves<3>(data.scaleKeys, _boneCurves, &Curve::scaleCurve, vec3);
    return true;
}

Animation3D::Curve* Animation3D::getBoneCurveByName(const std::string& name) const
{
    const auto found = _boneCurves.find(name);
    return found == _boneCurves.end() ? nullptr : found->second;
}

Animation3DCache* Animation3DCache::getInstance()
{
    static Animation3DCache* instance = new Animation3DCache();
    return instance;
}

Animation3D* Animation3DCache::getAnimation(const std::string& key) const
{
    const auto found = _animations.find(key);
    return found == _animations.end() ? nullptr : found->second;
}

void Animation3DCache::addAnimation(const std::string& key, Animation3D* animation)
{
    if (!animation || _animations.count(key))
        return;
    animation->retain();
    _animations.emplace(key, animation);
}

} // namespace ge
