#pragma once

#include "engine/foundation/Data.h"

#include <cstddef>
#include <string>

namespace ge {

// The platform's user-defaults store that UserDefault keeps its values in:
// typed values by key, kept in memory and written to disk when synchronised.
// The host supplies it, as it supplies the file utilities. Main thread only.
class UserDefaultsStore {
public:
    // The process's store; defined by the host.
    static UserDefaultsStore& standard();
    // The legacy settings file, "UserDefault.xml" in the per-user caches
    // folder; defined by the host.
    static std::string legacyFilePath();

    virtual ~UserDefaultsStore() = default;

    // Readings of a stored number (false for a key that holds no number).
    virtual bool getNumber(const std::string& key, double* value) = 0;
    virtual bool getBool(const std::string& key, bool* value) = 0;
    virtual bool getInt(const std::string& key, int* value) = 0;
    virtual bool getString(const std::string& key, std::string* value) = 0;
    virtual bool getData(const std::string& key, Data* value) = 0;
    // The kind of value the key holds ("boolean", "integer", "float",
    // "double", "string" or "data"), or null when it holds none.
    virtual const char* kindOf(const std::string& key) = 0;

    virtual void setBool(const std::string& key, bool value) = 0;
    virtual void setInt(const std::string& key, int value) = 0;
    virtual void setFloat(const std::string& key, float value) = 0;
    virtual void setDouble(const std::string& key, double value) = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;
    virtual void setData(const std::string& key, const unsigned char* bytes, std::size_t size) = 0;
    virtual void remove(const std::string& key) = 0;

    // Writes the file now (atomically); false when it could not be written.
    virtual bool synchronize() = 0;
    // How many keys were set or deleted since the file was last written (0
    // when it holds every value).
    virtual std::size_t unsavedChanges() = 0;
    virtual const std::string& filePath() = 0;
};

} // namespace ge
