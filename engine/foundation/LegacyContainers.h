#pragma once

// Reference-counted string, array and dictionary kept for older interfaces
// and the scripts' "GEString" and "GEArray" classes.

#include "engine/foundation/Clonable.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/RefArray.h"

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

namespace ge {

class __String : public Ref, public Clonable {
public:
    __String() = default;
    explicit __String(const std::string& str) : _string(str) {}

    static __String* create(const std::string& str);
    // The bytes up to the first zero byte (at most nLen); null for null bytes.
    static __String* createWithData(const unsigned char* data, std::size_t nLen);
    // Results longer than 102,399 characters are cut.
    static __String* createWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static __String* createWithContentsOfFile(const std::string& filename);

    const char* getCString() const { return _string.c_str(); }
    int length() const { return static_cast<int>(_string.length()); }
    int compare(const char* str) const;

    int intValue() const;
    unsigned int uintValue() const;
    float floatValue() const;
    double doubleValue() const;
    // False for "", "0" and "false" only.
    bool boolValue() const;

    virtual bool isEqual(const Ref* object) const;
    __String* clone() const override;

    std::string _string;
};

class __Array : public Ref, public Clonable {
public:
    ~__Array() override;

    static __Array* create();
    static __Array* createWithObject(Ref* object);
    static __Array* createWithArray(__Array* otherArray);
    static __Array* createWithCapacity(std::int64_t capacity);
    // One __String per element of a property-list array file.
    static __Array* createWithContentsOfFile(const std::string& fileName);
    // The same, not autoreleased: the caller owns one reference.
    static __Array* createWithContentsOfFileRetained(const std::string& fileName);

    std::int64_t count() const { return data->num; }
    std::int64_t capacity() const { return data->max; }
    std::int64_t indexOfObject(Ref* object) const { return data->getIndexOfObject(object); }
    Ref* getObjectAtIndex(std::int64_t index) const { return data->arr[index]; }
    Ref* getLastObject() const { return data->num > 0 ? data->arr[data->num - 1] : nullptr; }
    Ref* randomObject() const;
    bool containsObject(Ref* object) const { return data->containsObject(object); }
    bool isEqualToArray(__Array* otherArray) const;

    void addObject(Ref* object) { data->appendObjectWithResize(object); }
    void addObjectsFromArray(__Array* otherArray) { data->appendArrayWithResize(otherArray->data); }
    void insertObject(Ref* object, std::int64_t index) { data->insertObjectAtIndex(object, index); }
    void removeLastObject(bool releaseObj = true);
    void removeObject(Ref* object, bool releaseObj = true) { data->removeObject(object, releaseObj); }
    void removeObjectAtIndex(std::int64_t index, bool releaseObj = true)
    {
        data->removeObjectAtIndex(index, releaseObj);
    }
    void removeObjectsInArray(__Array* otherArray) { data->removeArray(otherArray->data); }
    void removeAllObjects() { data->removeAllObjects(); }
    void fastRemoveObject(Ref* object) { data->fastRemoveObject(object); }
    void fastRemoveObjectAtIndex(std::int64_t index) { data->fastRemoveObjectAtIndex(index); }
    void exchangeObject(Ref* object1, Ref* object2);
    void exchangeObjectAtIndex(std::int64_t index1, std::int64_t index2) { data->swapObjectsAtIndexes(index1, index2); }
    void replaceObjectAtIndex(std::int64_t index, Ref* object, bool releaseObject = true);
    void reverseObjects();
    void reduceMemoryFootprint() { data->shrink(); }

    __Array* clone() const override;

    RefArray* data = nullptr;

private:
    __Array() = default;
    bool initWithCapacity(std::int64_t capacity);
};

// String keys to retained objects. Keys are kept whole, so distinct keys
// never share an entry; iteration follows insertion order.
class __Dictionary : public Ref, public Clonable {
public:
    enum class DictType {
        UNKNOWN = 0,
        STRING_KEY = 1
    };

    ~__Dictionary() override;

    static __Dictionary* create();

    // Null when absent (also while no key has been set).
    Ref* objectForKey(const std::string& key) const;
    void setObject(Ref* object, const std::string& key);
    void removeObjectForKey(const std::string& key);
    void removeAllObjects();
    std::size_t count() const { return _elements.size(); }

    __Dictionary* clone() const override;

private:
    __Dictionary() = default;

    struct DictElement {
        std::string key;
        Ref* object;
    };
    std::list<DictElement> _elements;
    std::unordered_map<std::string, std::list<DictElement>::iterator> _index;
    DictType _dictType = DictType::UNKNOWN;
};

} // namespace ge
