/*
 * Converts, validates and counts UTF-8 text, and holds a few string helpers beside that. Reading
 * UTF-8 takes the length from utf8SequenceLength, checks that so many bytes remain, and only then
 * lets isLegalUtf8Sequence look at them. The range converters move the caller's cursors and report
 * why they stopped; the whole-string ones run them on a working buffer and hand over only a
 * complete result. StringUTF8 cuts text with the same validation, so its indexes count code
 * points, not bytes.
 */
#include "engine/foundation/StringUtils.h"

#include "engine/foundation/Log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ge {
namespace StringUtils {

namespace {

// In bytes, with the terminating zero: 102,400 leaves room for 102,399 characters.
constexpr std::size_t kFormatScratchSize = 100 * 1024;
constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char32_t kReplacementCharacter = 0xFFFD;

bool isContinuation(unsigned char b)
{
    return b >= 0x80 && b <= 0xBF;
}

// Decodes the character at source; the cursor only moves on success.
ConversionResult decodeUtf8(const char*& source, const char* sourceEnd, char32_t& codePoint)
{
    auto bytes = reinterpret_cast<const unsigned char*>(source);
    int length = utf8SequenceLength(bytes[0]);
    // This test comes before the legality test, which reads all length bytes. A lead such as 0xF8
    // announces 5 bytes, so near the end of the input it counts as exhausted and elsewhere as
    // illegal.
    if (length > sourceEnd - source)
        return sourceExhausted;
    if (!isLegalUtf8Sequence(bytes, length))
        return sourceIllegal;
    // Indexed by length, the mask strips the length marker from the lead byte; each continuation
    // byte then adds six bits. E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    static const unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t value = bytes[0] & kLeadMask[length];
    for (int i = 1; i < length; ++i)
        value = (value << 6) | (bytes[i] & 0x3F);
    codePoint = value;
    source += length;
    return conversionOK;
}

// emit writes one code point and advances the target, or returns false without writing anything
// when the room left is too small.
template <class Unit, class Emit>
ConversionResult convertFromUtf8(const char*& source, const char* sourceEnd, Unit*& target, Unit* targetEnd, Emit emit)
{
    while (source < sourceEnd) {
        const char* start = source;
        char32_t codePoint = 0;
        ConversionResult result = decodeUtf8(source, sourceEnd, codePoint);
        if (result != conversionOK)
            return result;
        if (!emit(codePoint, target, targetEnd)) {
            // Decoding has already moved the cursor past the character. Moving it back lets a
            // caller go on with more room without losing that character.
            source = start;
            return targetExhausted;
        }
    }
    return conversionOK;
}

// Converts a whole string through a worst-case working buffer; the output is
// replaced only on success.
template <class In, class Out, class Converter>
bool convertWhole(const In& input, Out& output, Converter convert)
{
    if (input.empty()) {
        output.clear();
        return true;
    }
    using OutUnit = typename Out::value_type;
    // Room for the longest possible output: two UTF-16 units or one UTF-32 unit for each UTF-8
    // byte, and four UTF-8 bytes for each UTF-32 unit. Three input bytes get six UTF-16 units,
    // though a single character of three bytes fills only one.
    Out working(input.size() * 4 / sizeof(OutUnit), OutUnit());
    auto source = input.data();
    OutUnit* target = &working[0];
    if (convert(source, input.data() + input.size(), target, target + working.size()) != conversionOK)
        return false;
    // The converter left target just past the last unit written, so this cuts off the unused tail.
    working.resize(target - working.data());
    output = std::move(working);
    return true;
}

} // namespace

std::string format(const char* format, ...)
{
    char* scratch = static_cast<char*>(std::malloc(kFormatScratchSize));
    if (!scratch)
        return std::string();
    va_list args;
    va_start(args, format);
    // The return value is the length the full text would have, which can exceed the buffer, so it
    // only serves to detect an error (negative). The result is read from the buffer up to its
    // zero.
    int written = std::vsnprintf(scratch, kFormatScratchSize, format, args);
    va_end(args);
    std::string result = written < 0 ? std::string() : std::string(scratch);
    std::free(scratch);
    return result;
}

// Looks at the lead byte alone and judges nothing: 5 and 6 are announced here so that
// isLegalUtf8Sequence can turn them down.
int utf8SequenceLength(unsigned char lead)
{
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    if (lead < 0xF8)
        return 4;
    if (lead < 0xFC)
        return 5;
    return 6;
}

// Expects the length that utf8SequenceLength gives for the first byte, and that many readable
// bytes; it does not compare the two itself.
bool isLegalUtf8Sequence(const unsigned char* bytes, int length)
{
    if (length < 1 || length > 4)
        return false;
    unsigned char lead = bytes[0];
    if (length == 1)
        return lead < 0x80;
    // C0 and C1 could only start overlong forms of ASCII, and leads from F5 up would pass
    // U+10FFFF.
    if (lead < 0xC2 || lead > 0xF4)
        return false;
    // The third and fourth bytes may be any continuation byte. Only the second has a range that
    // depends on the lead, which the switch below settles.
    for (int i = 2; i < length; ++i)
        if (!isContinuation(bytes[i]))
            return false;
    unsigned char second = bytes[1];
    switch (lead) {
    case 0xE0: return second >= 0xA0 && second <= 0xBF; // no overlong forms
    case 0xED: return second >= 0x80 && second <= 0x9F; // no surrogates
    case 0xF0: return second >= 0x90 && second <= 0xBF; // no overlong forms
    case 0xF4: return second >= 0x80 && second <= 0x8F; // nothing above U+10FFFF
    default: return isContinuation(second);
    }
}

namespace {

// The characters of length bytes of UTF-8; false when they are not well formed.
bool countUtf8(const unsigned char* bytes, std::size_t remaining, std::size_t& count)
{
    count = 0;
    while (remaining > 0) {
        int length = utf8SequenceLength(*bytes);
        // The order matters: the legality test may read the bytes only once they are known to be
        // there.
        if (static_cast<std::size_t>(length) > remaining || !isLegalUtf8Sequence(bytes, length))
            return false;
        bytes += length;
        remaining -= length;
        ++count;
    }
    return true;
}

} // namespace

// One bad sequence anywhere makes the result 0, not the count up to it, so 0 stands for null,
// empty and ill-formed text alike.
std::size_t utf8CharacterCount(const char* utf8)
{
    std::size_t count = 0;
    if (!utf8 || !countUtf8(reinterpret_cast<const unsigned char*>(utf8), std::strlen(utf8), count))
        return 0;
    return count;
}

bool isValidUtf8(const char* bytes, std::size_t length)
{
    std::size_t count = 0;
    return countUtf8(reinterpret_cast<const unsigned char*>(bytes), length, count);
}

std::size_t getUTF8CharCount(const std::string& utf8)
{
    return utf8CharacterCount(utf8.c_str());
}

ConversionResult convertUtf8ToUtf16Range(const char*& source, const char* sourceEnd, char16_t*& target,
                                         char16_t* targetEnd)
{
    return convertFromUtf8(source, sourceEnd, target, targetEnd,
                           [](char32_t codePoint, char16_t*& out, char16_t* outEnd) {
                               // Legal UTF-8 holds no surrogates, so a value up to 0xFFFF is a
                               // complete unit as it stands.
                               if (codePoint <= 0xFFFF) {
                                   if (out >= outEnd)
                                       return false;
                                   *out++ = static_cast<char16_t>(codePoint);
                                   return true;
                               }
                               if (outEnd - out < 2)
                                   return false;
                               // Above 0xFFFF the remaining 20 bits are split over two units.
                               // U+1F600 gives the offset 0xF600, whose upper bits 0x3D make D83D
                               // and lower bits 0x200 make DE00.
                               char32_t offset = codePoint - 0x10000;
                               *out++ = static_cast<char16_t>(0xD800 + (offset >> 10));
                               *out++ = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
                               return true;
                           });
}

ConversionResult convertUtf8ToUtf32Range(const char*& source, const char* sourceEnd, char32_t*& target,
                                         char32_t* targetEnd)
{
    return convertFromUtf8(source, sourceEnd, target, targetEnd,
                           [](char32_t codePoint, char32_t*& out, char32_t* outEnd) {
                               if (out >= outEnd)
                                   return false;
                               *out++ = codePoint;
                               return true;
                           });
}

ConversionResult convertUtf32ToUtf8Range(const char32_t*& source, const char32_t* sourceEnd, char*& target,
                                         char* targetEnd)
{
    ConversionResult result = conversionOK;
    while (source < sourceEnd) {
        char32_t ch = *source;
        // A surrogate stops the conversion with the cursor still on it. A value above the maximum
        // is instead written as U+FFFD and the loop goes on, but the final result remains
        // sourceIllegal, so UTF32ToUTF8 still returns false.
        if (ch >= 0xD800 && ch <= 0xDFFF)
            return sourceIllegal;
        if (ch > kMaxCodePoint) {
            ch = kReplacementCharacter;
            result = sourceIllegal;
        }
        int length = ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
        if (targetEnd - target < length)
            return targetExhausted;
        static const unsigned char kLeadMark[] = {0, 0x00, 0xC0, 0xE0, 0xF0};
        // Fills from the last byte back, six bits at a time, so that what is left of ch fits the
        // lead byte. 0x20AC writes AC, then 82, and the remaining 0x2 makes E2.
        for (int i = length - 1; i > 0; --i) {
            target[i] = static_cast<char>(0x80 | (ch & 0x3F));
            ch >>= 6;
        }
        target[0] = static_cast<char>(kLeadMark[length] | ch);
        target += length;
        ++source;
    }
    return result;
}

bool UTF8ToUTF16(const std::string& utf8, std::u16string& outUtf16)
{
    return convertWhole(utf8, outUtf16, convertUtf8ToUtf16Range);
}

bool UTF8ToUTF32(const std::string& utf8, std::u32string& outUtf32)
{
    return convertWhole(utf8, outUtf32, convertUtf8ToUtf32Range);
}

bool UTF32ToUTF8(const std::u32string& utf32, std::string& outUtf8)
{
    return convertWhole(utf32, outUtf8, convertUtf32ToUtf8Range);
}

bool isUnicodeSpace(char16_t ch)
{
    return (ch >= 0x0009 && ch <= 0x000D) || ch == 0x0020 || ch == 0x0085 || ch == 0x00A0 || ch == 0x1680 ||
           (ch >= 0x2000 && ch <= 0x200A) || ch == 0x2028 || ch == 0x2029 || ch == 0x202F || ch == 0x205F ||
           ch == 0x3000;
}

// Tests a single UTF-16 unit. Half of a surrogate pair lies in none of these ranges, so characters
// above U+FFFF give false.
bool isCJKUnicode(char16_t ch)
{
    return (ch >= 0x2E80 && ch <= 0x2FDF) || (ch >= 0x2FF0 && ch <= 0x30FF) || (ch >= 0x3100 && ch <= 0x31BF) ||
           (ch >= 0x31C0 && ch <= 0x4DFF) || (ch >= 0x4E00 && ch <= 0x9FBF) || (ch >= 0xAC00 && ch <= 0xD7AF) ||
           (ch >= 0xF900 && ch <= 0xFAFF) || (ch >= 0xFE30 && ch <= 0xFE4F);
}

std::vector<std::string> splitFields(const std::string& text, char separator)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Each pass ends a field at a separator and starts the next one after it; the rest is added
    // below even when empty. "a,,b" gives "a", "" and "b", and an empty text gives one empty
    // field.
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        fields.push_back(text.substr(start, end - start));
    fields.push_back(text.substr(start));
    return fields;
}

