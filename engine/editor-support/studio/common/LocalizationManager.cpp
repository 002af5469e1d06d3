/*
 * Keeps a key-to-text table filled from a FlatBuffers language file. Each load starts from an
 * empty table, and a lookup without a match hands the key back. The current manager is the one
 * BinLocalizationManager instance, made on first use.
 */
#include "engine/editor-support/studio/common/LocalizationManager.h"

#include "engine/editor-support/studio/LanguageData_generated.h"
#include "engine/foundation/Data.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/FileUtils.h"

#include <new>

namespace ge::studio {

BinLocalizationManager* BinLocalizationManager::getInstance()
{
    static BinLocalizationManager* instance = new (std::nothrow) BinLocalizationManager();
    return instance;
}

BinLocalizationManager::BinLocalizationManager()
{
    _languageData.max_load_factor(1.0f);
}

bool BinLocalizationManager::loadLanguageData(const std::string& fileName)
{
    // Cleared before the file is read, so each failing return below leaves no texts of the earlier
    // language.
    _languageData.clear();
    const Data data = FileUtils::getInstance()->getDataFromFile(fileName);
    if (data.isNull())
        return false;
    // The accessors below follow offsets stored in the file, so the buffer is verified before any
    // of them is used.
    flatbuffers::Verifier verifier(data.getBytes(), static_cast<std::size_t>(data.getSize()));
    if (!lang::VerifyLanguageSetBuffer(verifier)) {
        log("Not a language file: %s", fileName.c_str());
        return false;
    }
    const auto* items = lang::GetLanguageSet(data.getBytes())->languageItems();
    if (!items || items->size() == 0)
        return false;
    for (const lang::LanguageItem* item : *items) {
        if (!item || !item->key() || item->key()->size() == 0)
            continue;
        // A repeated key keeps its last text. An item without a value stores an empty text, which
        // lookups return instead of the key.
        _languageData[item->key()->str()] = item->value() ? item->value()->str() : std::string();
    }
    return true;
}

std::string BinLocalizationManager::getLocalizedText(const std::string& key)
{
    auto it = _languageData.find(key);
    return it == _languageData.end() ? key : it->second;
}

ILocalizationManager* getCurrentLocalizationManager()
{
    static ILocalizationManager* current = BinLocalizationManager::getInstance();
    return current;
}

} // namespace ge::studio
