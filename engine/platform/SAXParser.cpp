/*
 * Parses XML into a tinyxml2 document and then replays it to the delegator as start, end and text
 * events in document order. The file overload loads the bytes and passes them to the in-memory
 * one. Events start only after the whole text has parsed.
 */
#include "engine/platform/SAXParser.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/FileUtils.h"

#include <tinyxml2.h>

#include <cstring>
#include <vector>

namespace ge {

namespace {

// Walks a parsed document and forwards elements and text to the delegator.
class XmlSaxHander : public tinyxml2::XMLVisitor {
public:
    explicit XmlSaxHander(SAXParser* parser) : _parser(parser) {}

    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* first) override
    {
        // The pointers refer to strings owned by the document, so a delegator must copy what it
        // keeps beyond the parse.
        std::vector<const char*> atts;
        for (const auto* a = first; a; a = a->Next()) {
            atts.push_back(a->Name());
            atts.push_back(a->Value());
        }
        // The end marker is added even without attributes, so the delegator always gets a valid
        // array.
        atts.push_back(nullptr);
        if (auto* d = _parser->getDelegator())
            d->startElement(_parser, element.Value(), atts.data());
        // Returning true makes tinyxml2 go on into the children; false would skip them.
        return true;
    }

    bool VisitExit(const tinyxml2::XMLElement& element) override
    {
        if (auto* d = _parser->getDelegator())
            d->endElement(_parser, element.Value());
        return true;
    }

    // CDATA sections arrive here too, since tinyxml2 stores them as text nodes.
    bool Visit(const tinyxml2::XMLText& text) override
    {
        if (auto* d = _parser->getDelegator())
            d->textHandler(_parser, text.Value(), static_cast<int>(std::strlen(text.Value())));
        return true;
    }

    bool Visit(const tinyxml2::XMLUnknown&) override { return true; }

private:
    SAXParser* _parser;
};

} // namespace

bool SAXParser::parse(const char* xmlData, std::size_t dataLength)
{
    if (!xmlData || dataLength == 0)
        return false;
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(xmlData, dataLength) != tinyxml2::XML_SUCCESS) {
        log("SAXParser: malformed XML: %s", doc.ErrorStr());
        return false;
    }
    XmlSaxHander handler(this);
    return doc.Accept(&handler);
}

bool SAXParser::parse(const std::string& filename)
{
    const Data data = FileUtils::getInstance()->getDataFromFile(filename);
    if (data.isNull())
        return false;
    return parse(reinterpret_cast<const char*>(data.getBytes()), static_cast<std::size_t>(data.getSize()));
}

} // namespace ge
