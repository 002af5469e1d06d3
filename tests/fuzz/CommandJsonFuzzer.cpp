// Feeds arbitrary JSON text to the command packet builders: the first two
// bytes pick the command id, the rest is the scripts' text.
#include "FuzzSupport.h"

#include "game/commands/CommandSwitch.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

std::string seed(int id, const std::string& json)
{
    // Low byte first, as the target reads it back: id 500 gives offset 100, bytes 0x64 0x00. Only
    // ids 400 to 727 survive the modulo there.
    const int offset = id - 400;
    return std::string{static_cast<char>(offset & 0xFF), static_cast<char>(offset >> 8)} + json;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::start("command-json", {{"cheat", seed(401, R"({"dataType":1,"target":-2,"value":9007199254740993})")},
                                 {"login", seed(500, R"({"platform":"p","user":"u\u00e9","pwd":"x","time":"1"})")},
                                 {"battle", seed(502, R"({"copyId":3,"team":[1,2,3],"hero":4} // comment)")},
                                 {"build", seed(512, R"({"build":-1,"pos":70000,"useGold":300})")}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // Folds every 16-bit value into ids 400 to 727: bytes FF FF give 65535 % 328 = 263, so id 663.
    const int id = 400 + (data[0] | data[1] << 8) % 328;
    // The copy adds the terminating zero the raw input lacks, as the builders get no length.
    const std::string json(reinterpret_cast<const char*>(data + 2), size - 2);
    for (auto build : {&buildSocketCommandPacket, &buildHttpCommandPacket}) {
        // Null again for each builder, so delete[] does nothing if no packet was set.
        unsigned char* packet = nullptr;
        int length = 0;
        build(id, json.c_str(), &packet, &length);
        delete[] packet;
    }
    return 0;
}
