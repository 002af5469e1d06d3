#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Json {
class Value;
}

// Reflective field registry behind every command, message and record: each
// class registers its members once (name, type code, address) and the base
// converts them to and from JSON by walking the registry.
//
// Member types by type code (scalars; containers hold elements of the same
// types by element kind):
//   kBool uint8_t · kInt32 int32_t · kUInt32/kUInt32Alt uint32_t ·
//   kInt16Unsigned int16_t (read through the unsigned conversion) ·
//   kUInt8 uint8_t · kInt16 int16_t · kCharArray char[count] ·
//   kFloat32 float · kFloat64 double · kInt64 int64_t · kUInt64 uint64_t ·
//   kString std::string · kRecord an object derived from CJsonSerialize ·
//   kPointer uintptr_t.
// Containers: kVector std::vector<E>, kList std::list<E>, kFixedArray E[count],
// kRecordArray count records elementSize bytes apart. Element kind 1 is a
// uint8_t, 8 a char, 14 a std::unique_ptr<CJsonSerialize> (vector or list).
// For kRecord and kRecordArray the address must be that of the
// CJsonSerialize base (the same as the record's own for single inheritance).
class CJsonSerialize {
public:
    enum TypeCode : int {
        kBool = 1,
        kInt32 = 2,
        kUInt32 = 3,
        kUInt32Alt = 4,
        kInt16Unsigned = 5,
        kUInt8 = 6,
        kInt16 = 7,
        kCharArray = 8,
        kFloat32 = 9,
        kFloat64 = 10,
        kInt64 = 11,
        kUInt64 = 12,
        kString = 13,
        kRecord = 14,
        kVector = 15,
        kList = 16,
        kFixedArray = 17,
        kRecordArray = 18,
        kPointer = 19,
    };

    struct Field {
        std::string name;
        void* address;
        int type;
        int elementKind;
        int count; // kFixedArray/kRecordArray elements; kCharArray capacity
        int elementSize; // kRecordArray stride in bytes
    };

    enum class ReadStatus {
        Ok, // parsed, every field assigned
        NotParsed, // not JSON: no field touched
        ConversionFailed, // a value of the wrong JSON type: fields before it assigned
    };

    CJsonSerialize() = default;
    CJsonSerialize(const CJsonSerialize&) = delete;
    CJsonSerialize& operator=(const CJsonSerialize&) = delete;
    virtual ~CJsonSerialize();

    virtual void registerFields() = 0;
    // Element factory for lists of records read from JSON; none by default.
    virtual CJsonSerialize* createElement(const std::string& name);

    void registerField(const std::string& name, int type, void* address, int elementKind = kInt32, int count = 0,
                       int elementSize = 0);
    const std::vector<Field>& fields() const { return _fields; }

    Json::Value toJson() const;
    // Compact JSON text with a trailing line feed ("null\n" for null).
    std::string toJsonText() const;
    ReadStatus fromJson(const char* text);
    ReadStatus fromJsonValue(const Json::Value& value);

    uint8_t nullFlag() const { return _null; }
    void setNullFlag(uint8_t flag) { _null = flag; }

private:
    // False on a value of the wrong type. The library's own conversions
    // throw Json::LogicError; fromJsonValue catches it.
    bool readFields(const Json::Value& value);

    uint8_t _null = 0;
    std::vector<Field> _fields;
};

// The compact JSON text of any value: no spaces, members in byte order of
// their names, strings as their bytes, doubles "%.17g", a trailing line feed.
std::string writeCompactJson(const Json::Value& value);
// How the compact writer prints one double (no line feed).
std::string formatJsonDouble(double value);
// How the compact writer prints a string: quoted, with \" \\ \b \f \n \r \t
// and \u00XX for the other bytes below 0x20; every other byte as it is.
void appendJsonQuoted(std::string& out, const char* begin, const char* end);
// The length appendJsonQuoted would append for the bytes.
std::size_t jsonQuotedLength(const char* begin, const char* end);