std::string urlForLog(const std::string& url)
{
    std::string shown = url;
    const std::size_t scheme = shown.find("://");
    if (scheme != std::string::npos) {
        const std::size_t hostStart = scheme + 3;
        // The host part ends at the first of these characters or at the end of the text, so an @
        // in a path or query is left alone.
        const std::size_t hostEnd = std::min(shown.find_first_of("/?#", hostStart), shown.size());
        const std::size_t at = shown.rfind('@', hostEnd - 1);
        if (at != std::string::npos && at >= hostStart && at < hostEnd)
            shown.erase(hostStart, at + 1 - hostStart);
    }
    return shown;
}

} // namespace StringUtils

std::vector<std::string> StringUTF8::split(const std::string& utf8)
{
    std::vector<std::string> characters;
    // Everything is validated before cutting, so the loop can step by lead byte alone and never
    // runs past the end.
    if (StringUtils::utf8CharacterCount(utf8.c_str()) == 0)
        return characters;
    // Valid up to the first zero byte, which ends the text.
    std::size_t end = std::strlen(utf8.c_str());
    for (std::size_t i = 0; i < end;) {
        auto length = static_cast<std::size_t>(StringUtils::utf8SequenceLength(static_cast<unsigned char>(utf8[i])));
        characters.emplace_back(utf8, i, length);
        i += length;
    }
    return characters;
}

void StringUTF8::replace(const std::string& utf8)
{
    _characters = split(utf8);
}

std::string StringUTF8::getAsCharSequence() const
{
    std::string text;
    for (const std::string& character : _characters)
        text += character;
    return text;
}

bool StringUTF8::deleteChar(std::size_t index)
{
    if (index >= _characters.size())
        return false;
    _characters.erase(_characters.begin() + index);
    return true;
}

bool StringUTF8::insert(std::size_t index, const std::string& utf8)
{
    if (index > _characters.size())
        return false;
    // Cut into characters first, so the text goes in between whole characters: inserting "x" at 1
    // into "aé" gives "axé", and at 2 it appends, though é takes two bytes.
    std::vector<std::string> added = split(utf8);
    _characters.insert(_characters.begin() + index, added.begin(), added.end());
    return true;
}

} // namespace ge
