/*
 * Expands one LZNT1 chunk, either copied as stored or rebuilt from groups of up to eight literals
 * and back-references, each group led by a flag byte read from its lowest bit.
 */
#include "kernel/fs/ntfs/lznt1.h"

#include <algorithm>
#include <cstring>

#include "kernel/base/lereader.h"

uint32_t LznT1DecompressChunk(const uint8_t* chunk, size_t available, uint8_t* out)
{
    LeReader whole(chunk, available);
    uint16_t header;
    if (!whole.Get(0, header))
        return 0;
    // The chunk's bytes after its header, as far as they were given.
    LeReader body = whole.Sub(2, std::min<uint64_t>(whole.Size(), Lznt1ChunkLength(header)) - 2);
    if ((header & 0x8000) == 0) {
        uint64_t n = std::min<uint64_t>({(header & 0x0FFFu) + 1u, body.Size(), kLznt1ChunkSize});
        if (n > 0)
            std::memcpy(out, body.Data(), n);
        return static_cast<uint32_t>(n);
    }
    uint32_t produced = 0;
    LeCursor in(body);
    while (in.Remaining() > 0 && produced < kLznt1ChunkSize) {
        uint8_t flags = in.U8();
        for (int bit = 0; bit < 8 && in.Remaining() > 0 && produced < kLznt1ChunkSize; ++bit, flags >>= 1) {
            if ((flags & 1) == 0) {
                out[produced++] = in.U8();
                continue;
            }
            uint16_t token = in.U16();
            if (!in.Ok())
                return produced;
            // The split between displacement and length moves with the output position: the further on, the more
            // bits the displacement takes.
            uint32_t shift = 0;
            // At 100 bytes produced q runs 99, 49, 24, 12, so shift is 3: the token's upper 7 bits
            // hold the displacement and its lower 9 the length.
            for (uint32_t q = produced > 0 ? produced - 1 : 0; q >= 16; q >>= 1)
                ++shift;
            uint32_t displacement = (uint32_t{token} >> (12 - shift)) + 1;
            uint32_t length = (uint32_t{token} & (0x0FFFu >> shift)) + 3;
            // Copied byte by byte because source and target may overlap: displacement 1 with
            // length 5 repeats the last byte five times, which a block copy would not.
            for (uint32_t i = 0; i < length && produced < kLznt1ChunkSize; ++i, ++produced)
                out[produced] = displacement <= produced ? out[produced - displacement] : 0;
        }
    }
    return produced;
}
