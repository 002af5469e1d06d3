#pragma once
// Typed reads with defaults over a parsed JSON value, as the old studio
// readers use them: absence, null, or a value of another kind gives the
// default, never an error.
#include <rapidjson/fwd.h>

namespace ge::studio {

class JsonValueHelper {
public:
    static JsonValueHelper* getInstance();

    // The member, or a shared null value when it is missing.
    const rapidjson::Value& getSubValue(const rapidjson::Value& value, const char* key) const;
    // Element i of the array member (or of the array itself); a shared null
    // value when either is missing.
    const rapidjson::Value& getArrayItemOfKey(const rapidjson::Value& value, const char* key, int index) const;
    const rapidjson::Value& getObjectItemOfKey(const rapidjson::Value& value, const char* key, int index) const;
    const rapidjson::Value& getArrayItem(const rapidjson::Value& value, int index) const;

    int getIntValue(const rapidjson::Value& value, const char* key, int defaultValue = 0) const;
    float getFloatValue(const rapidjson::Value& value, const char* key, float defaultValue = 0.0f) const;
    bool getBoolValue(const rapidjson::Value& value, const char* key, bool defaultValue = false) const;
    const char* getStringValue(const rapidjson::Value& value, const char* key,
                               const char* defaultValue = nullptr) const;
    int getArrayCount(const rapidjson::Value& value, const char* key, int defaultValue = 0) const;
    float getFloatFromArray(const rapidjson::Value& value, const char* key, int index, float defaultValue = 0.0f) const;
    const char* getStringValueFromArray(const rapidjson::Value& value, const char* key, int index,
                                        const char* defaultValue = nullptr) const;

    bool isValid(const rapidjson::Value& value) const;
    bool hasKey(const rapidjson::Value& value, const char* key) const;
    bool isValidArrayIndex(const rapidjson::Value& value, int index) const;

private:
    JsonValueHelper() = default;
};

} // namespace ge::studio
