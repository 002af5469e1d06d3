#pragma once
// Texts marked as localised in studio layouts are keys; the current manager
// gives the text shown for a key, or the key itself when it has none.
#include <string>
#include <unordered_map>

namespace ge::studio {

class ILocalizationManager {
public:
    virtual ~ILocalizationManager() = default;
    virtual bool loadLanguageData(const std::string& fileName) = 0;
    virtual std::string getLocalizedText(const std::string& key) = 0;
};

// Loads its table from a binary language file (key and text per item).
class BinLocalizationManager : public ILocalizationManager {
public:
    static BinLocalizationManager* getInstance();

    // Replaces the whole table; false (and an empty table) for a file that
    // is missing, not a language file, or holds no item.
    bool loadLanguageData(const std::string& fileName) override;
    std::string getLocalizedText(const std::string& key) override;

private:
    BinLocalizationManager();

    std::unordered_map<std::string, std::string> _languageData;
};

ILocalizationManager* getCurrentLocalizationManager();

} // namespace ge::studio
