/*
 * Keeps armature, animation and texture data by name, together with a record of what each export
 * file brought. Loading a file creates its record and hands the path to DataReaderHelper; the add
 * methods then store data, append the name to that record and mark the file as the name's owner.
 * Removing a file walks its record and drops only the names it still owns, then its sprite sheets.
 * Tables, records and owner maps must therefore change together.
 */
#include "engine/editor-support/studio/armature/data/ArmatureDataManager.h"

#include "engine/editor-support/studio/armature/data/DataReaderHelper.h"
#include "engine/editor-support/studio/armature/data/PlistFrameRegistry.h"
#include "engine/foundation/LoadBudget.h"

#include <new>
#include <utility>

namespace ge::studio {

namespace {
ArmatureDataManager* s_manager = nullptr;
}

ArmatureDataManager* ArmatureDataManager::getInstance()
{
    if (!s_manager) {
        s_manager = new (std::nothrow) ArmatureDataManager();
        // A manager whose init fails is dropped and null is returned; the next call tries again.
        if (s_manager && !s_manager->init()) {
            s_manager->release();
            s_manager = nullptr;
        }
    }
    return s_manager;
}

void ArmatureDataManager::destroyInstance()
{
    PlistFrameRegistry::destroyInstance();
    // Asked first, so that shutting down does not create a reader merely to destroy it.
    if (DataReaderHelper::hasInstance())
        DataReaderHelper::destroyInstance();
    // The static is cleared before the release, so a getInstance call made during teardown cannot
    // return the object being destroyed.
    ArmatureDataManager* manager = std::exchange(s_manager, nullptr);
    if (manager)
        manager->release();
}

bool ArmatureDataManager::init()
{
    _armatureDatas.clear();
    _animationDatas.clear();
    _textureDatas.clear();
    _armatureOwners.clear();
    _animationOwners.clear();
    _textureOwners.clear();
    return true;
}

// Each entry point is one load: the export and every sheet it names (or the
// one it is given) count together, so many sheets cannot each meet the limit
// afresh. An asynchronous read keeps the load for the sheets it delivers.
void ArmatureDataManager::addArmatureFileInfo(const std::string& configFilePath)
{
    LoadBudget::Use load;
    // Indexing creates an empty record, so getConfigFileRecord finds the path from now on even if
    // the file brings nothing.
    _configFileRecords[configFilePath];
    // Set before the load starts, so code asking isAutoLoadSpriteFile while the file is read sees
    // this call's choice. The flag is shared by the whole manager and keeps the value of the
    // latest call.
    _autoLoadSpriteFile = true;
    DataReaderHelper::getInstance()->loadFile(configFilePath);
}

void ArmatureDataManager::addArmatureFileInfo(const std::string& imagePath, const std::string& plistPath,
                                              const std::string& configFilePath)
{
    LoadBudget::Use load;
    _configFileRecords[configFilePath];
    // The caller names the sheet here, so automatic loading is turned off and the sheet is added
    // explicitly below.
    _autoLoadSpriteFile = false;
    DataReaderHelper::getInstance()->loadFile(configFilePath);
    addSpriteFrameFromFile(plistPath, imagePath, configFilePath);
}

void ArmatureDataManager::addArmatureFileInfoAsync(const std::string& configFilePath, Ref* target,
                                                   SEL_SCHEDULE selector)
{
    LoadBudget::Use load;
    _configFileRecords[configFilePath];
    _autoLoadSpriteFile = true;
    DataReaderHelper::getInstance()->loadFileAsync("", "", configFilePath, target, selector);
}

void ArmatureDataManager::addArmatureFileInfoAsync(const std::string& imagePath, const std::string& plistPath,
                                                   const std::string& configFilePath, Ref* target,
                                                   SEL_SCHEDULE selector)
{
    LoadBudget::Use load;
    _configFileRecords[configFilePath];
    _autoLoadSpriteFile = false;
    DataReaderHelper::getInstance()->loadFileAsync(imagePath, plistPath, configFilePath, target, selector);
    // The sheet is added within this call, without waiting for the progress callback.
    addSpriteFrameFromFile(plistPath, imagePath, configFilePath);
}

void ArmatureDataManager::addArmatureFileInfoAsync(const std::string& configFilePath,
                                                   std::function<void(float)> progress)
{
    LoadBudget::Use load;
    _configFileRecords[configFilePath];
    _autoLoadSpriteFile = true;
    DataReaderHelper::getInstance()->loadFileAsync("", "", configFilePath, nullptr, std::move(progress));
}

void ArmatureDataManager::addArmatureFileInfoAsync(const std::string& imagePath, const std::string& plistPath,
                                                   const std::string& configFilePath,
                                                   std::function<void(float)> progress)
{
    LoadBudget::Use load;
    _configFileRecords[configFilePath];
    _autoLoadSpriteFile = false;
    DataReaderHelper::getInstance()->loadFileAsync(imagePath, plistPath, configFilePath, nullptr, std::move(progress));
    addSpriteFrameFromFile(plistPath, imagePath, configFilePath);
}

void ArmatureDataManager::removeArmatureFileInfo(const std::string& configFilePath)
{
    // Taken out first: unloading calls out, and a caller may add the file again.
    ConfigFileRecord record = std::move(_configFileRecords[configFilePath]);
    // Indexing above creates a record for an unknown path; erasing it here leaves no trace, and
    // the empty record makes the loops below do nothing.
    _configFileRecords.erase(configFilePath);
    auto removeOwned = [&configFilePath](const std::vector<std::string>& names, auto& table, auto& owners) {
        for (const std::string& name : names) {
            const auto owner = owners.find(name);
            // If one file registers "hero" and a second registers it again, the second owns it,
            // and removing the first leaves the entry in place. A name listed twice in one record
            // is also skipped the second time, its owner being gone already.
            if (owner == owners.end() || owner->second != configFilePath)
                continue;
            owners.erase(owner);
            table.erase(name);
        }
    };
    removeOwned(record.armatureNames, _armatureDatas, _armatureOwners);
    removeOwned(record.animationNames, _animationDatas, _animationOwners);
    removeOwned(record.textureNames, _textureDatas, _textureOwners);
    // Sheets have no owner check: the list holds one entry for each addSpriteFrameFromFile call,
    // repeats included, so each add is matched by one removal.
    for (const std::string& plist : record.plistFiles)
        if (PlistFrameRegistry* registry = PlistFrameRegistry::getInstance())
            registry->removeFramesFromFile(plist);
    DataReaderHelper::getInstance()->forgetFile(configFilePath);
}

void ArmatureDataManager::addArmatureData(const std::string& name, ArmatureData* data,
                                          const std::string& configFilePath)
{
    if (!data)
        return;
    // Appended on each registration without looking for duplicates; removal copes with repeats
    // through the owner map.
    _configFileRecords[configFilePath].armatureNames.push_back(name);
    _armatureDatas.insert(name, data);
    // The latest registration takes the name over, which is what protects it when an earlier file
    // is removed.
    _armatureOwners[name] = configFilePath;
}

void ArmatureDataManager::addAnimationData(const std::string& name, AnimationData* data,
                                           const std::string& configFilePath)
{
    if (!data)
        return;
    _configFileRecords[configFilePath].animationNames.push_back(name);
    _animationDatas.insert(name, data);
    _animationOwners[name] = configFilePath;
}

void ArmatureDataManager::addTextureData(const std::string& name, TextureData* data, const std::string& configFilePath)
{
    if (!data)
        return;
    _configFileRecords[configFilePath].textureNames.push_back(name);
    _textureDatas.insert(name, data);
    _textureOwners[name] = configFilePath;
}

ArmatureData* ArmatureDataManager::getArmatureData(const std::string& name)
{
    return _armatureDatas.at(name);
}
AnimationData* ArmatureDataManager::getAnimationData(const std::string& name)
{
    return _animationDatas.at(name);
}
TextureData* ArmatureDataManager::getTextureData(const std::string& name)
{
    return _textureDatas.at(name);
}

// The name stays in its file's record, but without an owner the later removal of that file passes
// over it. Erasing only the data would leave a stale owner behind. The two removals below work the
// same way.
void ArmatureDataManager::removeArmatureData(const std::string& name)
{
    _armatureDatas.erase(name);
    _armatureOwners.erase(name);
}
void ArmatureDataManager::removeAnimationData(const std::string& name)
{
    _animationDatas.erase(name);
    _animationOwners.erase(name);
}
void ArmatureDataManager::removeTextureData(const std::string& name)
{
    _textureDatas.erase(name);
    _textureOwners.erase(name);
}

void ArmatureDataManager::addSpriteFrameFromFile(const std::string& plistPath, const std::string& imagePath,
                                                 const std::string& configFilePath)
{
    // Recorded even when no registry is available, so the list shows what was asked for, not what
    // was loaded.
    _configFileRecords[configFilePath].plistFiles.push_back(plistPath);
    if (PlistFrameRegistry* registry = PlistFrameRegistry::getInstance())
        registry->addFramesFromFile(plistPath, imagePath);
}

const ConfigFileRecord* ArmatureDataManager::getConfigFileRecord(const std::string& configFilePath) const
{
    // Uses find because indexing would add a record for an unknown path. The returned pointer
    // stays valid while other files are added, as unordered_map does not move its elements, but
    // not after this path is removed.
    const auto it = _configFileRecords.find(configFilePath);
    return it == _configFileRecords.end() ? nullptr : &it->second;
}

} // namespace ge::studio
