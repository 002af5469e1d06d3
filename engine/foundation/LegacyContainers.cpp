/*
 * Creates, edits and copies the older string, array and dictionary objects. The create functions
 * return autoreleased objects, so a caller that keeps one must retain it;
 * createWithContentsOfFileRetained leaves the autorelease to its caller. The array hands storage
 * work to the RefArray in data, which initWithCapacity has to set before the other methods run.
 * The dictionary keeps its entries in a list and finds them through a hash index of list
 * iterators, so every change must touch both.
 */
#include "engine/foundation/LegacyContainers.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/Utils.h"
#include "engine/foundation/FileUtils.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ge {

// --- __String -------------------------------------------------------------------

__String* __String::create(const std::string& str)
{
    // The nothrow form gives null when the object cannot be allocated, so callers have to check
    // the result.
    auto* s = new (std::nothrow) __String(str);
    if (s)
        s->autorelease();
    return s;
}

__String* __String::createWithData(const unsigned char* data, std::size_t nLen)
{
    if (!data)
        return nullptr;
    // Looks for a zero byte within the first nLen bytes only, so the data needs no terminator: the
    // bytes a, b, 0, c with nLen 4 give "ab".
    const auto* end = static_cast<const unsigned char*>(std::memchr(data, 0, nLen));
    return create(std::string(reinterpret_cast<const char*>(data), end ? static_cast<std::size_t>(end - data) : nLen));
}

__String* __String::createWithFormat(const char* format, ...)
{
    constexpr std::size_t kScratch = 100 * 1024;
    // Made before formatting so that a null format or a failed buffer allocation still returns an
    // empty string.
    __String* s = create("");
    if (!s || !format)
        return s;
    char* buffer = static_cast<char*>(std::malloc(kScratch));
    if (!buffer)
        return s;
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, kScratch, format, args);
    va_end(args);
    // The assignment copies the formatted characters, which is why the buffer can be freed right
    // after.
    s->_string = buffer;
    std::free(buffer);
    return s;
}

__String* __String::createWithContentsOfFile(const std::string& filename)
{
    return create(FileUtils::getInstance()->getStringFromFile(filename));
}

int __String::compare(const char* str) const
{
    return std::strcmp(getCString(), str);
}

int __String::intValue() const
{
    return _string.empty() ? 0 : std::atoi(_string.c_str());
}

unsigned int __String::uintValue() const
{
    // Goes through the signed value, so "-1" becomes 4294967295 with a 32-bit int.
    return static_cast<unsigned int>(intValue());
}

float __String::floatValue() const
{
    return _string.empty() ? 0.0f : static_cast<float>(utils::atof(_string.c_str()));
}

double __String::doubleValue() const
{
    return _string.empty() ? 0.0 : utils::atof(_string.c_str());
}

bool __String::boolValue() const
{
    // The match is exact and looks at text, not at numbers: "00", "False" and " " all count as
    // true.
    return !(_string.empty() || _string == "0" || _string == "false");
}

bool __String::isEqual(const Ref* object) const
{
    // The cast gives null both for a null object and for one that is not a __String, so neither is
    // equal.
    const auto* other = dynamic_cast<const __String*>(object);
    return other && other->_string == _string;
}

__String* __String::clone() const
{
    return create(_string);
}

// --- __Array -------------------------------------------------------------------

__Array::~__Array()
{
    RefArray::destroy(data);
}

bool __Array::initWithCapacity(std::int64_t capacity)
{
    data = RefArray::create(capacity);
    return data != nullptr;
}

__Array* __Array::createWithCapacity(std::int64_t capacity)
{
    auto* array = new (std::nothrow) __Array();
    if (!array || !array->initWithCapacity(capacity)) {
        // The array has not been autoreleased yet, so this path still owns it and deletes it
        // directly.
        delete array;
        return nullptr;
    }
    array->autorelease();
    return array;
}

__Array* __Array::create()
{
    return createWithCapacity(7);
}

__Array* __Array::createWithObject(Ref* object)
{
    __Array* array = create();
    if (array && object)
        array->addObject(object);
    return array;
}

__Array* __Array::createWithArray(__Array* otherArray)
{
    return otherArray ? otherArray->clone() : nullptr;
}

__Array* __Array::createWithContentsOfFileRetained(const std::string& fileName)
{
    const ValueVector elements = FileUtils::getInstance()->getValueVectorFromFile(fileName);
    auto* array = new (std::nothrow) __Array();
    if (!array || !array->initWithCapacity(static_cast<std::int64_t>(elements.size()))) {
        delete array;
        return nullptr;
    }
    // Each element is stored by its string form, whatever type the Value had.
    for (const Value& v : elements)
        array->addObject(__String::create(v.asString()));
    return array;
}

__Array* __Array::createWithContentsOfFile(const std::string& fileName)
{
    __Array* array = createWithContentsOfFileRetained(fileName);
    if (array)
        array->autorelease();
    return array;
}

