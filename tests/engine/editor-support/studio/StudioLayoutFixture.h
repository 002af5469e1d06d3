#pragma once
// Layouts for the loader tests: small editor project files (XML) turned into
// binary layouts by the converter, written into a scratch folder that is on
// the search path while a test runs.
#include "engine/editor-support/studio/loader/LayoutXmlSerializer.h"
#include "engine/editor-support/studio/loader/StudioLoader.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Data.h"
#include "engine/foundation/FileUtils.h"
#include "tests/support/FuzzSeeds.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace studio_test {

// A project file around one object element (and an optional animation).
inline std::string project(const std::string& objectData, const std::string& animation = "",
                           const std::string& version = "3.10.0.0")
{
    return "<GameFile>\n  <PropertyGroup Name=\"screen\" Type=\"Layer\" Version=\"" + version +
           "\" />\n  <Content ctype=\"GameProjectContent\">\n    <Content>\n" + animation + objectData +
           "\n    </Content>\n  </Content>\n</GameFile>\n";
}

// Keeps an input as a seed of the fuzz target of its kind ("csb",
// "project" or "json": a folder each).
inline void keepSeed(const char* kind, const std::string& bytes)
{
    ge::test::keepAsFuzzSeedIn(kind, ge::test::fuzzSeedName(bytes), bytes);
}

// The converted bytes of a project file; empty when nothing was converted.
inline std::string convert(const std::string& xml,
                           ge::studio::LayoutXmlSerializer::Road road = ge::studio::LayoutXmlSerializer::Road::Binary)
{
    auto* serializer = ge::studio::LayoutXmlSerializer::getInstance();
    serializer->releaseBuilder();
    serializer->setSimulatorMode(road == ge::studio::LayoutXmlSerializer::Road::Simulator);
    flatbuffers::FlatBufferBuilder* builder = serializer->serializeXmlContent(xml, road);
    std::string bytes;
    if (builder)
        bytes.assign(reinterpret_cast<const char*>(builder->GetBufferPointer()), builder->GetSize());
    serializer->releaseBuilder();
    keepSeed("project", xml);
    keepSeed("csb", bytes);
    return bytes;
}

inline ge::Data dataOf(const std::string& bytes)
{
    ge::Data data;
    data.copy(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<std::int64_t>(bytes.size()));
    return data;
}

// A scratch folder first on the search path; the loader and the pool are
// cleared after each test.
class LayoutFolder {
public:
    LayoutFolder() : _saved(ge::FileUtils::getInstance()->getSearchPaths())
    {
        ge::FileUtils::getInstance()->addSearchPath(_folder.path(), true);
    }
    ~LayoutFolder()
    {
        ge::FileUtils::getInstance()->setSearchPaths(_saved);
        ge::FileUtils::getInstance()->purgeCachedEntries();
    }
    // Writes a file into the folder; its name as a layout refers to it.
    std::string write(const std::string& name, const std::string& bytes) const
    {
        _folder.write(name, bytes);
        return name;
    }
    std::string path() const { return _folder.path(); }

private:
    ge::test::ScratchFolder _folder{"studio"};
    std::vector<std::string> _saved;
};

} // namespace studio_test
