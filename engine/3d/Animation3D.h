#pragma once
// One skeletal animation clip of a model file: per bone (or node) name up to
// three curves (translation, rotation, scale) over normalised time. Clips are
// kept by full path and name, so every player of one animation shares one.
#include "engine/3d/AnimationCurve.h"
#include "engine/foundation/Ref.h"

#include <string>
#include <unordered_map>

namespace ge {

struct Animation3DData;

class Animation3D : public Ref {
public:
    struct Curve {
        Curve() = default;
        Curve(const Curve&) = delete;
        Curve& operator=(const Curve&) = delete;
        ~Curve();

        AnimationCurve<3>* translateCurve = nullptr;
        AnimationCurve<4>* rotCurve = nullptr;
        AnimationCurve<3>* scaleCurve = nullptr;
    };

    // The shared clip, or null when the file or the animation cannot be read.
    static Animation3D* create(const std::string& filename, const std::string& animationName = "");

    ~Animation3D() override;

    bool initWithFile(const std::string& filename, const std::string& animationName);
    bool init(const Animation3DData& data);
    float getDuration() const { return _duration; }
    Curve* getBoneCurveByName(const std::string& name) const;
    const std::unordered_map<std::string, Curve*>& getBoneCurves() const { return _boneCurves; }

protected:
    Animation3D() = default;

    std::unordered_map<std::string, Curve*> _boneCurves;
    float _duration = 0.0f;
};

class Animation3DCache {
public:
    static Animation3DCache* getInstance();

    Animation3D* getAnimation(const std::string& key) const;
    void addAnimation(const std::string& key, Animation3D* animation);

private:
    std::unordered_map<std::string, Animation3D*> _animations;
};

} // namespace ge
