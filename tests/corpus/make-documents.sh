#!/usr/bin/env bash
# Writes the document, mail, archive and database corpus of the deep-scan tests into tests/corpus/documents/ (or
# the folder given). Run by hand when the corpus changes; the files are committed, so the tests need none of these
# tools.
#   Needs: qpdf, gcab, chmcmd (Debian package fp-utils), python3.
# Made by tools: pdf (qpdf, from a one-page source written here; incremental updates appended to them by a small
# builder here), chm (chmcmd), cab (gcab). Built here from the published formats: rar (a complete
# RAR 4 archive with stored files and valid check values; a RAR 5 archive). Synthetic files that hold only what a
# header test reads, in a file of the size their header states: hlp, chm, pst, dbx, dwg, cdr, mdb, mdf.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/documents}
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# PDF: a plain file (searched for "%%EOF") and a linearized one (sized by the "/L" of its first sector).
python3 - <<'PY'
# A one-page source with a little text; qpdf writes the corpus files from it.
text = ''.join('BT /F1 11 Tf 40 %d Td (Deep-scan corpus line %d) Tj ET\n' % (760 - 16 * i, i) for i in range(30))
objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> '
    '/Contents 5 0 R >>',
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    '<< /Length %d >>\nstream\n%sendstream' % (len(text), text),
]
body = '%PDF-1.4\n'
offsets = []
for number, obj in enumerate(objects, 1):
    offsets.append(len(body))
    body += '%d 0 obj\n%s\nendobj\n' % (number, obj)
xref = len(body)
body += 'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
body += ''.join('%010d 00000 n \n' % o for o in offsets)
body += 'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, xref)
open('source.pdf', 'w').write(body)
PY
qpdf --static-id source.pdf "$out/pdf-plain.pdf"
qpdf --static-id --linearize source.pdf "$out/pdf-linearized.pdf"

# PDF with incremental updates appended to qpdf's files, as an editor saves changes: one update; two updates (the
# second with CR LF line ends); and one appended to the linearized file. qpdf checks each.
python3 - "$out" <<'PY'
import re, sys
out = sys.argv[1]

def update(data, objects, newline='\n'):
    # New versions of objects, their cross-reference section and a trailer that points at the one before.
    size = max(int(n) for n in re.findall(rb'/Size (\d+)', data))
    root = re.findall(rb'/Root (\d+ \d+ R)', data)[-1].decode()
    prev = int(re.findall(rb'startxref\s+(\d+)', data)[-1])
    body = b''
    offsets = {}
    for number, text in objects:
        offsets[number] = len(data) + len(body)
        body += ('%d 0 obj%s%s%sendobj%s' % (number, newline, text, newline, newline)).encode()
    xref = len(data) + len(body)
    # Every entry is 20 bytes with its line end: a space before a lone LF.
    pad = ' ' if newline == '\n' else ''
    lines = ['xref', '0 1', '0000000000 65535 f' + pad]
    for number in sorted(offsets):
        lines += ['%d 1' % number, '%010d 00000 n' % offsets[number] + pad]
    size = max([size] + [n + 1 for n in offsets])
    lines += ['trailer', '<< /Size %d /Root %s /Info %d 0 R /Prev %d >>' % (size, root, max(offsets), prev),
              'startxref', str(xref), '%%EOF']
    return data + body + (newline.join(lines) + newline).encode()

def info(title):
    return '<< /Title (%s) /Producer (Vardamo corpus builder) >>' % title

plain = open(out + '/pdf-plain.pdf', 'rb').read()
text = 'BT /F1 14 Tf 40 100 Td (Added in an update) Tj ET\n'
stream = '<< /Length %d >>\nstream\n%sendstream' % (len(text), text)
one = update(plain, [(6, stream), (7, info('One update'))])
open(out + '/pdf-update.pdf', 'wb').write(one)
two = update(one, [(8, info('Two updates'))], '\r\n')
open(out + '/pdf-two-updates.pdf', 'wb').write(two)
linearized = open(out + '/pdf-linearized.pdf', 'rb').read()
n = max(int(n) for n in re.findall(rb'/Size (\d+)', linearized))
open(out + '/pdf-linearized-update.pdf', 'wb').write(update(linearized, [(n, info('Linearized, updated'))]))
PY
for f in pdf-update pdf-two-updates pdf-linearized-update; do qpdf --check "$out/$f.pdf" >/dev/null; done

