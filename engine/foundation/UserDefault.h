#pragma once

#include "engine/foundation/Data.h"

#include <chrono>
#include <string>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

namespace ge {

// Persistent small settings by key, kept in the platform's user-defaults
// store. Values still standing in the legacy "UserDefault.xml" move into the
// store the first time their key is read or written; the legacy file goes
// away once it is empty. Main thread only.
class UserDefault {
public:
    static UserDefault* getInstance();
    static void destroyInstance();

    virtual bool getBoolForKey(const char* key) { return getBoolForKey(key, false); }
    virtual bool getBoolForKey(const char* key, bool defaultValue);
    virtual int getIntegerForKey(const char* key) { return getIntegerForKey(key, 0); }
    virtual int getIntegerForKey(const char* key, int defaultValue);
    virtual float getFloatForKey(const char* key) { return getFloatForKey(key, 0.0f); }
    virtual float getFloatForKey(const char* key, float defaultValue);
    virtual double getDoubleForKey(const char* key) { return getDoubleForKey(key, 0.0); }
    virtual double getDoubleForKey(const char* key, double defaultValue);
    virtual std::string getStringForKey(const char* key) { return getStringForKey(key, ""); }
    virtual std::string getStringForKey(const char* key, const std::string& defaultValue);
    virtual Data getDataForKey(const char* key) { return getDataForKey(key, Data()); }
    virtual Data getDataForKey(const char* key, const Data& defaultValue);

    virtual void setBoolForKey(const char* key, bool value);
    virtual void setIntegerForKey(const char* key, int value);
    virtual void setFloatForKey(const char* key, float value);
    virtual void setDoubleForKey(const char* key, double value);
    virtual void setStringForKey(const char* key, const std::string& value);
    virtual void setDataForKey(const char* key, const Data& value);

    // Writes the store to disk now. Without it, sets and deletes reach the
    // disk at the frame's end, all of a frame's changes in one write.
    virtual void flush();
    virtual void deleteValueForKey(const char* key);

    // Writes the store if a set or delete changed it since it was last
    // written: the director calls it at each frame's end with its frame
    // clock's time. After a write the disk refused, the frames' ends try
    // again a second of that time later, whether or not more changed; the
    // store's end (destroyInstance) and the exit try at once.
    static void saveChanges(std::chrono::steady_clock::time_point now);
    // The application's exit: writes what the file does not hold yet. A
    // write that still fails says so, naming the file and how many changed
    // keys are lost.
    static void saveChangesAtExit();

    virtual ~UserDefault();

    // The file the store keeps the values in (it exists once they were
    // flushed), not the legacy file.
    static bool isXMLFileExist();
    static const std::string& getXMLFilePath();

private:
    UserDefault() = default;

    // The legacy element for the key, with the document that holds it.
    static tinyxml2::XMLElement* getXMLNodeForKey(const char* key, tinyxml2::XMLDocument* doc);
    static void deleteNode(tinyxml2::XMLDocument* doc, tinyxml2::XMLElement* node);
    // The legacy text for the key; an element without text is dropped from the file.
    static bool takeLegacyText(const char* key, std::string* text);
    static void removeLegacyKey(const char* key);
    // Writes the store, then drops the key's legacy element if that succeeded.
    static void finishLegacyMove(const char* key);
    // A key read with a getter of another kind is said once, naming both.
    static void noteGetter(const char* key, const char* getter);

    static UserDefault* s_userDefault;
};

} // namespace ge
