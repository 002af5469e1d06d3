#pragma once

#include "engine/foundation/UserDefaultsStore.h"

#include <map>
#include <set>
#include <string>

namespace ge {
namespace host {

// The user-defaults store of this host: an XML property list
// ("UserDefaults.plist" in the writable folder). UserDefaultsStore::standard()
// is the one instance.
class UserDefaultsStoreHost : public UserDefaultsStore {
public:
    bool has(const std::string& key);
    bool getNumber(const std::string& key, double* value) override;
    bool getBool(const std::string& key, bool* value) override;
    bool getInt(const std::string& key, int* value) override;
    bool getString(const std::string& key, std::string* value) override;
    bool getData(const std::string& key, Data* value) override;
    const char* kindOf(const std::string& key) override;

    void setBool(const std::string& key, bool value) override;
    void setInt(const std::string& key, int value) override;
    void setFloat(const std::string& key, float value) override;
    void setDouble(const std::string& key, double value) override;
    void setString(const std::string& key, const std::string& value) override;
    void setData(const std::string& key, const unsigned char* bytes, std::size_t size) override;
    void remove(const std::string& key) override;

    bool synchronize() override;
    std::size_t unsavedChanges() override;
    // Forgets what is in memory; the next access reads the file again (as a
    // new process would), from the writable folder of that moment.
    void reload();
    const std::string& filePath() override;

private:
    enum class Kind {
        Bool,
        Int,
        Float,
        Double,
        String,
        Data
    };
    struct Entry {
        Kind kind;
        double number = 0; // every numeric kind
        std::string bytes; // text or raw bytes
    };

    void load();
    Entry* find(const std::string& key);
    void set(const std::string& key, Entry entry);

    bool _loaded = false;
    std::set<std::string> _unsaved; // the keys the file does not hold as they are
    std::string _path;
    std::map<std::string, Entry> _entries;
};

} // namespace host
} // namespace ge
