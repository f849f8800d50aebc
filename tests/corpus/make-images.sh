#!/usr/bin/env bash
# Writes the image corpus of the deep-scan tests into tests/corpus/images/ (or the folder given). Run by hand when
# the corpus changes; the files are committed, so the tests need none of these tools.
#   Needs: ImageMagick (convert), exiftool, python3.
# Made by ImageMagick: jpg, gif, png, bmp, pcx, psd, ico. Made by ImageMagick and changed by a few bytes (said
# below): the lower-case JFIF JPEG, the Exif JPEG (exiftool), the PNGs whose end lands on or across a sector
# boundary, the palette PCX, the cursor. Built here from the published formats: wmf, emf, psp.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/images}
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

im() { convert "$@"; }
plasma() { im -seed "$1" -size "$2" plasma:fractal -depth 8 "${@:3}"; }

# JPEG: baseline and progressive JFIF files, one with its identifier in lower case, one below the threshold, and an
# Exif (camera) file without a JFIF segment that carries a thumbnail (a second FF D9 inside its APP1 segment).
plasma 7 96x64 -strip -quality 85 "$out/jpeg-baseline.jpg"
plasma 8 96x64 -strip -quality 85 -interlace JPEG "$out/jpeg-progressive.jpg"
plasma 9 64x48 -strip -quality 80 jfif.jpg
python3 - jfif.jpg "$out/jpeg-lowercase-jfif.jpg" <<'PY'
import sys
d = bytearray(open(sys.argv[1], 'rb').read())
assert d[6:10] == b'JFIF'
d[6:10] = b'jfif'
open(sys.argv[2], 'wb').write(d)
PY
im -size 8x8 xc:gray50 -strip -quality 50 "$out/jpeg-tiny.jpg"
plasma 10 120x90 -quality 85 camera.jpg
im -seed 10 -size 40x30 plasma:fractal -quality 60 thumb.jpg
exiftool -q -overwrite_original -all= -JFIF:all= camera.jpg
exiftool -q -overwrite_original -Make=Vardamo -Model=TestCam -DateTimeOriginal='2020:01:02 03:04:05' \
  '-ThumbnailImage<=thumb.jpg' camera.jpg
cp camera.jpg "$out/camera-exif.jpg"

# GIF: 89a with a comment extension, an animation (graphic control and application extensions), 87a, one only 7
# pixels high (no hit), and one below the threshold.
plasma 11 48x32 -colors 32 -comment 'deep-scan corpus' "$out/gif-89a-comment.gif"
im -delay 20 -seed 12 -size 32x24 plasma:fractal plasma:fractal plasma:fractal -colors 16 -loop 0 "$out/gif-anim.gif"
plasma 13 40x40 -colors 64 "gif87:$out/gif-87a.gif"
plasma 14 200x7 -colors 32 "$out/gif-7-high.gif"
im -size 8x8 xc:red "$out/gif-tiny.gif"
# An animation of four frames, and a larger interlaced picture of 256 colours.
im -delay 10 -seed 31 -size 64x48 plasma:fractal plasma:fractal plasma:fractal plasma:fractal -colors 64 -loop 0 \
  "$out/gif-anim-four.gif"
plasma 33 160x120 -colors 256 -interlace GIF "$out/gif-interlaced.gif"

# PNG: a plain file, and two whose IEND chunk is padded (a tEXt chunk before it) so that the file ends exactly at
# a 512-byte boundary, or its last 8 bytes run across one.
plasma 15 64x48 -strip "$out/png-plain.png"
plasma 16 40x40 -strip png-base.png
python3 - png-base.png "$out" <<'PY'
import struct, sys, zlib
d = open(sys.argv[1], 'rb').read()
assert d[-12:-8] == b'\0\0\0\0' and d[-8:-4] == b'IEND'
body, iend = d[:-12], d[-12:]
def padded(remainder):
    # A tEXt chunk of 12 + 8 + n bytes; choose n so that the file's size is remainder modulo 512.
    base = len(body) + 12 + 8 + len(iend)
    n = (remainder - base) % 512
    data = b'Comment\0' + b'x' * n
    chunk = struct.pack('>I', len(data)) + b'tEXt' + data + struct.pack('>I', zlib.crc32(b'tEXt' + data))
    return body + chunk + iend
open(sys.argv[2] + '/png-end-at-boundary.png', 'wb').write(padded(0))
open(sys.argv[2] + '/png-end-across-boundary.png', 'wb').write(padded(3))
PY

# BMP: version 5 (124-byte info header), version 3 (40), and the 12-byte core header (no hit).
plasma 17 40x30 "$out/bmp-v5.bmp"
plasma 18 40x30 "bmp3:$out/bmp-v3.bmp"
plasma 20 40x30 "bmp2:$out/bmp-core.bmp"

