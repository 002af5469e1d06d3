#pragma once
// Every armature, animation and texture description read from export files,
// by name, with what each export file brought so removing the file removes
// exactly that (and unloads its sprite sheets).
#include "engine/editor-support/studio/armature/data/ArmatureDatas.h"
#include "engine/foundation/Map.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Scheduler.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ge::studio {

struct ConfigFileRecord {
    std::vector<std::string> plistFiles;
    std::vector<std::string> armatureNames;
    std::vector<std::string> animationNames;
    std::vector<std::string> textureNames;
};

class ArmatureDataManager : public Ref {
public:
    static ArmatureDataManager* getInstance();
    static void destroyInstance();

    virtual bool init();

    void addArmatureFileInfo(const std::string& configFilePath);
    void addArmatureFileInfo(const std::string& imagePath, const std::string& plistPath,
                             const std::string& configFilePath);
    void addArmatureFileInfoAsync(const std::string& configFilePath, Ref* target, SEL_SCHEDULE selector);
    void addArmatureFileInfoAsync(const std::string& imagePath, const std::string& plistPath,
                                  const std::string& configFilePath, Ref* target, SEL_SCHEDULE selector);
    // The same with a progress function (the script bindings' form).
    void addArmatureFileInfoAsync(const std::string& configFilePath, std::function<void(float)> progress);
    void addArmatureFileInfoAsync(const std::string& imagePath, const std::string& plistPath,
                                  const std::string& configFilePath, std::function<void(float)> progress);
    virtual void removeArmatureFileInfo(const std::string& configFilePath);

    void addArmatureData(const std::string& name, ArmatureData* data, const std::string& configFilePath = "");
    void addAnimationData(const std::string& name, AnimationData* data, const std::string& configFilePath = "");
    void addTextureData(const std::string& name, TextureData* data, const std::string& configFilePath = "");
    ArmatureData* getArmatureData(const std::string& name);
    AnimationData* getAnimationData(const std::string& name);
    TextureData* getTextureData(const std::string& name);
    void removeArmatureData(const std::string& name);
    void removeAnimationData(const std::string& name);
    void removeTextureData(const std::string& name);

    void addSpriteFrameFromFile(const std::string& plistPath, const std::string& imagePath,
                                const std::string& configFilePath = "");
    bool isAutoLoadSpriteFile() const { return _autoLoadSpriteFile; }

    const Map<std::string, ArmatureData*>& getArmatureDatas() const { return _armatureDatas; }
    const Map<std::string, AnimationData*>& getAnimationDatas() const { return _animationDatas; }
    const Map<std::string, TextureData*>& getTextureDatas() const { return _textureDatas; }
    // Null when the path was never named.
    const ConfigFileRecord* getConfigFileRecord(const std::string& configFilePath) const;

private:
    ArmatureDataManager() = default;
    ~ArmatureDataManager() override = default;

    Map<std::string, ArmatureData*> _armatureDatas;
    Map<std::string, AnimationData*> _animationDatas;
    Map<std::string, TextureData*> _textureDatas;
    bool _autoLoadSpriteFile = false;
    std::unordered_map<std::string, ConfigFileRecord> _configFileRecords;
    // The file that last registered each name: removing a file leaves the
    // names a later file took over (armatures may be running on them).
    std::unordered_map<std::string, std::string> _armatureOwners;
    std::unordered_map<std::string, std::string> _animationOwners;
    std::unordered_map<std::string, std::string> _textureOwners;
};

} // namespace ge::studio
