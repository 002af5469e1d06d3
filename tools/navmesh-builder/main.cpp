// Writes the navigation file the engine reads (ge.NavMesh:create) from an OBJ
// of a level's walkable geometry, +y up:
//   navmesh_builder [--cell-size 0.3 --cell-height 0.2 --tile-size 32
//                    --agent-height 2 --agent-radius 0.6 --agent-climb 0.9
//                    --max-slope 45 --max-obstacles 128] walkable.obj navigation.bin
// Exits 2 on a usage mistake, 1 when the input cannot make a file.
#include "engine/navigation/NavMeshBuilder.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Settings = ge::NavMeshBuildSettings;

// Each row ties a flag to the settings field it fills through a pointer to member. setOption and
// usage both walk this table, so a new float option needs just a row here to be parsed and listed.
const struct {
    const char* name;
    float Settings::*value;
} kFloatOptions[] = {
    {"--cell-size", &Settings::cellSize},       {"--cell-height", &Settings::cellHeight},
    {"--agent-height", &Settings::agentHeight}, {"--agent-radius", &Settings::agentRadius},
    {"--agent-climb", &Settings::agentClimb},   {"--max-slope", &Settings::maxSlope},
};

const struct {
    const char* name;
    int Settings::*value;
} kIntOptions[] = {
    {"--tile-size", &Settings::tileSize},
    {"--max-obstacles", &Settings::maxObstacles},
};

// Returns the exit code for a usage mistake, so main can print the reason and leave in one return
// statement.
int usage(const char* program, const std::string& why)
{
    std::fprintf(stderr, "%s: %s\nusage: %s", program, why.c_str(), program);
    for (const auto& option : kFloatOptions)
        std::fprintf(stderr, " [%s N]", option.name);
    for (const auto& option : kIntOptions)
        std::fprintf(stderr, " [%s N]", option.name);
    std::fprintf(stderr, " walkable.obj navigation.bin\n");
    return 2;
}

// The whole of text as a number, or false.
bool parseFloat(const char* text, float* out)
{
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // make a good number look bad.
    errno = 0;
    const double v = std::strtod(text, &end);
    // An empty string leaves end at text, and "0.3m" leaves it on the m, so both fail. The
    // isfinite test is needed because strtod accepts "inf" and "nan".
    if (end == text || *end || errno || !std::isfinite(v))
        return false;
    *out = static_cast<float>(v);
    return true;
}

bool parseInt(const char* text, int* out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // The bounds fit a 32-bit int, so the cast below keeps the value even where long is wider.
    // "32.5" fails because strtol stops at the point.
    if (end == text || *end || errno || v < -1000000000L || v > 1000000000L)
        return false;
    *out = static_cast<int>(v);
    return true;
}

// Sets the option named by name from value; false with the reason.
bool setOption(Settings* settings, const std::string& name, const char* value, std::string* why)
{
    for (const auto& option : kFloatOptions)
        if (name == option.name) {
            // The parser writes through this pointer on success alone, so a rejected value leaves
            // the field as it was.
            if (parseFloat(value, &(settings->*option.value)))
                return true;
            *why = name + " takes a number, not \"" + value + "\"";
            return false;
        }
    for (const auto& option : kIntOptions)
        if (name == option.name) {
            if (parseInt(value, &(settings->*option.value)))
                return true;
            *why = name + " takes a whole number, not \"" + value + "\"";
            return false;
        }
    *why = "unknown option " + name;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const char* program = "navmesh_builder";
    Settings settings;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A bare "--" or a name with a single dash falls through to the file list.
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            if (i + 1 == argc)
                return usage(program, arg + " needs a value");
            std::string why;
            // The increment consumes the value whatever it looks like: "--agent-climb --max-slope"
            // tries "--max-slope" as the number and fails. A repeated option overwrites the
            // earlier value.
            if (!setOption(&settings, arg, argv[++i], &why))
                return usage(program, why);
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2)
        return usage(program, "give the OBJ to read and the navigation file to write");
    // Runs once all options are in, so their order on the command line does not matter, and before
    // either file is opened. Null means the settings pass.
    if (const char* why = ge::NavMeshBuilder::checkSettings(settings))
        return usage(program, why);

    std::ifstream in(files[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", program, files[0], std::strerror(errno));
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ge::WalkableGeometry geometry;
    std::string why;
    if (!ge::NavMeshBuilder::readObj(text, &geometry, &why)) {
        std::fprintf(stderr, "%s: %s: %s\n", program, files[0], why.c_str());
        return 1;
    }
    const std::string bytes = ge::NavMeshBuilder::build(geometry, settings, &why);
    // An empty result is the failure signal, with the reason in why.
    if (bytes.empty()) {
        std::fprintf(stderr, "%s: %s: %s\n", program, files[0], why.c_str());
        return 1;
    }
    // Written beside it first: a failed write leaves the file before whole.
    const std::string part = std::string(files[1]) + ".part";
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so a late write error shows in the stream state tested
    // next. The rename is tried only if that state is good.
    out.close();
    if (!out || std::rename(part.c_str(), files[1]) != 0) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", program, files[1], std::strerror(errno));
        std::remove(part.c_str());
        return 1;
    }
    // tris holds three entries per triangle, so 36 entries are reported as 12.
    std::printf("%s: %zu triangles, %zu bytes written to %s\n", program, geometry.tris.size() / 3, bytes.size(),
                files[1]);
    return 0;
}
