#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ge {
namespace StringUtils {

// printf-style formatting; results longer than 102,399 characters are cut.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whole-string conversions: true with the output replaced, or false with the
// output untouched when the input is not well formed.
bool UTF8ToUTF16(const std::string& utf8, std::u16string& outUtf16);
bool UTF8ToUTF32(const std::string& utf8, std::u32string& outUtf32);
bool UTF32ToUTF8(const std::u32string& utf32, std::string& outUtf8);

// Characters of a valid UTF-8 text up to its first zero byte; 0 when invalid.
std::size_t getUTF8CharCount(const std::string& utf8);

bool isUnicodeSpace(char16_t ch);
bool isCJKUnicode(char16_t ch);
// The name the text code uses for the same test.
inline bool isCJKCharacter(char16_t ch)
{
    return isCJKUnicode(ch);
}

// Results of the range converters. A converter stops at the first problem
// with both cursors at the start of the offending character.
enum ConversionResult : unsigned {
    conversionOK = 0,
    sourceExhausted = 1, // the input ends inside a sequence
    targetExhausted = 2, // no room left in the output
    sourceIllegal = 3, // an ill-formed sequence or value
};

ConversionResult convertUtf8ToUtf16Range(const char*& source, const char* sourceEnd, char16_t*& target,
                                         char16_t* targetEnd);
ConversionResult convertUtf8ToUtf32Range(const char*& source, const char* sourceEnd, char32_t*& target,
                                         char32_t* targetEnd);
ConversionResult convertUtf32ToUtf8Range(const char32_t*& source, const char32_t* sourceEnd, char*& target,
                                         char* targetEnd);

// Whether length bytes form one well-formed UTF-8 sequence (1 to 4 bytes).
bool isLegalUtf8Sequence(const unsigned char* bytes, int length);
// Sequence length announced by a lead byte (1 to 6; stray continuation bytes give 1).
int utf8SequenceLength(unsigned char lead);
// Characters of a zero-terminated UTF-8 text; 0 when it is not well formed.
std::size_t utf8CharacterCount(const char* utf8);
// Whether length bytes (zero bytes included) are well-formed UTF-8.
bool isValidUtf8(const char* bytes, std::size_t length);

// Every field between separators, empty ones included: n separators give
// n + 1 fields.
std::vector<std::string> splitFields(const std::string& text, char separator);

// The URL as it may be logged: without the user name and password before
// the host (the log escapes it as any name).
std::string urlForLog(const std::string& url);

} // namespace StringUtils

// A UTF-8 text held one character per element, for editing by character.
class StringUTF8 {
public:
    StringUTF8() = default;
    explicit StringUTF8(const std::string& utf8) { replace(utf8); }

    // Invalid UTF-8 leaves no characters.
    void replace(const std::string& utf8);
    std::size_t length() const { return _characters.size(); }
    std::string getAsCharSequence() const;
    const std::vector<std::string>& getCharacters() const { return _characters; }

    // False when index is at or past the end.
    bool deleteChar(std::size_t index);
    // Inserts before index (index == length() appends); false when past the
    // end. Invalid text inserts nothing and still succeeds.
    bool insert(std::size_t index, const std::string& utf8);

private:
    static std::vector<std::string> split(const std::string& utf8);

    std::vector<std::string> _characters;
};

} // namespace ge