# Compiled HTML help as chmcmd writes it (ITSF version 3, the first GUID written twice).
printf '<html><head><title>Corpus help</title></head><body><h1>Corpus help</h1>%s<a href="two.htm">next</a></body></html>\n' \
  "$(printf '<p>Line %d of the deep-scan corpus help.</p>' $(seq 1 40))" > index.htm
printf '<html><head><title>Two</title></head><body><h1>Second page</h1><p>More help text.</p></body></html>\n' > two.htm
cat > help.hhp <<'HHP'
[OPTIONS]
Compatibility=1.1 or later
Compiled file=help.chm
Default topic=index.htm
Language=0x409 English (United States)
Title=Corpus help

[FILES]
index.htm
two.htm
HHP
chmcmd help.hhp >/dev/null 2>&1
cp help.chm "$out/chm-chmcmd.chm"  # its time stamps differ from run to run

# CAB: stored and MSZIP-compressed cabinets.
printf 'first file of the corpus cabinet\n%.0s' {1..20} > readme.txt
seq 1 400 > numbers.txt
touch -d '2020-01-02 03:04:05' readme.txt numbers.txt
gcab -c -n "$out/cab-stored.cab" readme.txt numbers.txt
gcab -c -n -z "$out/cab-mszip.cab" readme.txt numbers.txt

python3 - "$out" <<'PY'
import struct, sys, zlib
out = sys.argv[1]

def write(name, data):
    open(out + '/' + name, 'wb').write(data)

def filler(n, seed):
    # Deterministic bytes that hold no signature of any type.
    x = seed
    b = bytearray()
    for _ in range(n):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        b.append(0x20 + (x >> 16) % 0x5F)
    return bytes(b)

# RAR 4: marker block, main archive header, one stored file header per file, end-of-archive block.
def rar4(files):
    def block(head_type, flags, body):
        head = struct.pack('<BHH', head_type, flags, 7 + len(body)) + body
        return struct.pack('<H', zlib.crc32(head) & 0xFFFF) + head
    data = b'Rar!\x1a\x07\x00'
    data += block(0x73, 0, bytes(6))
    for name, content in files:
        dos_time = (40 << 25) | (1 << 21) | (2 << 16) | (3 << 11) | (4 << 5) | 2
        body = struct.pack('<IIBIIBBHI', len(content), len(content), 3, zlib.crc32(content), dos_time, 29, 0x30,
                           len(name), 0x81A4) + name
        data += block(0x74, 0x8000, body) + content
    data += block(0x7B, 0x4000, b'')
    assert data[7] == 0xCF and data[-7:] == bytes([0xC4, 0x3D, 0x7B, 0x00, 0x40, 0x07, 0x00])
    return data

write('rar4-stored.rar', rar4([(b'notes.txt', b'corpus notes\n' * 30), (b'data.bin', bytes(range(256)))]))

# RAR 5: signature, main archive header, end-of-archive header: a valid empty archive of the version the type
# does not know.
def rar5():
    def vint(v):
        b = bytearray()
        while True:
            byte = v & 0x7F
            v >>= 7
            b.append(byte | (0x80 if v else 0))
            if not v:
                return bytes(b)
    def header(fields):
        body = vint(len(fields)) + fields
        return struct.pack('<I', zlib.crc32(body)) + body
    return b'Rar!\x1a\x07\x01\x00' + header(vint(1) + vint(0) + vint(0)) + header(vint(5) + vint(0) + vint(0))

write('rar5-empty.rar', rar5())

