/*
 * Reads and writes typed settings by key in the shared store, and moves values left in a legacy
 * XML file into it as they are read. A getter looks in the legacy file first; a value found there
 * goes into the store and leaves the file once the store is written. Setters and deletion remove
 * the legacy element before they touch the store. Their changes are written by flush, saveChanges,
 * destroyInstance or saveChangesAtExit, or along with a legacy move. getInstance sets the legacy
 * path, and while that is empty the legacy file is passed over.
 */
#include "engine/foundation/UserDefault.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/ScriptEngine.h"
#include "engine/foundation/UserDefaultsStore.h"
#include "engine/foundation/ZipUtils.h"
#include "engine/foundation/FileUtils.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <limits>
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <typeinfo>

namespace ge {

namespace {

// The legacy file older versions kept; values still in it move to the store.
std::string s_legacyPath;
// A flag of its own, because the path may be empty even after it has been asked for.
bool s_isLegacyPathInitialized = false;

UserDefaultsStore& store()
{
    return UserDefaultsStore::standard();
}

// A failed write at a frame's end holds the next ones back until this time,
// so that a disk that refuses costs a try a second, not one a frame.
std::optional<std::chrono::steady_clock::time_point> s_retryAt;

// Success also lifts the hold on frame-end writes, whoever asked for the write. Setting the hold
// is left to saveChanges.
bool writeStore()
{
    const bool written = store().synchronize();
    if (written)
        s_retryAt.reset();
    return written;
}

} // namespace

UserDefault* UserDefault::s_userDefault = nullptr;

UserDefault* UserDefault::getInstance()
{
    if (!s_isLegacyPathInitialized) {
        s_legacyPath = UserDefaultsStore::legacyFilePath();
        s_isLegacyPathInitialized = true;
    }
    if (!s_userDefault)
        s_userDefault = new (std::nothrow) UserDefault();
    return s_userDefault;
}

UserDefault::~UserDefault()
{
    // Not a Ref, and the director's reset ends it: a script's handle is told here.
    ScriptEngineRegistry::dropNativeBinding(this, typeid(UserDefault).name());
}

void UserDefault::destroyInstance()
{
    // Pending changes are written even while saveChanges is holding back. Only this object is
    // deleted; the store is reached through its own accessor.
    if (store().unsavedChanges() > 0)
        writeStore();
    delete s_userDefault;
    s_userDefault = nullptr;
}

// Asks about the store's own file, not the legacy XML file.
bool UserDefault::isXMLFileExist()
{
    return FileUtils::getInstance()->isFileExist(getXMLFilePath());
}

const std::string& UserDefault::getXMLFilePath()
{
    return store().filePath();
}

// The node returned belongs to doc, so doc must outlive its use. Keys are the element names
// directly under the root, and the first match wins. The file is read and parsed anew on each
// call, so the result reflects earlier removals.
tinyxml2::XMLElement* UserDefault::getXMLNodeForKey(const char* key, tinyxml2::XMLDocument* doc)
{
    if (!key || s_legacyPath.empty() || !FileUtils::getInstance()->isFileExist(s_legacyPath))
        return nullptr;
    const std::string text = FileUtils::getInstance()->getStringFromFile(s_legacyPath);
    if (text.empty()) {
        log("can not read xml file");
        return nullptr;
    }
    doc->Parse(text.c_str(), text.size());
    tinyxml2::XMLElement* root = doc->RootElement();
    if (!root) {
        log("read root node error");
        return nullptr;
    }
    tinyxml2::XMLElement* node = root->FirstChildElement();
    // A root without children has no values left to move. With the file removed, later calls stop
    // at the existence check above.
    if (!node) {
        FileUtils::getInstance()->removeFile(s_legacyPath);
        return nullptr;
    }
    for (; node; node = node->NextSiblingElement())
        if (std::strcmp(node->Value(), key) == 0)
            return node;
    return nullptr;
}

void UserDefault::deleteNode(tinyxml2::XMLDocument* doc, tinyxml2::XMLElement* node)
{
    // Null means the key was not found, which lets removeLegacyKey pass its lookup straight in.
    if (!node)
        return;
    node->Parent()->DeleteChild(node);
    // The whole document is written back without the node. The printer's size counts its
    // terminating zero, so one byte less goes to the file.
    tinyxml2::XMLPrinter printer;
    doc->Print(&printer);
    // A failure is logged there, with the path and the reason.
    FileUtils::replaceFileContents(std::string(printer.CStr(), printer.CStrSize() - 1), s_legacyPath);
}

// Copies the text out before the document is destroyed and leaves a filled element in the file;
// finishLegacyMove removes it later. An element without text is deleted at once and reported as
// not found, so the getter falls back to the store.
bool UserDefault::takeLegacyText(const char* key, std::string* text)
{
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* node = getXMLNodeForKey(key, &doc);
    if (!node)
        return false;
    if (node->GetText()) {
        *text = node->GetText();
        return true;
    }
    deleteNode(&doc, node);
    return false;
}

void UserDefault::removeLegacyKey(const char* key)
{
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    deleteNode(&doc, getXMLNodeForKey(key, &doc));
}

// The legacy element goes only once the store holds its value on disk: a
// store that cannot be written keeps the value where the next start finds it.
void UserDefault::finishLegacyMove(const char* key)
{
    // After a failed write the next getter for this key finds the legacy element again and repeats
    // the move.
    if (writeStore())
        removeLegacyKey(key);
}

namespace {

// The kinds of stored value each getter reads as its own: the number
// getters widen an integer, none reads another kind without a word.
struct GetterKinds {
    const char* getter;
    const char* kinds; // space-separated
};
// The names must equal the strings the getters pass to noteGetter; a getter without a row here
// would never be reported.
const GetterKinds kGetterKinds[] = {
    {"getBoolForKey", "boolean"},
    {"getIntegerForKey", "integer"},
    {"getFloatForKey", "integer float double"},
    {"getDoubleForKey", "integer float double"},
    {"getStringForKey", "string"},
    {"getDataForKey", "data"},
};

} // namespace

// Only reports a mismatch and changes nothing about the value returned. A null key or one the
// store does not hold is passed over.
void UserDefault::noteGetter(const char* key, const char* getter)
{
    const char* kind = key ? store().kindOf(key) : nullptr;
    if (!kind)
        return;
    for (const GetterKinds& g : kGetterKinds) {
        if (std::strcmp(g.getter, getter) != 0)
            continue;
        // Spaces around both strings make the search match whole words only. A "float" read with
        // getIntegerForKey looks for " float " in " integer " and is logged; read with
        // getDoubleForKey it is found and nothing is said.
        const std::string kinds = std::string(" ") + g.kinds + " ";
        if (kinds.find(std::string(" ") + kind + " ") == std::string::npos)
            logOnce("UserDefault: key '%s' holds %s %s value, read with %s (which reads: %s)", key,
                    std::strchr("aeiou", kind[0]) ? "an" : "a", kind, getter, g.kinds);
    }
}

// Each getter: a legacy value moves into the store, else the store answers,
// else the default.

bool UserDefault::getBoolForKey(const char* key, bool defaultValue)
{
    std::string text;
    if (takeLegacyText(key, &text)) {
        // Only the exact text "true" counts; "1" or "True" reads as false.
        const bool value = text == "true";
        store().setBool(key, value);
        finishLegacyMove(key);
        return value;
    }
    noteGetter(key, "getBoolForKey");
    bool value;
    // value has no content until the store fills it, so it is used only when the call succeeds.
    // The key test comes first and keeps a null key from the store.
    return key && store().getBool(key, &value) ? value : defaultValue;
}

int UserDefault::getIntegerForKey(const char* key, int defaultValue)
{
    std::string text;
    if (takeLegacyText(key, &text)) {
        // Saturated like the store's integers (atoi is undefined out of range).
        const long long read = std::strtoll(text.c_str(), nullptr, 10);
        // "99999999999" becomes 2147483647, and text that starts with no number becomes 0.
        const int value = static_cast<int>(
            std::clamp<long long>(read, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        store().setInt(key, value);
        finishLegacyMove(key);
        return value;
    }
    noteGetter(key, "getIntegerForKey");
    int value;
    return key && store().getInt(key, &value) ? value : defaultValue;
}

float UserDefault::getFloatForKey(const char* key, float defaultValue)
{
    std::string text;
    if (takeLegacyText(key, &text)) {
        const float value = static_cast<float>(std::atof(text.c_str()));
        store().setFloat(key, value);
        finishLegacyMove(key);
        return value;
    }
    noteGetter(key, "getFloatForKey");
    // The store hands every kind of number over as a double; it is narrowed only on return.
    double value;
    return key && store().getNumber(key, &value) ? static_cast<float>(value) : defaultValue;
}

double UserDefault::getDoubleForKey(const char* key, double defaultValue)
{
    std::string text;
    if (takeLegacyText(key, &text)) {
        const double value = std::atof(text.c_str());
        store().setDouble(key, value);
        finishLegacyMove(key);
        return value;
    }
    noteGetter(key, "getDoubleForKey");
    double value;
    return key && store().getNumber(key, &value) ? value : defaultValue;
}

std::string UserDefault::getStringForKey(const char* key, const std::string& defaultValue)
{
    std::string text;
    if (takeLegacyText(key, &text)) {
        store().setString(key, text);
        finishLegacyMove(key);
        return text;
    }
    noteGetter(key, "getStringForKey");
    std::string value;
    return key && store().getString(key, &value) ? value : defaultValue;
}

Data UserDefault::getDataForKey(const char* key, const Data& defaultValue)
{
    std::string text;
    if (takeLegacyText(key, &text)) {
        // Stays null when the text does not decode; the getter then goes on to the store and the
        // default.
        unsigned char* bytes = nullptr;
        const std::size_t n = base64Decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), &bytes);
        // Text that does not decode stays in the legacy file.
        if (bytes) {
            Data value;
            value.adoptBuffer(bytes, static_cast<std::int64_t>(n));
            store().setData(key, value.getBytes(), static_cast<std::size_t>(value.getSize()));
            finishLegacyMove(key);
            return value;
        }
    }
    noteGetter(key, "getDataForKey");
    Data value;
    return key && store().getData(key, &value) ? value : defaultValue;
}

void UserDefault::setBoolForKey(const char* key, bool value)
{
    if (!key)
        return;
    // The legacy element must go, or the next getter would find it and overwrite the new value in
    // the store with the old one. The other setters do the same.
    removeLegacyKey(key);
    store().setBool(key, value);
}

void UserDefault::setIntegerForKey(const char* key, int value)
{
    if (!key)
        return;
    removeLegacyKey(key);
    store().setInt(key, value);
}

void UserDefault::setFloatForKey(const char* key, float value)
{
    if (!key)
        return;
    removeLegacyKey(key);
    store().setFloat(key, value);
}

void UserDefault::setDoubleForKey(const char* key, double value)
{
    if (!key)
        return;
    removeLegacyKey(key);
    store().setDouble(key, value);
}

void UserDefault::setStringForKey(const char* key, const std::string& value)
{
    if (!key)
        return;
    removeLegacyKey(key);
    store().setString(key, value);
}

void UserDefault::setDataForKey(const char* key, const Data& value)
{
    if (!key)
        return;
    removeLegacyKey(key);
    store().setData(key, value.getBytes(), static_cast<std::size_t>(value.getSize()));
}

// Tries at once, even during the wait that saveChanges keeps after a failure.
void UserDefault::flush()
{
    writeStore();
}

void UserDefault::deleteValueForKey(const char* key)
{
    if (!key)
        return;
    // Both places must lose the key: an element left in the legacy file would bring the value back
    // on the next read.
    removeLegacyKey(key);
    store().remove(key);
}

// Expects to be called often and does nothing without changes. If a write fails at 10.0 s, the
// hold is set to 11.0 s: a call at 10.5 s returns at once and one at 11.0 s tries again.
void UserDefault::saveChanges(std::chrono::steady_clock::time_point now)
{
    if (store().unsavedChanges() == 0 || (s_retryAt && now < *s_retryAt))
        return;
    if (!writeStore())
        s_retryAt = now + std::chrono::seconds(1);
}

void UserDefault::saveChangesAtExit()
{
    // Counted before the write, so the message gives the number of changes that were waiting. The
    // hold is ignored, as no later frame will try again.
    const std::size_t unsaved = store().unsavedChanges();
    if (unsaved > 0 && !writeStore())
        log("user defaults: cannot write %s at exit; %zu changed key%s lost", store().filePath().c_str(), unsaved,
            unsaved == 1 ? "" : "s");
}

} // namespace ge
