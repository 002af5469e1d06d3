/*
 * Forwards each decode call to the engine's decoder, keeping no state; the caller receives that
 * decoder's buffer.
 */
#include "game/modules/ResourceDecoder.h"

#include "engine/platform/ResourceDecoder.h"

ResourceDecoder* ResourceDecoder::getInstance()
{
    static ResourceDecoder instance;
    return &instance;
}

unsigned char* ResourceDecoder::decodeFile(const char* path, std::int64_t* size) const
{
    return ge::ResourceDecoder::getInstance()->decodeFile(path, size);
}