# WinHelp: magic, directory start, first free block, file size.
hlp = struct.pack('<IiiI', 0x00035F3F, 16, -1, 1536) + filler(1536 - 16, 1)
write('hlp-synthetic.hlp', hlp)

# Compiled HTML help: ITSF header (version 3, 0x60 bytes) and header section 0 at 0x60 with the file size.
guid0 = bytes([0x10, 0xFD, 0x01, 0x7C, 0xAA, 0x7B, 0xD0, 0x11, 0x9E, 0x0C, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC])
guid1 = bytes([0x11]) + guid0[1:]
chm_size = 2560
itsf = b'ITSF' + struct.pack('<IIIII', 3, 0x60, 1, 0x12345678, 0x409) + guid0 + guid1
itsf += struct.pack('<QQQQQ', 0x60, 0x18, 0x78, 0x400, 0x478)
section0 = struct.pack('<IIQII', 0x1FE, 0, chm_size, 0, 0)
chm = itsf + section0
write('chm-synthetic.chm', chm + filler(chm_size - len(chm), 2))

# Personal folders: the ANSI layout (file size at 168) and the Unicode layout (file size at 184).
def pst(version, size):
    head = bytearray(512)
    head[0:4] = b'!BDN'
    head[8:10] = b'SM'
    struct.pack_into('<HH', head, 10, version, 19)
    if version < 23:
        struct.pack_into('<I', head, 168, size)
    else:
        for i in range(32):
            struct.pack_into('<I', head, 44 + 4 * i, 0x400 + i)
        struct.pack_into('<Q', head, 184, size)
    return bytes(head) + filler(size - 512, version)

write('pst-ansi.pst', pst(14, 3072))
write('pst-unicode.pst', pst(23, 4096))

# Mail database: the class id, and at 124 the bytes that follow the 4096-byte header.
dbx = bytearray(4096)
dbx[0:16] = bytes([0xCF, 0xAD, 0x12, 0xFE, 0xC5, 0xFD, 0x74, 0x6F, 0x66, 0xE3, 0xD1, 0x11, 0x9A, 0x4E, 0x00, 0xC0])
struct.pack_into('<I', dbx, 124, 2048)
write('dbx-synthetic.dbx', bytes(dbx) + filler(2048, 4))

# Drawing: version string, five zero bytes, then the end sentinel and its 4 trailing bytes.
sentinel = bytes([0x2B, 0x84, 0xDE, 0x31, 0xD7, 0x6C, 0x60, 0x40, 0xAC, 0xDB, 0xBF, 0xF6, 0xED, 0xC3, 0x55, 0xFE])
dwg = b'AC1015' + bytes(5) + filler(1400, 5) + sentinel + b'\x01\x02\x03\x04'
write('dwg-synthetic.dwg', dwg)

# Drawing in RIFF form: "CDR9", a version chunk, a padding list.
inner = b'vrsn' + struct.pack('<IH', 2, 900) + b'LIST' + struct.pack('<I', 1004) + b'pad ' + filler(1000, 6)
write('cdr-synthetic.cdr', b'RIFF' + struct.pack('<I', 4 + len(inner)) + b'CDR9' + inner)

# Databases: a Jet and an ACE header page, and a server data file's first page.
def mdb(engine):
    page = bytearray(4096)
    page[0:20] = b'\x00\x01\x00\x00Standard ' + engine + b' DB\x00'
    struct.pack_into('<I', page, 20, 1)
    return bytes(page) + filler(4096, 7)

write('mdb-jet.mdb', mdb(b'Jet'))
write('mdb-ace.accdb', mdb(b'ACE'))
mdf = bytearray(8192)
struct.pack_into('<I', mdf, 0, 0x00000F01)
struct.pack_into('<I', mdf, 22, 0x00630001)
struct.pack_into('<I', mdf, 96, 0x00080030)
write('mdf-synthetic.mdf', bytes(mdf) + filler(8192, 8))
PY
ls -l "$out"
