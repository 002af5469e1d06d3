/*
 * Checks the events of ge::SAXParser by recording them as text lines and comparing these with
 * expected ones. The parser calls back into a Recorder set as its delegator; the parse helper does
 * this for XML in memory, the last test for files given by path.
 */
#include "engine/foundation/FileUtils.h"
#include "engine/platform/SAXParser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Records every event as one line.
class Recorder : public ge::SAXDelegator {
public:
    std::vector<std::string> events;
    void* context = nullptr;

    void startElement(void* ctx, const char* name, const char** atts) override
    {
        context = ctx;
        std::string e = std::string("start ") + name + " [";
        // atts alternates names and values and ends with a null pointer, so x="1" y="2" is
        // recorded as [x,1,y,2,].
        for (; *atts; ++atts)
            e += std::string(*atts) + ",";
        events.push_back(e + "]");
    }
    void endElement(void* ctx, const char* name) override { events.push_back(std::string("end ") + name); }
    void textHandler(void* ctx, const char* s, int len) override
    {
        events.push_back("text " + std::string(s, len) + " " + std::to_string(len));
    }
};

bool parse(const std::string& xml, Recorder* r)
{
    ge::SAXParser parser;
    parser.init("UTF-8");
    parser.setDelegator(r);
    const bool ok = parser.parse(xml.data(), xml.size());
    // Only startElement sets context, so there is nothing to compare without events; the value
    // handed over must be the parser itself.
    if (!r->events.empty()) {
        EXPECT_EQ(r->context, &parser);
    }
    return ok;
}

TEST(SAXParserTest, ReportsElementsAttributesAndText)
{
    Recorder r;
    ASSERT_TRUE(parse("<?xml version=\"1.0\"?><!-- note --><a x=\"1\" y=\"2\">hi<b/>&amp; more</a>", &r));
    const std::vector<std::string> expected = {"start a [x,1,y,2,]", "text hi 2", "start b []", "end b",
                                               "text & more 6",      "end a"};
    EXPECT_EQ(r.events, expected);
}

TEST(SAXParserTest, MalformedOrEmptyInputFailsWithoutEvents)
{
    // The unclosed "a" begins with a sound start tag, yet no event may arrive, so a parser that
    // reports while still reading would fail here.
    for (const char* bad : {"<a><b></a>", "<a x=1/>", "<a>", "text only", ""}) {
        Recorder r;
        EXPECT_FALSE(parse(bad, &r)) << bad;
        EXPECT_TRUE(r.events.empty()) << bad;
    }
}

TEST(SAXParserTest, ParsesFilesThroughFileUtils)
{
    const auto dir = std::filesystem::temp_directory_path() / ("ge-sax-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "map.tmx") << "<map w=\"3\">  a  <layer/></map>";
    // Creates a file of zero bytes, which must fail to parse just as an absent file does.
    std::ofstream(dir / "empty.tmx");
    Recorder r;
    ge::SAXParser parser;
    parser.setDelegator(&r);
    EXPECT_TRUE(parser.parse((dir / "map.tmx").string()));
    EXPECT_EQ(r.events.front(), "start map [w,3,]");
    EXPECT_EQ(r.events[1], "text   a   5") << "white space is preserved";
    EXPECT_FALSE(parser.parse((dir / "empty.tmx").string()));
    EXPECT_FALSE(parser.parse((dir / "missing.tmx").string()));
    std::filesystem::remove_all(dir);
}

} // namespace
