// Feeds arbitrary text to the SAX parser; the delegate reads every attribute
// and every text run it is handed.
#include "FuzzSupport.h"

#include "engine/platform/SAXParser.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The parser calls back into this delegate while it runs, and each callback reads all it is given,
// so a stray pointer or length leads to a real read. Delegate and parser are made anew for each
// input, and the delegate must be set before parsing starts.
class Reader : public ge::SAXDelegator {
public:
    void startElement(void*, const char* name, const char** atts) override
    {
        total += std::strlen(name);
        // Names and values alternate in one flat list that ends with a null pointer.
        for (; *atts; ++atts)
            total += std::strlen(*atts);
    }
    void endElement(void*, const char* name) override { total += std::strlen(name); }
    void textHandler(void*, const char* s, int len) override
    {
        // A text run is bounded by len alone; no terminating zero is assumed.
        for (int i = 0; i < len; ++i)
            total += static_cast<unsigned char>(s[i]);
    }
    std::size_t total = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::start("sax", {{"map", "<?xml version=\"1.0\"?><!-- note --><map w=\"3\" h=\"2\"><tileset firstgid=\"1\" "
                                "name=\"t\"><image source=\"a.png\"/></tileset><layer name=\"l\"><data "
                                "encoding=\"csv\">1,2,3,&amp;4</data></layer></map>"},
                        {"cdata", "<a><![CDATA[<x>]]>&lt;&#65;&#x42;</a>"}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    Reader reader;
    ge::SAXParser parser;
    parser.init("UTF-8");
    parser.setDelegator(&reader);
    parser.parse(reinterpret_cast<const char*>(data), size);
    return 0;
}