Ref* __Array::randomObject() const
{
    if (data->num == 0)
        return nullptr;
    double r = std::rand() * (1.0 / 2147483648.0);
    if (r == 1.0)
        r = 0;
    // With a RAND_MAX of 2147483647, r stays below 1 and the truncated index below num: 4 objects
    // and r = 0.6 give 2.4, so index 2.
    return data->arr[static_cast<std::int64_t>(data->num * r)];
}

bool __Array::isEqualToArray(__Array* otherArray) const
{
    for (std::int64_t i = 0; i < count(); ++i) {
        if (i >= otherArray->count() || getObjectAtIndex(i) != otherArray->getObjectAtIndex(i))
            return false;
    }
    return true;
}

void __Array::removeLastObject(bool releaseObj)
{
    if (data->num > 0)
        data->removeObjectAtIndex(data->num - 1, releaseObj);
}

void __Array::exchangeObject(Ref* object1, Ref* object2)
{
    const std::int64_t index1 = data->getIndexOfObject(object1);
    const std::int64_t index2 = data->getIndexOfObject(object2);
    // An index of -1 means the object is not in the array; unless both are found, nothing moves.
    if (index1 != -1 && index2 != -1)
        data->swapObjectsAtIndexes(index1, index2);
}

void __Array::replaceObjectAtIndex(std::int64_t index, Ref* object, bool releaseObject)
{
    // Inserting first pushes the old object to index + 1, where the next line removes it.
    // Replacing b in [a, b, c] with x goes through [a, x, b, c] to [a, x, c].
    data->insertObjectAtIndex(object, index);
    data->removeObjectAtIndex(index + 1, releaseObject);
}

void __Array::reverseObjects()
{
    const std::int64_t n = data->num;
    if (n < 2)
        return;
    // Swapping stops at the middle: 5 objects take the swaps 0-4 and 1-3, and index 2 stays. Going
    // on to n would swap them all back.
    for (std::int64_t i = 0; i < n / 2; ++i)
        data->swapObjectsAtIndexes(i, n - 1 - i);
}

__Array* __Array::clone() const
{
    // An empty array still asks for one slot, so the capacity passed on is never 0.
    __Array* copy = createWithCapacity(data->num > 0 ? data->num : 1);
    if (!copy)
        return nullptr;
    // Copying ends at the first null slot. Elements that are not Clonable are left out, so the
    // copy can be shorter and its indexes can differ from the source's.
    for (std::int64_t i = 0; i < data->num && data->arr[i]; ++i) {
        if (const auto* clonable = dynamic_cast<const Clonable*>(data->arr[i])) {
            if (Ref* element = dynamic_cast<Ref*>(clonable->clone()))
                copy->addObject(element);
        }
    }
    return copy;
}

// --- __Dictionary -----------------------------------------------------------------

__Dictionary::~__Dictionary()
{
    removeAllObjects();
}

__Dictionary* __Dictionary::create()
{
    auto* dict = new (std::nothrow) __Dictionary();
    if (dict)
        dict->autorelease();
    return dict;
}

Ref* __Dictionary::objectForKey(const std::string& key) const
{
    // The type is UNKNOWN until the first setObject and stays STRING_KEY afterwards, even once the
    // dictionary is emptied.
    if (_dictType != DictType::STRING_KEY)
        return nullptr;
    auto it = _index.find(key);
    return it == _index.end() ? nullptr : it->second->object;
}

void __Dictionary::setObject(Ref* object, const std::string& key)
{
    if (!object) {
        log("__Dictionary: null object for key \"%s\" ignored", key.c_str());
        return;
    }
    _dictType = DictType::STRING_KEY;
    auto it = _index.find(key);
    if (it != _index.end()) {
        // Setting the same object again changes neither its reference count nor its place; a
        // different object removes the old entry and goes to the end of the order.
        if (it->second->object == object)
            return;
        removeObjectForKey(key);
    }
    object->retain();
    _elements.push_back({key, object});
    // List iterators stay valid while other entries are added or erased, which lets the index
    // store them.
    _index[key] = std::prev(_elements.end());
}

void __Dictionary::removeObjectForKey(const std::string& key)
{
    if (_dictType == DictType::UNKNOWN)
        return;
    auto it = _index.find(key);
    if (it == _index.end())
        return;
    // The pointer is copied out because erasing destroys the entry holding it. The release comes
    // last, when the list and the index already agree that the key is gone.
    Ref* object = it->second->object;
    _elements.erase(it->second);
    _index.erase(it);
    object->release();
}

void __Dictionary::removeAllObjects()
{
    // Detach first: releasing an object may run code that looks at this dictionary.
    std::list<DictElement> elements;
    elements.swap(_elements);
    // Must follow the swap, since the stored iterators now point into the local list, which dies
    // with this call.
    _index.clear();
    for (auto& e : elements)
        e.object->release();
}

__Dictionary* __Dictionary::clone() const
{
    __Dictionary* copy = create();
    if (!copy)
        return nullptr;
    // Walks the list rather than the index, so the copy keeps the insertion order.
    for (const auto& e : _elements) {
        if (const auto* clonable = dynamic_cast<const Clonable*>(e.object)) {
            if (Ref* element = dynamic_cast<Ref*>(clonable->clone()))
                copy->setObject(element, e.key);
        }
    }
    return copy;
}

} // namespace ge
