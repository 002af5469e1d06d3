/*
 * Keeps typed settings in memory and stores them as an XML property list. The first access to a
 * value loads the file, after which reads and changes work on the map alone; a change only marks
 * its key as unsaved. synchronize() rewrites the whole file from the map and clears those marks
 * once the write succeeds. Numeric kinds share one double, so a number can be read as another
 * numeric type, while strings and data are returned only by their own getters. Nothing here locks,
 * so callers must not use the store from several threads at once.
 */
#include "engine/platform/host/device/UserDefaultsStoreHost.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/ZipUtils.h"
#include "engine/platform/host/device/FileUtilsHost.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace ge {
namespace host {

namespace {

std::string base64Encode(const std::string& in)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                           static_cast<unsigned char>(in[i + 2]);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One or two bytes are left over, and padding fills the group to four characters: "A" gives
    // "QQ==" and "AB" gives "QUI=".
    if (i < in.size()) {
        unsigned v = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size())
            v |= static_cast<unsigned char>(in[i + 1]) << 8;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < in.size() ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

} // namespace

const std::string& UserDefaultsStoreHost::filePath()
{
    // The path is fixed at first use; a writable folder changed later is noticed only after
    // reload() clears it.
    if (_path.empty())
        _path = FileUtils::getInstance()->getWritablePath() + "UserDefaults.plist";
    return _path;
}

void UserDefaultsStoreHost::reload()
{
    // Changes not yet synchronised are discarded, not written.
    _loaded = false;
    _unsaved.clear();
    _path.clear();
    _entries.clear();
}

namespace {

// Out-of-range and NaN readings are clamped rather than undefined.
double saturateToInt(double d)
{
    if (std::isnan(d))
        return 0;
    // Both int limits are exact in a double, so the later cast to int is defined: 1e12 becomes
    // 2147483647.
    return std::fmax(std::fmin(d, std::numeric_limits<int>::max()), std::numeric_limits<int>::min());
}

} // namespace

void UserDefaultsStoreHost::load()
{
    if (_loaded)
        return;
    // Set before reading, so that a missing or unreadable file is tried once and not again on
    // every access.
    _loaded = true;
    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLError error = doc.LoadFile(filePath().c_str());
    if (error != tinyxml2::XML_SUCCESS) {
        // No file yet is the first start; any other failure costs the saved
        // values (the next write replaces the file), so it is said.
        if (error != tinyxml2::XML_ERROR_FILE_NOT_FOUND)
            log("user defaults: cannot read %s (%s); starting empty", _path.c_str(), doc.ErrorStr());
        return;
    }
    const auto* root = doc.RootElement();
    const auto* dict = root ? root->FirstChildElement("dict") : nullptr;
    if (!dict) {
        log("user defaults: %s is not a property list; starting empty", _path.c_str());
        return;
    }
    // A property list dict is a flat run of key and value elements, so each key's value is the
    // element right after it. If a value is absent, the next element is another "key", which
    // matches no branch below and is skipped.
    for (const auto* k = dict->FirstChildElement("key"); k; k = k->NextSiblingElement("key")) {
        const auto* v = k->NextSiblingElement();
        if (!v || !k->GetText())
            continue;
        const char* name = v->Name();
        // GetText gives null for an element without text, so an empty string value is read as ""
        // here.
        const char* text = v->GetText() ? v->GetText() : "";
        Entry e{Kind::String, 0, {}};
        if (!std::strcmp(name, "true") || !std::strcmp(name, "false")) {
            e.kind = Kind::Bool;
            e.number = name[0] == 't';
        } else if (!std::strcmp(name, "integer")) {
            // A stored integer out of int's range saturates, so every later
            // conversion (reading, writing back) stays defined.
            e.kind = Kind::Int;
            e.number = saturateToInt(std::strtod(text, nullptr));
        } else if (!std::strcmp(name, "real")) {
            const char* type = v->Attribute("type");
            // The type attribute is what synchronize() adds to tell a float from a double; a plain
            // "real" is taken as a double.
            e.kind = type && !std::strcmp(type, "float") ? Kind::Float : Kind::Double;
            e.number = std::strtod(text, nullptr);
        } else if (!std::strcmp(name, "string")) {
            e.bytes = text;
        } else if (!std::strcmp(name, "data")) {
            e.kind = Kind::Data;
            unsigned char* bytes = nullptr;
            const std::size_t n = base64Decode(reinterpret_cast<const unsigned char*>(text), std::strlen(text), &bytes);
            // The entry takes its own copy of the decoded bytes, as the decoder's buffer is freed
            // right after.
            e.bytes.assign(reinterpret_cast<char*>(bytes), n);
            std::free(bytes);
        } else {
            continue;
        }
        // When a key appears twice in the file, the later value wins.
        _entries[k->GetText()] = std::move(e);
    }
}

// The pointer refers into the map and stays valid until that key is removed or the store reloaded;
// a later set() changes the entry it points to.
UserDefaultsStoreHost::Entry* UserDefaultsStoreHost::find(const std::string& key)
{
    load();
    auto it = _entries.find(key);
    return it == _entries.end() ? nullptr : &it->second;
}

void UserDefaultsStoreHost::set(const std::string& key, Entry entry)
{
    // Loading must come first: a load after the assignment would put the file's older value back
    // over the new one.
    load();
    _entries[key] = std::move(entry);
    // The key is marked even if the new value equals the old.
    _unsaved.insert(key);
}

bool UserDefaultsStoreHost::has(const std::string& key)
{
    return find(key) != nullptr;
}

// Booleans count as numbers, 1 or 0. When the key is missing or holds text or data, the output is
// left untouched, and getBool and getInt follow the same rule.
bool UserDefaultsStoreHost::getNumber(const std::string& key, double* value)
{
    const Entry* e = find(key);
    if (!e || e->kind == Kind::String || e->kind == Kind::Data)
        return false;
    *value = e->number;
    return true;
}

bool UserDefaultsStoreHost::getBool(const std::string& key, bool* value)
{
    double d;
    if (!getNumber(key, &d))
        return false;
    *value = d != 0;
    return true;
}

bool UserDefaultsStoreHost::getInt(const std::string& key, int* value)
{
    // The fraction is dropped and the range clamped: a stored 3.9 reads as 3.
    double d;
    if (!getNumber(key, &d))
        return false;
    *value = static_cast<int>(saturateToInt(d));
    return true;
}

bool UserDefaultsStoreHost::getString(const std::string& key, std::string* value)
{
    const Entry* e = find(key);
    if (!e || e->kind != Kind::String)
        return false;
    *value = e->bytes;
    return true;
}

bool UserDefaultsStoreHost::getData(const std::string& key, Data* value)
{
    const Entry* e = find(key);
    if (!e || e->kind != Kind::Data)
        return false;
    value->clear();
    value->copy(reinterpret_cast<const unsigned char*>(e->bytes.data()), static_cast<std::int64_t>(e->bytes.size()));
    return true;
}

const char* UserDefaultsStoreHost::kindOf(const std::string& key)
{
    // Indexed by the numeric value of Kind, so the names must stay in the order of that enum.
    static const char* const kNames[] = {"boolean", "integer", "float", "double", "string", "data"};
    const Entry* e = find(key);
    return e ? kNames[static_cast<int>(e->kind)] : nullptr;
}

void UserDefaultsStoreHost::setBool(const std::string& key, bool value)
{
    set(key, Entry{Kind::Bool, value ? 1.0 : 0.0, {}});
}
void UserDefaultsStoreHost::setInt(const std::string& key, int value)
{
    set(key, Entry{Kind::Int, double(value), {}});
}
void UserDefaultsStoreHost::setFloat(const std::string& key, float value)
{
    set(key, Entry{Kind::Float, value, {}});
}
void UserDefaultsStoreHost::setDouble(const std::string& key, double value)
{
    set(key, Entry{Kind::Double, value, {}});
}
void UserDefaultsStoreHost::setString(const std::string& key, const std::string& value)
{
    set(key, Entry{Kind::String, 0, value});
}
// The bytes are copied, and a null pointer stores empty data whatever the size says.
void UserDefaultsStoreHost::setData(const std::string& key, const unsigned char* bytes, std::size_t size)
{
    set(key, Entry{Kind::Data, 0, std::string(reinterpret_cast<const char*>(bytes), bytes ? size : 0)});
}

void UserDefaultsStoreHost::remove(const std::string& key)
{
    load();
    // Removing an absent key changes nothing in the file, so it isn't marked.
    if (_entries.erase(key) > 0)
        _unsaved.insert(key);
}

bool UserDefaultsStoreHost::synchronize()
{
    // The file is replaced as a whole, so its present values must be in memory first or they would
    // be lost.
    load();
    tinyxml2::XMLPrinter printer;
    printer.PushHeader(false, true);
    printer.OpenElement("plist");
    printer.PushAttribute("version", "1.0");
    printer.OpenElement("dict");
    char number[64];
    // The map iterates in key order, so equal contents give the same file text.
    for (const auto& [key, e] : _entries) {
        printer.OpenElement("key");
        printer.PushText(key.c_str());
        printer.CloseElement();
        switch (e.kind) {
        // A boolean is the element's name with no text; the CloseElement after the switch closes
        // it, as it does every other kind.
        case Kind::Bool: printer.OpenElement(e.number != 0 ? "true" : "false"); break;
        case Kind::Int:
            printer.OpenElement("integer");
            // The cast is defined because setInt stores an int and load() clamps what it reads.
            printer.PushText(static_cast<int>(e.number));
            break;
        case Kind::Float:
        case Kind::Double:
            printer.OpenElement("real");
            if (e.kind == Kind::Float)
                printer.PushAttribute("type", "float");
            // Seventeen significant digits are enough for a finite double to read back as exactly
            // the same value.
            std::snprintf(number, sizeof number, "%.17g", e.number);
            printer.PushText(number);
            break;
        case Kind::String:
            printer.OpenElement("string");
            printer.PushText(e.bytes.c_str());
            break;
        case Kind::Data:
            printer.OpenElement("data");
            printer.PushText(base64Encode(e.bytes).c_str());
            break;
        }
        printer.CloseElement();
    }
    printer.CloseElement();
    printer.CloseElement();

    // CStrSize counts the terminating null, which must not end up in the file.
    const std::string text(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1));
    if (!FileUtils::replaceFileContents(text, filePath()))
        return false; // said with the path and the reason
    // Reached only after a successful write, so after a failure the keys stay marked and a later
    // call can try again.
    _unsaved.clear();
    return true;
}

std::size_t UserDefaultsStoreHost::unsavedChanges()
{
    // Counts keys rather than calls: setting one key twice adds one.
    return _unsaved.size();
}

} // namespace host

UserDefaultsStore& UserDefaultsStore::standard()
{
    static host::UserDefaultsStoreHost store;
    return store;
}

std::string UserDefaultsStore::legacyFilePath()
{
    // Asking for this path also creates the caches folder if it can, but not the file itself.
    return FileUtilsHost::getCachesDirectory() + "UserDefault.xml";
}

} // namespace ge
