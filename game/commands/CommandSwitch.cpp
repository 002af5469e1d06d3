/*
 * Turns a command id and its JSON text into a packet. Both public functions go through one switch
 * generated from the command catalogue and differ only in the path flag, which shuts HTTP-only
 * commands out of the socket.
 */
#include "game/commands/CommandSwitch.h"

#include "engine/foundation/Log.h"
#include "game/commands/Commands.h"

namespace {

enum Paths {
    ANY_PATH,
    HTTP_ONLY
};

template <class Command>
void buildPacket(const char* json, unsigned char** packet, int* length)
{
    Command command;
    // Returning here leaves packet and length untouched, which is how a caller sees that nothing
    // was built.
    if (command.fromJson(json) != CJsonSerialize::ReadStatus::Ok) {
        // "JSON deserialisation error...", kept as the GBK bytes it is logged in.
        ge::log("json\xB7\xB4\xD0\xF2\xC1\xD0\xBB\xAF\xB4\xED\xCE\xF3...");
        return;
    }
    command.writeFields();
    command.takePacket(packet, length); // logs and refuses a packet that overflowed
}

void buildCommandPacket(int id, bool viaSocket, const char* json, unsigned char** packet, int* length)
{
    if (json == nullptr || json[0] == '\0')
        return;
    switch (id) {
// Field lists are not needed here, so F expands to nothing and each catalogue entry becomes one
// case. Id 700 over the socket does match its case, but as HTTP_ONLY it returns without a packet.
#define F(type, name)
#define GE_COMMAND(commandId, Class, paths, fields)                                                                    \
    case commandId:                                                                                                    \
        if (!(viaSocket && (paths) == HTTP_ONLY))                                                                      \
            buildPacket<Class>(json, packet, length);                                                                  \
        return;
#include "game/commands/CommandCatalogue.def"
#undef GE_COMMAND
#undef F
    default: return;
    }
}

} // namespace

void buildSocketCommandPacket(int id, const char* json, unsigned char** packet, int* length)
{
    buildCommandPacket(id, true, json, packet, length);
}

void buildHttpCommandPacket(int id, const char* json, unsigned char** packet, int* length)
{
    buildCommandPacket(id, false, json, packet, length);
}
