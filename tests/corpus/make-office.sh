#!/usr/bin/env bash
# Writes the corpus of the office document types into tests/corpus/office/ (or the folder given):
#   - documents written by LibreOffice (headless conversion of small text, table, presentation and drawing sources):
#     doc, xls, ppt (compound files); docx, xlsx, pptx; odt, ott, ods, odp, odg;
#   - the same zip-based documents repacked by Python's zipfile into the layouts that other office suites write
#     ("*-office.*x": "[Content_Types].xml" first, every entry flagged 6; "*-flags0.od?": stored "mimetype" first,
#     no entry flags), since LibreOffice flags its entries as UTF-8 named;
#   - compound files built here for the kinds no tool on this machine writes (vsd, mpp, pub, a Word-like file with
#     4096-byte sectors, and a Word-like file without its summary stream), and two database zips (odb);
#   - plain zip archives written by Info-ZIP (stored; deflated at the best and at the default level; stored and
#     deflated with an archive comment; one whose end record starts in a sector's last bytes).
# Needs soffice (LibreOffice), zip and python3. The generated files are committed; the tests need none of these.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$top/tests/corpus/office}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
rm -f "$out"/*
cd "$work"

# --- Sources for LibreOffice.
printf 'Recovered letter\n\nThe quick brown fox jumps over the lazy dog.\nA second paragraph of plain text.\n' > letter.txt
printf 'item,count,price\napples,3,1.20\npears,5,0.80\nplums,12,2.50\n' > table.csv
cat > deck.fodp <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation>
  <draw:page draw:name="one"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="10cm" svg:height="3cm">
   <draw:text-box><text:p>Slide one</text:p></draw:text-box></draw:frame></draw:page>
  <draw:page draw:name="two"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="10cm" svg:height="3cm">
   <draw:text-box><text:p>Slide two</text:p></draw:text-box></draw:frame></draw:page>
 </office:presentation></office:body></office:document>
EOF
sed -e 's/office:presentation>/office:drawing>/g' -e 's/opendocument\.presentation/opendocument.graphics/' \
  deck.fodp > drawing.fodg

convert() { soffice --headless --convert-to "$1" "$2" >/dev/null 2>&1; }
for t in doc docx odt; do convert $t letter.txt; done
convert ott:writer8_template letter.txt
for t in xls xlsx ods; do convert $t table.csv; done
for t in ppt pptx odp; do convert $t deck.fodp; done
convert odg drawing.fodg
cp letter.doc letter.docx letter.odt letter.ott table.xls table.xlsx table.ods deck.ppt deck.pptx deck.odp \
  drawing.odg "$out/"

# --- Plain zip archives.
printf 'x%.0s' $(seq 1 700) > filler.txt
# The stored archive is padded so that its end record starts 14 bytes before a sector's end and runs 8 bytes into
# the next sector.
zip -0 -X -q probe.zip letter.txt table.csv filler.txt
pad=$(( (520 - $(stat -c %s probe.zip) % 512) % 512 ))
mkdir padded && head -c $((700 + pad)) /dev/zero | tr '\0' y > padded/filler.txt
(cd padded && cp ../letter.txt ../table.csv . && zip -0 -X -q "$out/plain-stored.zip" letter.txt table.csv filler.txt)
zip -9 -X -q "$out/plain-deflated.zip" letter.txt table.csv filler.txt
zip -0 -X -q "$out/plain-comment.zip" letter.txt filler.txt
printf 'archive comment of forty bytes, or so..' | zip -z -q "$out/plain-comment.zip" >/dev/null
# Deflated at the default level (no flags), with a comment.
zip -X -q "$out/plain-deflated-comment.zip" letter.txt table.csv filler.txt
printf 'a comment after a deflated archive' | zip -z -q "$out/plain-deflated-comment.zip" >/dev/null
# Deflated, with a stored padding entry (-n .bin) sized so that the end record's signature starts 3 bytes before a
# sector's end: the record and its comment run on into the next sector.
comment='the comment of an archive whose end record crosses a sector boundary'
printf p > pad.bin
zip -X -q -n .bin probe-tail.zip letter.txt table.csv pad.bin
printf '%s' "$comment" | zip -z -q probe-tail.zip >/dev/null
record=$(( $(stat -c %s probe-tail.zip) - 22 - ${#comment} ))
head -c $(( 1 + (509 - record % 512 + 512) % 512 )) /dev/zero | tr '\0' p > pad.bin
zip -X -q -n .bin "$out/plain-tail.zip" letter.txt table.csv pad.bin
printf '%s' "$comment" | zip -z -q "$out/plain-tail.zip" >/dev/null

# --- Repacked zip documents and built compound files.
python3 - "$out" <<'EOF'
import os, struct, sys, zipfile

out = sys.argv[1]

def patch_flags(path, flags):
    """Sets the general-purpose flags of every local and central header of a zip written by zipfile."""
    data = bytearray(open(path, 'rb').read())
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            struct.pack_into('<H', data, info.header_offset + 6, flags)
    eocd = data.rfind(b'PK\x05\x06')
    count, _, cd_offset = struct.unpack_from('<HII', data, eocd + 10)
    at = cd_offset
    for _ in range(count):
        struct.pack_into('<H', data, at + 8, flags)
        n, m, k = struct.unpack_from('<HHH', data, at + 28)
        at += 46 + n + m + k
    open(path, 'wb').write(bytes(data))

def repack(src, dst, first, first_stored, flags):
    with zipfile.ZipFile(src) as z:
        names = z.namelist()
        ordered = [first] + [n for n in names if n != first]
        with zipfile.ZipFile(dst, 'w') as w:
            for n in ordered:
                info = zipfile.ZipInfo(n, date_time=(2024, 5, 1, 12, 0, 0))
                stored = first_stored and n == first
                info.compress_type = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
                w.writestr(info, z.read(n))
    if flags:
        patch_flags(dst, flags)

for name in ('letter.docx', 'table.xlsx', 'deck.pptx'):
    stem, ext = name.split('.')
    repack(os.path.join(out, name), os.path.join(out, stem + '-office.' + ext), '[Content_Types].xml', False, 6)
for name in ('letter.odt', 'letter.ott', 'table.ods', 'deck.odp', 'drawing.odg'):
    stem, ext = name.split('.')
    repack(os.path.join(out, name), os.path.join(out, stem + '-flags0.' + ext), 'mimetype', True, 0)

def odb(path, mimetype):
    with zipfile.ZipFile(path, 'w') as w:
        def put(n, data, stored=False):
            info = zipfile.ZipInfo(n, date_time=(2024, 5, 1, 12, 0, 0))
            info.compress_type = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
            w.writestr(info, data)
        put('mimetype', mimetype, True)
        put('content.xml', '<?xml version="1.0" encoding="UTF-8"?>\n<office:document-content '
            'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            'xmlns:db="urn:oasis:names:tc:opendocument:xmlns:database:1.0"><office:body><office:database>'
            '<db:data-source><db:connection-resource xlink:href="sdbc:embedded:hsqldb" '
            'xmlns:xlink="http://www.w3.org/1999/xlink"/></db:data-source>'
            '</office:database></office:body></office:document-content>\n' * 3)
        put('META-INF/manifest.xml', '<?xml version="1.0" encoding="UTF-8"?>\n<manifest:manifest '
            'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">\n <manifest:file-entry '
            'manifest:full-path="/" manifest:media-type="%s"/>\n <manifest:file-entry manifest:full-path='
            '"content.xml" manifest:media-type="text/xml"/>\n</manifest:manifest>\n' % mimetype)

odb(os.path.join(out, 'base-sun.odb'), 'application/vnd.sun.xml.base')
odb(os.path.join(out, 'base-oasis.odb'), 'application/vnd.oasis.opendocument.base')

# Compound files: every stream a child of the root; streams below 4096 bytes live in the mini stream.
END, FREE, FATSECT = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD

def compound(streams, shift=9):
    g = 1 << shift
    mini, minifat, big = bytearray(), [], []
    entries = []
    for name, data in streams:
        if len(data) < 4096:
            first = len(mini) // 64
            count = (len(data) + 63) // 64
            minifat += [first + i + 1 for i in range(count - 1)] + [END]
            mini += data + bytes(count * 64 - len(data))
            entries.append([name, 2, first, len(data)])
        else:
            entries.append([name, 2, None, len(data)])
            big.append((len(entries) - 1, data))
    sectors = lambda n: (n + g - 1) // g
    n_minifat = sectors(len(minifat) * 4)
    n_dir = sectors((len(entries) + 1) * 128)
    n_mini = sectors(len(mini))
    n_big = sum(sectors(len(d)) for _, d in big)
    rest = n_minifat + n_dir + n_mini + n_big
    n_fat = 1
    while n_fat * g // 4 < n_fat + rest:
        n_fat += 1
    assert n_fat <= 109
    fat = [FATSECT] * n_fat
    def chain(count):
        start = len(fat)
        fat.extend(start + i + 1 for i in range(count - 1))
        fat.append(END)
        return start
    body = bytearray()
    def pad(data, count):
        return bytes(data) + bytes(count * g - len(data))
    first_minifat = chain(n_minifat) if n_minifat else END
    body += pad(b''.join(struct.pack('<I', v) for v in minifat + [FREE] * (n_minifat * g // 4 - len(minifat))),
                n_minifat)
    first_dir = chain(n_dir)
    dir_at = len(body)
    body += bytes(n_dir * g)
    first_mini = chain(n_mini) if n_mini else END
    body += pad(mini, n_mini)
    for index, data in big:
        entries[index][2] = chain(sectors(len(data)))
        body += pad(data, sectors(len(data)))
    fat += [FREE] * (n_fat * g // 4 - len(fat))
    # A balanced tree of the children, in the format's order (shorter names first, then by upper case).
    order = sorted(range(len(entries)), key=lambda i: (len(entries[i][0]), entries[i][0].upper()))
    links = {}
    def tree(items):
        if not items:
            return FREE
        mid = len(items) // 2
        links[items[mid]] = (tree(items[:mid]), tree(items[mid + 1:]))
        return items[mid] + 1
    root_child = tree(order)
    def entry(name, kind, left, right, child, start, size):
        raw = name.encode('utf-16-le') + b'\0\0'
        return (raw + bytes(64 - len(raw)) + struct.pack('<HBB', len(raw), kind, 1) +
                struct.pack('<III', left, right, child) + bytes(16 + 4 + 16) + struct.pack('<IQ', start, size))
    records = [entry('Root Entry', 5, FREE, FREE, root_child, first_mini, len(mini))]
    for i, (name, kind, start, size) in enumerate(entries):
        left, right = links[i]
        records.append(entry(name, kind, left, right, FREE, start, size))
    directory = b''.join(records)
    body[dir_at:dir_at + len(directory)] = directory
    header = bytearray(g)
    header[0:8] = bytes.fromhex('D0CF11E0A1B11AE1')
    struct.pack_into('<HHHHH', header, 24, 0x3E, 3 if shift == 9 else 4, 0xFFFE, shift, 6)
    struct.pack_into('<IIIIIIIII', header, 40, n_dir if shift == 12 else 0, n_fat, first_dir, 0, 4096,
                     first_minifat, n_minifat, END, 0)
    difat = list(range(n_fat)) + [FREE] * (109 - n_fat)
    struct.pack_into('<109I', header, 76, *difat)
    fat_bytes = b''.join(struct.pack('<I', v) for v in fat)
    return bytes(header) + fat_bytes + bytes(body)

def text(seed, size):
    line = ('%s record %%05d of a document kept for recovery tests.\n' % seed)
    data = ''.join(line % i for i in range(size // len(line) + 1))
    return data[:size].encode()

si, dsi = '\x05SummaryInformation', '\x05DocumentSummaryInformation'
compobj = '\x01CompObj'
files = {
    'drawing.vsd': [('VisioDocument', text('visio', 9000)), ('VisioInformation', text('info', 300)),
                    (si, text('si', 180)), (dsi, text('dsi', 150)), (compobj, text('compobj', 90))],
    'plan.mpp': [('Props9', text('props', 5000)), (compobj, text('compobj', 110)), (si, text('si', 200)),
                 (dsi, text('dsi', 160)), ('Props', text('p', 700))],
    'leaflet.pub': [('Contents', text('contents', 12000)), (compobj, text('compobj', 100)),
                    (si, text('si', 210)), (dsi, text('dsi', 140)), ('Quill', text('quill', 2000))],
    'letter-4k.doc': [('WordDocument', text('word', 6000)), ('1Table', text('table', 4500)),
                      (si, text('si', 200)), (dsi, text('dsi', 120)), (compobj, text('compobj', 100))],
    'nosummary.doc': [('WordDocument', text('word', 5000)), ('1Table', text('table', 1500)),
                      (dsi, text('dsi', 120))],
}
for name, streams in files.items():
    open(os.path.join(out, name), 'wb').write(compound(streams, 12 if '4k' in name else 9))
EOF
ls -l "$out"
