#pragma once

#include "engine/foundation/Data.h"

#include <map>
#include <string>

namespace ge {
namespace host {

// The platform's user-defaults store on this host: typed values by key, kept
// in memory and written as an XML property list ("UserDefaults.plist" in the
// writable folder) when synchronised. Main thread only.
class UserDefaultsStore {
public:
    static UserDefaultsStore& standard();

    // The legacy settings file, "UserDefault.xml" in the per-user caches folder.
    static std::string legacyFilePath();

    bool has(const std::string& key);
    // Readings of a stored number (false for a key that holds no number).
    bool getNumber(const std::string& key, double* value);
    bool getBool(const std::string& key, bool* value);
    bool getInt(const std::string& key, int* value);
    bool getString(const std::string& key, std::string* value);
    bool getData(const std::string& key, Data* value);

    void setBool(const std::string& key, bool value);
    void setInt(const std::string& key, int value);
    void setFloat(const std::string& key, float value);
    void setDouble(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);
    void setData(const std::string& key, const unsigned char* bytes, std::size_t size);
    void remove(const std::string& key);

    // Writes the file now (atomically); false when it could not be written.
    bool synchronize();
    // Writes the file if values changed since it was last written: what the
    // device's store does on its own before the app ends.
    bool saveChanges();
    // Forgets what is in memory; the next access reads the file again (as a
    // new process would), from the writable folder of that moment.
    void reload();
    const std::string& filePath();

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
    bool _unsaved = false;
    std::string _path;
    std::map<std::string, Entry> _entries;
};

} // namespace host
} // namespace ge
