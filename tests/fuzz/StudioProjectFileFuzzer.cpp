// Feeds arbitrary text to the converter of editor project files, then loads
// what it wrote.
#include "FuzzSupport.h"

#include "engine/editor-support/studio/loader/LayoutXmlSerializer.h"
#include "engine/editor-support/studio/loader/StudioLoader.h"
#include "engine/foundation/Data.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The text is turned into a FlatBuffers layout, and the finished bytes go straight to the layout
// loader in memory, with no file in between. Text that yields no builder skips the loading and
// goes on to the cleanup.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The comma expression in a static's initializer runs the setup once, on the first input.
    static const bool started =
        (fuzz::startWithDirector(
             "project",
             {{"sprite",
               R"(<GameFile><Content><Content><Animation Duration="4"><Timeline ActionTag="1" Property="Position">
                 <PointFrame FrameIndex="0" X="1"><EasingData Type="-1"><Points><PointF X="0.5" /></Points></EasingData></PointFrame>
                 </Timeline></Animation><ObjectData ctype="SpriteObjectData" Name="a"><FileData Type="PlistSubImage" Path="x" Plist="y.plist" />
                 <Children><AbstractNodeData ctype="ProjectNodeObjectData"><FileData Path="p.csd" /></AbstractNodeData></Children>
                 </ObjectData></Content></Content></GameFile>)"}}),
         true);
    (void)started;
    fuzz::InputLoad load;
    auto* serializer = ge::studio::LayoutXmlSerializer::getInstance();
    flatbuffers::FlatBufferBuilder* builder =
        serializer->serializeXmlContent(std::string(reinterpret_cast<const char*>(data), size));
    if (builder) {
        ge::Data bytes;
        // GetBufferPointer points into memory the builder owns, so the bytes are copied out before
        // releaseBuilder; the loader then reads only the copy.
        bytes.copy(builder->GetBufferPointer(), builder->GetSize());
        serializer->releaseBuilder();
        ge::StudioLoader::createNode(bytes, nullptr);
    }
    // Outside the branch, so a failed conversion is cleaned up too.
    fuzz::releaseAutoreleased();
    return 0;
}
