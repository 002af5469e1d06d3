// A layout's sound object: its editor XML becomes an audio option table, and
// the table a ComAudio component with the file, loop flag and name.
#include "engine/editor-support/studio/components/ComAudio.h"
#include "engine/editor-support/studio/ComAudioOptions_generated.h"
#include "engine/editor-support/studio/node-readers/ComAudioReader.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/scene/Node.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

using namespace ge;
using namespace ge::studio;

namespace {

// A plain copy of what one load gave, so the values can be compared after the component and the
// builder's buffer are gone. The starting volume of -1 is no case's expected value, so a volume
// that was not read fails the comparison.
struct Read {
    std::string file;
    bool loop = false;
    std::string name;
    int volume = -1;
    bool verified = false;
};

Read readXml(const std::string& xml)
{
    tinyxml2::XMLDocument document;
    EXPECT_EQ(tinyxml2::XML_SUCCESS, document.Parse(xml.c_str()));
    flatbuffers::FlatBufferBuilder builder;
    // Finish makes the returned offset the root that GetRoot looks up below. The options pointer
    // leads into the builder's own buffer, so it is good only while the builder lives.
    builder.Finish(ComAudioReader::getInstance()->createOptionsWithFlatBuffers(document.RootElement(), &builder));
    flatbuffers::Verifier verifier(builder.GetBufferPointer(), builder.GetSize());
    const auto* options = flatbuffers::GetRoot<flatbuffers::Table>(builder.GetBufferPointer());
    Read read;
    read.verified = ComAudioReader::verifyOptions(verifier, options);
    ComAudio* audio = ComAudioReader::getInstance()->createComAudioWithOptions(options);
    read.file = audio->getFile();
    read.loop = audio->isLoop();
    read.name = audio->getName();
    // The volume is taken from the table, not from the component. The cast is needed because the
    // reader works with the generic flatbuffers Table.
    read.volume = reinterpret_cast<const csb::ComAudioOptions*>(options)->volume();
    // The component is not touched after this line: its strings were copied above, and emptying
    // the pool lets go of autoreleased objects before the next case.
    PoolManager::getInstance()->getCurrentPool()->clear();
    return read;
}

} // namespace

TEST(ComAudioReader, SoundObjectsBecomeComponentsWithTheirFileLoopAndName)
{
    // The expected volume is a whole number: 0.5 becomes 0, 55.9 becomes 55, and 1e40 is held at
    // the largest int, 2147483647.
    struct Case {
        const char* what;
        const char* xml;
        const char* file;
        bool loop;
        const char* name;
        int volume;
    } cases[] = {
        {"everything set",
         R"(<AbstractNodeData Name="horn" Loop="True" Volume="0.5"><FileData Path="horn.wav"/></AbstractNodeData>)",
         "horn.wav", true, "horn", 0},
        {"loop written in lower case", R"(<AbstractNodeData Name="a" Loop="true" Volume="55.9"/>)", "", false, "a", 55},
        {"a file named as a sheet frame",
         R"(<AbstractNodeData><FileData Type="PlistSubImage" Path="b.wav" Plist="s.plist"/></AbstractNodeData>)",
         "b.wav", false, "", 0},
        {"the last file data wins",
         R"(<AbstractNodeData><FileData Path="1.wav"/><FileData Path="2.wav"/></AbstractNodeData>)", "2.wav", false, "",
         0},
        {"a volume out of range", R"(<AbstractNodeData Volume="1e40"/>)", "", false, "", 2147483647},
        {"nothing", R"(<AbstractNodeData/>)", "", false, "", 0},
        {"a file that climbs out", R"(<AbstractNodeData><FileData Path="../../etc/passwd"/></AbstractNodeData>)", "",
         false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read read = readXml(c.xml);
        EXPECT_TRUE(read.verified);
        EXPECT_EQ(c.file, read.file);
        EXPECT_EQ(c.loop, read.loop);
        EXPECT_EQ(c.name, read.name);
        EXPECT_EQ(c.volume, read.volume);
    }
    // The loader makes the node of a sound object itself.
    EXPECT_EQ(nullptr, ComAudioReader::getInstance()->createNodeWithFlatBuffers(nullptr));
    // No result to compare: the step passes if the call with two null pointers returns.
    ComAudioReader::getInstance()->setPropsWithFlatBuffers(nullptr, nullptr);
}
