/*
 * Answers typed lookups by key from two layers: values set in code, kept in _dict, and behind them
 * the members of a parsed JSON document. The getters ask setValue first and documentMember second,
 * so a value set at run time hides a file member of the same name. readEditorData fills the
 * document from a scene entry by way of parse; the setters work with or without a file.
 */
#include "engine/editor-support/studio/components/ComAttribute.h"

#include "engine/editor-support/studio/components/ComponentSourceData.h"
#include "engine/editor-support/studio/common/JsonValueHelper.h"
#include "engine/foundation/ObjectFactory.h"
#include "engine/foundation/FileUtils.h"
#include "engine/scene/CreateNode.h"

#include <rapidjson/document.h>

namespace ge::studio {

const char* const ComAttribute::ComponentName = "GEComAttribute";

namespace {
// The static object hands createInstance to the factory before main code asks for it; the name
// registered here differs from ComponentName.
const ObjectFactory::TypeEntry registration("ComAttribute", &ComAttribute::createInstance);
} // namespace

ComAttribute::ComAttribute() : _doc(new (std::nothrow) rapidjson::Document())
{
    _name = ComponentName;
}

ComAttribute::~ComAttribute() = default;

ComAttribute* ComAttribute::create()
{
    return initAndAutorelease(new (std::nothrow) ComAttribute(), [](ComAttribute* c) { return c->init(); });
}

Ref* ComAttribute::createInstance()
{
    return create();
}

bool ComAttribute::init()
{
    // The constructor allocates without throwing, so a failed allocation first shows here.
    return _doc != nullptr;
}

void ComAttribute::setInt(const std::string& key, int value)
{
    _dict[key] = Value(value);
}

void ComAttribute::setFloat(const std::string& key, float value)
{
    _dict[key] = Value(value);
}

void ComAttribute::setBool(const std::string& key, bool value)
{
    _dict[key] = Value(value);
}

void ComAttribute::setString(const std::string& key, const std::string& value)
{
    _dict[key] = Value(value);
}

// Looks a key up in _dict and changes nothing; null tells a key never set apart from one set to 0
// or false.
const Value* ComAttribute::setValue(const std::string& key) const
{
    auto found = _dict.find(key);
    return found == _dict.end() ? nullptr : &found->second;
}

const rapidjson::Value* ComAttribute::documentMember(const std::string& key) const
{
    // Until a parse succeeds the document is not an object, and FindMember may only be called on
    // one.
    if (!_doc || !_doc->IsObject())
        return nullptr;
    auto member = _doc->FindMember(key.c_str());
    return member == _doc->MemberEnd() ? nullptr : &member->value;
}

int ComAttribute::getInt(const std::string& key, int defaultValue) const
{
    if (const Value* value = setValue(key))
        return value->asInt();
    if (documentMember(key))
        return JsonValueHelper::getInstance()->getIntValue(*_doc, key.c_str(), 0);
    return defaultValue;
}

float ComAttribute::getFloat(const std::string& key, float defaultValue) const
{
    if (const Value* value = setValue(key))
        return value->asFloat();
    if (documentMember(key))
        return JsonValueHelper::getInstance()->getFloatValue(*_doc, key.c_str(), 0.0f);
    return defaultValue;
}

bool ComAttribute::getBool(const std::string& key, bool defaultValue) const
{
    if (const Value* value = setValue(key))
        return value->asBool();
    if (documentMember(key))
        return JsonValueHelper::getInstance()->getBoolValue(*_doc, key.c_str(), false);
    return defaultValue;
}

std::string ComAttribute::getString(const std::string& key, const std::string& defaultValue) const
{
    if (const Value* value = setValue(key))
        return value->asString();
    // Built with the explicit length, so a text holding a zero character is not cut short.
    if (const rapidjson::Value* member = documentMember(key))
        return member->IsString() ? std::string(member->GetString(), member->GetStringLength()) : defaultValue;
    return defaultValue;
}

bool ComAttribute::parse(const std::string& jsonFile)
{
    if (!_doc)
        return false;
    const std::string text = FileUtils::getInstance()->getStringFromFile(jsonFile);
    // Iterative: a deeply nested file must not exhaust the stack.
    _doc->Parse<rapidjson::kParseIterativeFlag>(text.c_str());
    // An unreadable file arrives as empty text and counts as a failure.
    return !text.empty() && !_doc->HasParseError();
}

bool ComAttribute::readEditorData(void* data)
{
    ComponentEntry entry;
    // 3 is the position of the file data in a binary entry; JSON entries are read by key instead.
    if (!readComponentEntry(static_cast<ComponentSourceData*>(data), 3, &entry) || !entry.hasClassName)
        return false;
    if (!entry.hasFileData || !entry.hasPath || entry.resourceType != 0)
        return false;
    _name = entry.hasName ? entry.name : entry.className;
    // An empty path means the name was refused or not resolved, so nothing is parsed.
    const std::string path = fullPathOfSceneResource(entry.path);
    return !path.empty() && parse(path);
}

} // namespace ge::studio
