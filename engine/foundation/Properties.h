#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ge {

class Data;
class Mat4;
class Quaternion;
class Vec2;
class Vec3;
class Vec4;

// A tree of namespaces read from the engine's properties text (material
// files and the like). Each namespace has a keyword, an optional id, an
// optional parent id it inherits from, ordered name/value properties, child
// namespaces and ${variables}. Values stay text until a typed getter reads them.
class Properties {
public:
    enum class Type : std::int32_t {
        NONE = 0,
        STRING,
        NUMBER,
        VECTOR2,
        VECTOR3,
        VECTOR4,
        MATRIX
    };

    struct Property {
        std::string name;
        std::string value;
    };

    // "path/file#ns/ns2": the file, optionally narrowed to a namespace path of
    // ids. Null for an empty url or a path that names no namespace; the caller
    // deletes the result.
    static Properties* createNonRefCounted(const std::string& url);

    ~Properties();
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;

    const char* getNamespace() const { return _namespace.c_str(); }
    const char* getId() const { return _id.c_str(); }

    Properties* getNextNamespace();
    // The property name under the advanced cursor, null at the end.
    const char* getNextProperty();
    void rewind();
    // Depth first, a child before its own children; matches the id, or the keyword when asked.
    Properties* getNamespace(const char* id, bool searchNames = false, bool recurse = true) const;

    bool exists(const char* name) const;
    Type getType(const char* name = nullptr) const;
    // Variables resolved; a null name means the property under the cursor.
    const char* getString(const char* name = nullptr, const char* defaultValue = nullptr) const;
    bool setString(const char* name, const char* value);
    bool getBool(const char* name = nullptr, bool defaultValue = false) const;
    int getInt(const char* name = nullptr) const;
    float getFloat(const char* name = nullptr) const;
    long getLong(const char* name = nullptr) const;
    bool getMat4(const char* name, Mat4* out) const;
    bool getVec2(const char* name, Vec2* out) const;
    bool getVec3(const char* name, Vec3* out) const;
    bool getVec4(const char* name, Vec4* out) const;
    bool getQuaternionFromAxisAngle(const char* name, Quaternion* out) const;
    bool getColor(const char* name, Vec3* out) const;
    bool getColor(const char* name, Vec4* out) const;

    const char* getVariable(const char* name, const char* defaultValue = nullptr) const;
    void setVariable(const char* name, const char* value);

    static bool parseVec2(const char* str, Vec2* out);
    static bool parseVec3(const char* str, Vec3* out);
    static bool parseVec4(const char* str, Vec4* out);
    static bool parseAxisAngle(const char* str, Quaternion* out);
    static bool parseColor(const char* str, Vec3* out);
    static bool parseColor(const char* str, Vec4* out);

private:
    Properties();
    Properties(Data* data, std::int64_t* dataIdx, const std::string& name, const char* id, const char* parentID,
               Properties* parent);

    void readProperties();
    // Copies keyword, id, parent id, properties and children (not variables);
    // the copy and each of its children hang below their own holder. Adds the
    // bytes it copies to `work` when given.
    Properties* cloneInto(Properties* parent, std::size_t* work = nullptr) const;
    struct Resolution;
    void resolveInheritance(const char* id, Resolution& resolution, int depth);
    void mergeWith(Properties* overrides, std::size_t* work);
    void deleteChildren();
    const Property* findProperty(const char* name) const;
    void setDirectoryPath(const std::string& path);

    // Reading state, shared by every namespace of one parse.
    int readChar();
    std::string readLine();
    void skipWhiteSpace();
    bool eof() const;

    Data* _data = nullptr;
    std::int64_t* _dataIdx = nullptr;
    std::string _namespace;
    std::string _id;
    std::string _parentID;
    std::vector<Property> _properties;
    std::size_t _propertiesItr;
    std::vector<Properties*> _namespaces;
    std::size_t _namespacesItr;
    std::vector<Property>* _variables = nullptr;
    std::string* _dirPath = nullptr;
    Properties* _parent = nullptr;
    int _depth = 0; // nesting below the root
};

} // namespace ge
