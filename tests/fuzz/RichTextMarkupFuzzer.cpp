// Feeds arbitrary text to the rich text markup reader: the first line is the
// font face default (defaults may come from server data as well), the rest
// the markup. Every element it makes is read back. The markup may name the
// files of a folder on the search paths: pictures (plain, gzipped, a packed
// 4096² one and a GEZ one) and a TrueType face; with a GL context, the text
// is laid out at a width and drawn, so its images and fonts are read and
// shown. One input is one load.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "engine/foundation/Mat4.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/TextureCache.h"
#include "engine/widgets/RichText.h"
#include "tests/engine/platform/ImageFixtures.h"
#include "tests/engine/text/TextTestSupport.h"
#include "tests/support/GLTestContext.h"

namespace {

bool s_gl = false;

// The files markup may name, in a folder first on the search paths.
void writeNamedFiles(const ge::test::ScratchFolder& folder)
{
    ge::FileUtils::getInstance()->addSearchPath(folder.path(), true);
    ge::test::writeSolidPng(folder.file("i.png"), 8, 8, ge::Color4B::RED);
    ge::test::writeSolidPng(folder.file("big.png"), 4096, 4096, ge::Color4B::GREEN);
    const imagefixtures::Bytes plain = imagefixtures::readWholeFile(folder.file("i.png"));
    const imagefixtures::Bytes big = imagefixtures::readWholeFile(folder.file("big.png"));
    imagefixtures::writeWholeFile(folder.file("g.png"), imagefixtures::gzipBytes(plain));
    imagefixtures::writeWholeFile(folder.file("packed.png"), imagefixtures::gzipBytes(big));
    imagefixtures::writeWholeFile(folder.file("z.png"), imagefixtures::gezBytes(plain));
    std::filesystem::remove(folder.file("big.png"));
    std::filesystem::create_directories(folder.file("fonts"));
    std::error_code error;
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", folder.file("fonts/f.ttf"), error);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startWithDirector(
        "rich-text-markup",
        {{"tags", "Verdana\n<font size=\"20\" color=\"#f00\" face=\"f\"><b><i><u><del>t</del></u></i></b></font>"
                  "<small><big>s</big></small><a href=\"http://x\">l<img src=\"i.png\" width=\"3\"/></a><br/>"
                  "<outline color=\"#010203\" size=\"2\"><shadow offsetWidth=\"1\" offsetHeight=\"2\" "
                  "blurRadius=\"3\"><glow color=\"#fff\">e</glow></shadow></outline>&amp;&lt;"},
         {"quote", "a\"><b>\n<unknown>x</unknown>"},
         {"images", "fonts/f.ttf\nhi<img src=\"i.png\"/><img src=\"g.png\" width=\"20\" height=\"9\"/>"
                    "<img src=\"z.png\"/><img src=\"packed.png\"/><img src=\"packed.png\"/><img src=\"none.png\"/>"},
         {"fonts", "Verdana\n<font face=\"fonts/f.ttf\" size=\"14\">a<outline size=\"1\">b</outline>"
                   "<font size=\"256\"><big>c</big></font><shadow>d</shadow><glow>e</glow></font>"
                   "<font face=\"fonts/none.ttf\">f</font>"}});
    static const ge::test::ScratchFolder folder("fuzz-rich-text");
    writeNamedFiles(folder);
    s_gl = ge::test::useGLContext();
    if (s_gl) {
        ge::Renderer* renderer = ge::Director::getInstance()->getRenderer();
        if (!renderer->isGLViewAttached())
            renderer->attachGLView();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\n');
    ge::ValueMap defaults;
    if (split != std::string::npos)
        defaults[ge::ui::RichText::KEY_FONT_FACE] = ge::Value(input.substr(0, split));
    const std::string markup = split == std::string::npos ? input : input.substr(split + 1);
    {
        fuzz::InputLoad load;
        if (ge::ui::RichText* rich = ge::ui::RichText::createWithXML(markup, defaults)) {
            std::size_t total = 0;
            for (ge::ui::RichElement* element : rich->getElements())
                if (element->equalType(ge::ui::RichElement::Type::TEXT))
                    total += static_cast<ge::ui::RichElementText*>(element)->_text.size();
            (void)total;
            if (s_gl) {
                rich->ignoreContentAdaptWithSize(false);
                rich->setContentSize(ge::Size(200, 100));
                ge::Renderer* renderer = ge::Director::getInstance()->getRenderer();
                rich->visit(renderer, ge::Mat4::IDENTITY, ge::Node::TransformDirtyFlag);
                renderer->render();
                ge::test::finishFrame();
            }
        }
    }
    fuzz::releaseAutoreleased();
    // Each input reads its pictures anew.
    ge::Director::getInstance()->getTextureCache()->removeAllTextures();
    return 0;
}
