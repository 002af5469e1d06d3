#pragma once
// The FastLZ block format: literal runs and back-references, in two levels
// (level 1: references up to 8 KiB back and 264 bytes long; level 2: up to
// 72 KiB back and any length). The level of a block sits in the top three
// bits of its first byte, so a reader needs no other framing.
#include <cstdint>

namespace ge {
namespace fastlz {

// Compresses length bytes at level 1 or 2 into out (capacity bytes); the
// size written, or 0 when length < 1, the level is neither 1 nor 2, or the
// block does not fit. A capacity of maxCompressedSize(length) always fits.
int compress(int level, const void* input, int length, void* out, int capacity);
// The level the format picks by size: 1 below 64 KiB, 2 from there on.
int compress(const void* input, int length, void* out, int capacity);
// The worst size of a block of length input bytes.
int maxCompressedSize(int length);
// Expands a block into out, never writing past maxOut bytes nor reading past
// length bytes; the size written, or 0 for an empty, malformed or too large
// block.
int decompress(const void* input, int length, void* out, int maxOut);

} // namespace fastlz
} // namespace ge