# PCX: a palette file whose last palette entries (unused by the image) are set to the colours that end the files
# the type finds, and a true-colour file without them (its end is never found).
plasma 21 48x32 -colors 16 -type Palette pcx-palette.pcx
python3 - pcx-palette.pcx "$out/pcx-palette.pcx" <<'PY'
import sys
d = bytearray(open(sys.argv[1], 'rb').read())
assert d[-769] == 0x0C and d[-8:] == bytes(8), 'expected an unused palette tail'
d[-8:] = bytes([0xFC, 0xFC, 0xCC, 0xFC, 0xFC, 0xDC, 0xFC, 0xFC])
open(sys.argv[2], 'wb').write(d)
PY
plasma 22 40x30 -type TrueColor "$out/pcx-truecolor.pcx"
# PCX as ImageMagick writes it: 8 bits with the 256-colour palette after the lines, and 24 bits in three planes of
# an odd width (lines of 61 bytes) without one.
plasma 34 60x40 -colors 200 -type Palette "$out/pcx-8bit.pcx"
plasma 35 61x41 -type TrueColor "$out/pcx-24bit.pcx"

# Photoshop: run-length compressed, and raw (no hit).
plasma 23 48x32 -compress RLE "$out/psd-rle.psd"
plasma 24 32x24 -compress None "$out/psd-raw.psd"

# Icons: one image, two images, three images; a cursor made from a one-image icon (type 2, hot spot in place of planes and bits).
plasma 25 32x32 "$out/ico-single.ico"
plasma 26 64x64 -define icon:auto-resize=32,16 "$out/ico-two.ico"
plasma 36 64x64 -define icon:auto-resize=48,32,16 "$out/ico-three.ico"
plasma 27 32x32 cursor-base.ico
python3 - cursor-base.ico "$out/cur-arrow.cur" <<'PY'
import struct, sys
d = bytearray(open(sys.argv[1], 'rb').read())
assert struct.unpack_from('<HHH', d, 0) == (0, 1, 1)
struct.pack_into('<H', d, 2, 2)          # type: cursor
struct.pack_into('<HH', d, 10, 3, 5)     # hot spot
open(sys.argv[2], 'wb').write(d)
PY

# Formats no tool here writes, built from their published layouts.
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]

def wmf(words_wanted):
    # Placeable header, metafile header, window records, polylines, end record; sized to words_wanted words.
    records = []
    records.append(struct.pack('<IHhh', 5, 0x020B, 0, 0))          # SetWindowOrg
    records.append(struct.pack('<IHhh', 5, 0x020C, 100, 100))      # SetWindowExt
    used = 9 + sum(len(r) // 2 for r in records) + 3
    while used < words_wanted:
        room = words_wanted - used
        if room > 112:
            points = 50
        elif room % 2 == 1:
            records.append(struct.pack('<IH', 3, 0x001E))  # SaveDC
            used += 3
            continue
        else:
            points = (room - 4) // 2
        coords = []
        for i in range(points):
            coords += [i * 2, (i * 7) % 100]
        records.append(struct.pack('<IHh', 4 + 2 * points, 0x0325, points) +
                       struct.pack('<%dh' % (2 * points), *coords))
        used += 4 + 2 * points
    records.append(struct.pack('<IH', 3, 0))
    body = b''.join(records)
    size_words = 9 + len(body) // 2
    assert size_words == words_wanted, (size_words, words_wanted)
    max_record = max(len(r) // 2 for r in records)
    header = struct.pack('<HHHIHIH', 1, 9, 0x0300, size_words, 0, max_record, 0)
    key = struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, 0, 0, 100, 100, 1440, 0)
    checksum = 0
    for (w,) in struct.iter_unpack('<H', key):
        checksum ^= w
    return key + struct.pack('<H', checksum) + header + body

open(out + '/wmf-1000-words.wmf', 'wb').write(wmf(1000))
open(out + '/wmf-100-words.wmf', 'wb').write(wmf(100))

def emf(points):
    coords = []
    for i in range(points):
        coords += [i * 3, (i * 11) % 200]
    poly = struct.pack('<II4iI', 87, 28 + 4 * points, 0, 0, 300, 200, points) + struct.pack('<%dh' % (2 * points), *coords)
    eof = struct.pack('<IIIII', 14, 20, 0, 16, 20)
    header_size = 108
    total = header_size + len(poly) + len(eof)
    header = struct.pack('<II4i4iIIIIHHIIIiiiiIIIii',
                         1, header_size, 0, 0, 300, 200, 0, 0, 7938, 5292,
                         0x464D4520, 0x10000, total, 3, 1, 0, 0, 0, 0,
                         1024, 768, 320, 240, 0, 0, 0, 320000, 240000)
    assert len(header) == header_size
    return header + poly + eof

open(out + '/emf-polyline.emf', 'wb').write(emf(80))

def psp():
    signature = b'Paint Shop Pro Image File\n\x1a' + bytes(5)
    assert len(signature) == 32
    head = signature + struct.pack('<HH', 6, 0)
    def block(block_id, data):
        return b'~BK\0' + struct.pack('<HI', block_id, len(data)) + data
    attributes = struct.pack('<IiidBBHHHIIHH', 46, 32, 32, 72.0, 1, 0, 0, 24, 0, 0, 0, 1, 1)[:46]
    creator = b'synthetic corpus file ' * 6
    layer = bytes(range(256)) * 2
    return head + block(0, attributes) + block(10, creator) + block(3, layer)

open(out + '/psp-three-blocks.pspimage', 'wb').write(psp())
PY
ls -l "$out"
