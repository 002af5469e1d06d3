#pragma once

#include <string>

namespace ge {

class SAXParser;

// Receives the events of one parse; the context is the parser itself.
class SAXDelegator {
public:
    virtual ~SAXDelegator() = default;
    // atts: name, value, name, value, ..., null.
    virtual void startElement(void* ctx, const char* name, const char** atts) = 0;
    virtual void endElement(void* ctx, const char* name) = 0;
    virtual void textHandler(void* ctx, const char* s, int len) = 0;
};

// Event-style reading of XML: the text is parsed whole (entities processed,
// white space kept), then walked, reporting element starts, ends and text.
class SAXParser {
public:
    SAXParser() = default;

    bool init(const char* encoding) { return true; }
    void setDelegator(SAXDelegator* delegator) { _delegator = delegator; }
    SAXDelegator* getDelegator() const { return _delegator; }

    // False, with no events, when the XML is malformed (a broken tile map must
    // not look loaded).
    bool parse(const char* xmlData, std::size_t dataLength);
    // False for a missing, empty or malformed file.
    bool parse(const std::string& filename);

private:
    SAXDelegator* _delegator = nullptr;
};

} // namespace ge
