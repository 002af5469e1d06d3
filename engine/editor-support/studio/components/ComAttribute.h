#pragma once
// Typed values by key for scripts and game code: values set at run time, and
// behind them the top-level members of a JSON file named by the scene.
#include "engine/foundation/Value.h"
#include "engine/scene/Component.h"

#include <rapidjson/fwd.h>

#include <memory>
#include <string>

namespace ge::studio {

class ComAttribute : public Component {
public:
    static const char* const ComponentName;

    static ComAttribute* create();
    static Ref* createInstance();
    ~ComAttribute() override;

    bool init() override;
    // Reads a ComponentSourceData: the entry's file (resource type 0) is parsed.
    bool readEditorData(void* data) override;

    void setInt(const std::string& key, int value);
    void setFloat(const std::string& key, float value);
    void setBool(const std::string& key, bool value);
    void setString(const std::string& key, const std::string& value);
    // A value set under the key, else the file's member of that name (0,
    // 0, false when it is of another kind), else the default.
    int getInt(const std::string& key, int defaultValue = 0) const;
    float getFloat(const std::string& key, float defaultValue = 0.0f) const;
    bool getBool(const std::string& key, bool defaultValue = false) const;
    // A file member that is not a text gives the default.
    std::string getString(const std::string& key, const std::string& defaultValue = "") const;
    // Reads and parses a JSON file as the fallback document; false on a
    // read or parse error (the values set stay).
    bool parse(const std::string& jsonFile);

protected:
    ComAttribute();

    const Value* setValue(const std::string& key) const;
    const rapidjson::Value* documentMember(const std::string& key) const;

    ValueMap _dict;
    std::unique_ptr<rapidjson::Document> _doc;
};

} // namespace ge::studio
