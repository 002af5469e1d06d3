#pragma once

#include <cstddef>
#include <string>

namespace ge {

// The bytes of a script chunk as the loader takes them: a chunk that starts
// with the sign is decrypted (XXTEA under the key, zero-padded to 16 bytes)
// behind it; any other chunk is used as it is.
enum class ScriptChunkStatus {
    Plain,
    Decrypted,
    Corrupt
};

// Writes the Lua text or bytecode to *plain for Decrypted; for Plain the
// chunk itself is meant (nothing is copied). An empty sign or key means no
// chunk is encrypted.
ScriptChunkStatus decodeScriptChunk(const char* chunk, std::size_t size, const std::string& key,
                                    const std::string& sign, std::string* plain);

} // namespace ge
