// Converts a studio project file (XML) into a binary layout (".csb"), the
// form the game loads: csb-converter <project file> <layout file>. Embedded
// layouts are named by their ".csb" files, which are converted on their own.
#include "engine/editor-support/studio/loader/LayoutXmlSerializer.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <project file> <layout file>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    auto* serializer = ge::studio::LayoutXmlSerializer::getInstance();
    serializer->setSimulatorMode(false);
    flatbuffers::FlatBufferBuilder* builder =
        serializer->serializeXmlContent(text, ge::studio::LayoutXmlSerializer::Road::Binary);
    if (!builder) {
        std::fprintf(stderr, "%s: %s holds no layout\n", argv[0], argv[1]);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(builder->GetBufferPointer()),
              static_cast<std::streamsize>(builder->GetSize()));
    serializer->releaseBuilder();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
