/*
 * Encodes values as bplist00 data so that tests can make well-formed lists and deliberately broken
 * ones. The methods for single values and containers append one encoded object and return its
 * index; containers and build take such indices as references, so children are normally added
 * first. build then lays out header, objects, offset table and trailer. References are not
 * validated: an index without an object is written as given.
 */
#pragma once

// Binary property lists built object by object, for the tests and the fuzz
// target's seeds.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Builds binary property lists object by object: each object is its encoded
// bytes; references are 1-byte indices.
struct BinaryPlist {
    std::vector<std::string> objects;

    int add(std::string bytes)
    {
        objects.push_back(std::move(bytes));
        return static_cast<int>(objects.size()) - 1;
    }
    // The high four bits hold the type, the low four the count; 15 there means the count follows
    // as an integer, here 0x11 and two big-endian bytes. A 40-character ASCII string starts 0x5F
    // 0x11 0x00 0x28. Counts above 65535 do not fit.
    static std::string marker(int type, std::size_t count)
    {
        std::string s;
        if (count < 15) {
            s += char(type << 4 | count);
        } else {
            s += char(type << 4 | 0xF);
            s += char(0x11);
            s += char(count >> 8);
            s += char(count & 0xFF);
        }
        return s;
    }
    int ascii(const std::string& t) { return add(marker(5, t.size()) + t); }
    // The count is in UTF-16 code units: the sample title is two plain characters and a surrogate
    // pair, so its marker says 4 and 8 bytes follow.
    int utf16(const std::u16string& t)
    {
        std::string s = marker(6, t.size());
        for (char16_t c : t) {
            s += char(c >> 8);
            s += char(c & 0xFF);
        }
        return add(s);
    }
    int integer(std::uint32_t v)
    {
        return add(std::string{char(0x12), char(v >> 24), char(v >> 16), char(v >> 8), char(v)});
    }
    int real32(float f)
    {
        std::uint32_t b;
        std::memcpy(&b, &f, 4);
        return add(std::string{char(0x22), char(b >> 24), char(b >> 16), char(b >> 8), char(b)});
    }
    int real64(double d)
    {
        std::uint64_t b;
        std::memcpy(&b, &d, 8);
        std::string s(1, char(0x23));
        for (int i = 7; i >= 0; --i)
            s += char(b >> (8 * i));
        return add(s);
    }
    int boolean(bool b) { return add(std::string(1, char(b ? 0x09 : 0x08))); }
    int array(const std::vector<int>& refs)
    {
        std::string s = marker(0xA, refs.size());
        for (int r : refs)
            s += char(r);
        return add(s);
    }
    // Key references come first, then the value references in the same order: {{0,1},{2,3}} gives
    // 0xD2 0 2 1 3.
    int dict(const std::vector<std::pair<int, int>>& entries)
    {
        std::string s = marker(0xD, entries.size());
        for (auto& e : entries)
            s += char(e.first);
        for (auto& e : entries)
            s += char(e.second);
        return add(s);
    }
    // Offsets count from the start of the output, so the first object is at 8. They take two bytes
    // and the object count one, which limits a list to 255 objects and offsets to 65535.
    std::string build(int top) const
    {
        std::string out = "bplist00";
        std::vector<std::size_t> offsets;
        for (const auto& o : objects) {
            offsets.push_back(out.size());
            out += o;
        }
        const std::size_t table = out.size();
        for (auto off : offsets) {
            out += char(off >> 8);
            out += char(off & 0xFF);
        }
        std::string trailer(32, '\0');
        trailer[6] = 2; // offset size
        trailer[7] = 1; // reference size
        trailer[15] = char(objects.size());
        trailer[23] = char(top);
        trailer[30] = char(table >> 8);
        trailer[31] = char(table & 0xFF);
        return out + trailer;
    }
};

// Braced lists evaluate left to right, so a key gets its index before its value. The dictionary
// comes last, as object 18 of 19.
inline std::string sampleBinary()
{
    BinaryPlist p;
    std::vector<std::pair<int, int>> entries;
    entries.push_back({p.ascii("name"), p.ascii("frame_01.png")});
    entries.push_back({p.ascii("count"), p.integer(0xFFFFFFFE)});
    entries.push_back({p.ascii("scale"), p.real32(1.5f)});
    entries.push_back({p.ascii("ratio"), p.real64(0.25)});
    entries.push_back({p.ascii("rotated"), p.boolean(true)});
    entries.push_back({p.ascii("title"), p.utf16(u"\u7cbe\u7075\U0001F600")});
    entries.push_back({p.ascii("list"), p.array({p.integer(1), p.ascii("two")})});
    entries.push_back({p.ascii("long"), p.ascii(std::string(40, 'L'))});
    return p.build(p.dict(entries));
}
