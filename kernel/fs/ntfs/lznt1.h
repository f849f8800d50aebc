// Decompression of LZNT1, the compression of NTFS files: each compression unit holds chunks of at most 4,096
// bytes of output, each with a two-byte header.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of output one chunk holds at most.
constexpr uint32_t kLznt1ChunkSize = 4096;

// The chunk header: its size less 3 in the low 12 bits, bit 15 set when the chunk is compressed.
constexpr uint32_t Lznt1ChunkLength(uint16_t header)
{
    return (header & 0x0FFFu) + 3;
}

// Decompresses the chunk at chunk (its header first) into out, which has room for kLznt1ChunkSize bytes, and
// returns the bytes produced. Only the first available bytes of the chunk are read, so a chunk cut short or lying
// about its length ends early; output never passes kLznt1ChunkSize, and a copy that reaches back before the
// chunk's start gives zero bytes.
uint32_t LznT1DecompressChunk(const uint8_t* chunk, size_t available, uint8_t* out);
