/*
 * Tells encrypted chunks from plain ones by their first bytes and decrypts what follows the sign.
 * The status tells the caller which bytes to run: its own chunk, or *plain, which is written only
 * when decryption succeeds.
 */
#include "engine/scripting/lua-bindings/manual/host/ScriptChunk.h"

#include "engine/foundation/ZipUtils.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace ge {

ScriptChunkStatus decodeScriptChunk(const char* chunk, std::size_t size, const std::string& key,
                                    const std::string& sign, std::string* plain)
{
    // The sign is compared only when the chunk is at least as long as it.
    if (key.empty() || sign.empty() || !chunk || size < sign.size() ||
        std::memcmp(chunk, sign.data(), sign.size()) != 0)
        return ScriptChunkStatus::Plain;
    std::size_t length = 0;
    // With a 4-byte sign, a 10-byte chunk hands on 6 bytes; the deleter frees the result on every
    // path.
    std::unique_ptr<unsigned char, decltype(&std::free)> bytes(
        xxteaDecrypt(reinterpret_cast<const unsigned char*>(chunk) + sign.size(), size - sign.size(),
                     reinterpret_cast<const unsigned char*>(key.data()), key.size(), &length),
        &std::free);
    if (!bytes)
        return ScriptChunkStatus::Corrupt;
    plain->assign(reinterpret_cast<const char*>(bytes.get()), length);
    return ScriptChunkStatus::Decrypted;
}

} // namespace ge
