#!/usr/bin/env bash
# Makes the corpus of the media and markup file types into tests/corpus/media/ (or the folder given): short clips
# written by ffmpeg and sox, text files written by xmllint and Python, and small builders for the forms that no tool
# here writes (fixed file-type boxes, an ASF stream of another kind, OpenDML chunks, compressed SWF, UTF-16 pages).
# The files are committed, so the tests need none of these tools; run this only to remake them.
#   needs: ffmpeg (with libmp3lame), lame, sox, xmllint, python3
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/media}
rm -rf "$out"
mkdir -p "$out"
cd "$out"

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
exact=(-fflags +bitexact -flags:v +bitexact -flags:a +bitexact)
video=(-f lavfi -i testsrc=size=64x48:rate=5:d=1)
tone=(-f lavfi -i sine=frequency=440:duration=1:sample_rate=8000)

# ASF: video and audio (a WMV), audio only (a WMA), and an ASF container holding MPEG-4 video.
ff "${video[@]}" "${tone[@]}" -shortest -c:v wmv2 -c:a wmav2 -b:a 24k "${exact[@]}" wmv-ffmpeg.wmv
ff "${tone[@]}" -c:a wmav2 -b:a 24k "${exact[@]}" wma-ffmpeg.wma
ff "${video[@]}" -c:v msmpeg4 "${exact[@]}" asf-ffmpeg-video.asf

# QuickTime and ISO media.
ff "${video[@]}" -c:v mpeg4 "${exact[@]}" mov-ffmpeg.mov
ff "${video[@]}" -c:v mpeg4 -movflags +faststart "${exact[@]}" mov-faststart.mov
ff -f lavfi -i testsrc=size=128x96:rate=5:d=1 -c:v h263 "${exact[@]}" 3gp-ffmpeg.3gp
ff "${tone[@]}" -c:a aac -b:a 16k "${exact[@]}" m4a-ffmpeg.m4a
ff "${video[@]}" -c:v mpeg4 "${exact[@]}" mp4-ffmpeg.mp4
# The movie box first, as ffmpeg writes files meant for streaming.
ff "${video[@]}" -c:v mpeg4 -movflags +faststart "${exact[@]}" mp4-faststart.mp4
ff "${tone[@]}" -c:a aac -b:a 16k -movflags +faststart "${exact[@]}" m4a-faststart.m4a
ff -f lavfi -i testsrc=size=128x96:rate=5:d=1 -c:v h263 -movflags +faststart "${exact[@]}" 3gp-faststart.3gp

# MPEG audio: one second (too few frames), and 14 seconds at 32 kbit/s with and without an ID3 tag and info frame.
ff -f lavfi -i sine=frequency=440:duration=1:sample_rate=48000 -ac 1 -c:a libmp3lame -b:a 32k "${exact[@]}" \
  mp3-1s.mp3
ff -f lavfi -i sine=frequency=440:duration=14:sample_rate=48000 -ac 1 -c:a libmp3lame -b:a 32k "${exact[@]}" \
  mp3-id3.mp3
ff -f lavfi -i sine=frequency=660:duration=14:sample_rate=48000 -ac 1 -c:a libmp3lame -b:a 32k \
  -id3v2_version 0 -write_xing 0 "${exact[@]}" mp3-plain.mp3
# ID3 version 2 and version 1 tags: LAME's own (3 seconds at 44.1 kHz, and 6 seconds at 22.05 kHz, which is
# MPEG-2), and ffmpeg's.
ff -f lavfi -i sine=frequency=523:duration=3:sample_rate=44100 -ac 1 -c:a pcm_s16le "${exact[@]}" lame-src.wav
lame --quiet -b 64 --tt Notes --ta Vardamo --add-id3v2 lame-src.wav mp3-lame-tags.mp3
ff -f lavfi -i sine=frequency=392:duration=6:sample_rate=22050 -ac 1 -c:a pcm_s16le "${exact[@]}" lame-src.wav
lame --quiet -b 32 --tt Notes --ta Vardamo --add-id3v2 lame-src.wav mp3-lame-mpeg2.mp3
rm lame-src.wav
ff -f lavfi -i sine=frequency=330:duration=5:sample_rate=44100 -ac 1 -c:a libmp3lame -b:a 64k \
  -metadata title=Notes -write_id3v1 1 "${exact[@]}" mp3-ffmpeg-tags.mp3

# WAVE, AVI, SWF.
ff "${tone[@]}" -c:a pcm_u8 "${exact[@]}" wav-ffmpeg.wav
ff "${tone[@]}" -c:a pcm_u8 -rf64 always "${exact[@]}" wav-rf64.wav
sox -D -n -r 8000 -b 8 -c 1 wav-sox.wav synth 0.5 sine 300
ff "${video[@]}" -f lavfi -i sine=duration=1:sample_rate=8000 -shortest -c:v mpeg4 -c:a pcm_u8 "${exact[@]}" \
  avi-ffmpeg.avi
ff "${video[@]}" -c:v flv1 "${exact[@]}" swf-ffmpeg.swf

# Text written by tools: xmllint (8-bit and UTF-16 documents) and Python's XML writer.
python3 - <<'PY'
import xml.etree.ElementTree as ET
def catalog(n, name='catalog'):
    root = ET.Element(name)
    for i in range(n):
        book = ET.SubElement(root, 'book', id='bk%03d' % i)
        ET.SubElement(book, 'title').text = 'Volume %d of the collected notes' % i
        ET.SubElement(book, 'price').text = '%d.%02d' % (10 + i % 40, i % 100)
    return ET.ElementTree(root)
catalog(12).write('catalog-src.xml', encoding='utf-8', xml_declaration=False)
catalog(150, 'library').write('library-src.xml', encoding='utf-8', xml_declaration=False)
catalog(30, 'shelf').write('xml-etree.xml', encoding='utf-8', xml_declaration=True)
PY
xmllint --format catalog-src.xml > xml-catalog.xml
xmllint --format library-src.xml > xml-large.xml
xmllint --format --encode UTF-16 catalog-src.xml > xml-utf16.xml
xmllint --format --encode UTF-16 library-src.xml > xml-utf16-large.xml
# A document whose root follows a stylesheet instruction, a comment and a document type, which xmllint keeps.
{
  printf '<?xml version="1.0"?>\n<?xml-stylesheet type="text/xsl" href="notes.xsl"?>\n<!-- kept notes -->\n'
  printf '<!DOCTYPE notes [\n<!ELEMENT notes (note*)>\n<!ELEMENT note (#PCDATA)>\n]>\n<notes>'
  for i in $(seq 40); do printf '<note>kept %d</note>' "$i"; done
  printf '</notes>\n'
} > notes-src.xml
xmllint --format notes-src.xml > xml-prolog-misc.xml
xmllint --format --encode UTF-16 notes-src.xml > xml-utf16-prolog-misc.xml
rm catalog-src.xml library-src.xml notes-src.xml

# Builders for the forms that no tool here writes.
python3 - <<'PY'
import lzma, struct, zlib

def read(name):
    with open(name, 'rb') as f:
        return bytearray(f.read())

def write(name, data):
    with open(name, 'wb') as f:
        f.write(bytes(data))

# --- ISO media: another file-type box in front of ffmpeg's boxes; the chunk offsets move with the data.
CONTAINERS = {b'moov', b'trak', b'mdia', b'minf', b'stbl', b'edts', b'dinf'}

def shift_chunk_offsets(d, start, end, delta):
    p = start
    while p + 8 <= end:
        size, kind = struct.unpack('>I4s', d[p:p + 8])
        if size < 8:
            break
        if kind in CONTAINERS:
            shift_chunk_offsets(d, p + 8, p + size, delta)
        elif kind == b'stco':
            count = struct.unpack('>I', d[p + 12:p + 16])[0]
            for i in range(count):
                at = p + 16 + 4 * i
                d[at:at + 4] = struct.pack('>I', struct.unpack('>I', d[at:at + 4])[0] + delta)
        elif kind == b'co64':
            count = struct.unpack('>I', d[p + 12:p + 16])[0]
            for i in range(count):
                at = p + 16 + 8 * i
                d[at:at + 8] = struct.pack('>Q', struct.unpack('>Q', d[at:at + 8])[0] + delta)
        p += size

def replace_first_box(src, dst, head):
    d = read(src)
    first = struct.unpack('>I', d[:4])[0]
    out = bytearray(head) + d[first:]
    shift_chunk_offsets(out, 0, len(out), len(head) - first)
    write(dst, out)

replace_first_box('3gp-ffmpeg.3gp', '3gp-3gp4.3gp', b'\0\0\0\x14ftyp3gp4\0\0\x02\x003gp4')
replace_first_box('3gp-ffmpeg.3gp', '3gp-3gp5.3gp', b'\0\0\0\x20ftyp3gp5\0\0\x03\x003gp53gp43g2aisom')
replace_first_box('m4a-ffmpeg.m4a', 'm4a-itunes.m4a', b'\0\0\0\x20ftypM4A \0\0\0\0M4A mp42isom\0\0\0\0')
replace_first_box('mp4-ffmpeg.mp4', 'mp4-isom.mp4', b'\0\0\0\x14ftypisom\0\0\x02\x00mp41')
replace_first_box('mp4-ffmpeg.mp4', 'mp4-msnv.mp4', b'\0\0\0\x14ftypMSNV\0\0\x02\x00MSNV')
replace_first_box('mov-faststart.mov', 'mov-moovfirst.mov', b'')

# --- ASF: the WMA with its audio stream relabelled as a binary stream: neither audio nor video.
AUDIO = bytes.fromhex('409e69f84d5bcf11a8fd00805f5c442b')
BINARY = bytes.fromhex('e265fb3aef47f240ac2c70a90d71d343')
d = read('wma-ffmpeg.wma')
assert d.count(AUDIO) == 1
write('asf-binary.asf', d.replace(AUDIO, BINARY))

# --- AVI: two OpenDML "AVIX" RIFF chunks after ffmpeg's file, each a movi list of one video chunk.
def avix(payload):
    chunk = b'00dc' + struct.pack('<I', len(payload)) + payload
    movi = b'LIST' + struct.pack('<I', 4 + len(chunk)) + b'movi' + chunk
    return b'RIFF' + struct.pack('<I', 4 + len(movi)) + b'AVIX' + movi
d = read('avi-ffmpeg.avi')
write('avi-opendml.avi', d + avix(bytes(d[4096:5096])) + avix(bytes(d[6000:6600])))

# --- SWF: ffmpeg's movie compressed with zlib ("CWS"), and with LZMA ("ZWS").
d = read('swf-ffmpeg.swf')
body = bytes(d[8:])
write('swf-cws.swf', b'CWS' + d[3:8] + zlib.compress(body, 9))
packed = lzma.compress(body, format=lzma.FORMAT_ALONE)
write('swf-zws.swf', b'ZWS' + d[3:8] + struct.pack('<I', len(packed) - 13) + packed[:5] + packed[13:])

# --- HTML pages. A paragraph of plain text, repeated to the length wanted.
WORDS = ('recovered sectors hold the pages of a lost folder, one after another, '
         'and every page ends with its closing tag. ')

def page_body(length):
    out = ''
    n = 0
    while len(out) < length:
        out += '<P>%d: %s</P>\r\n' % (n, WORDS * 2)
        n += 1
    return out[:length]

def html8(name, head, body_length, tail, pad_to=None):
    text = head + page_body(body_length)
    if pad_to is not None:
        # Blank lines until the closing tag begins at offset pad_to.
        text += ' ' * (pad_to - len(text))
    text += tail
    with open(name, 'w', newline='') as f:
        f.write(text)

START = '<HTML>\r\n<HEAD><TITLE>Notes</TITLE></HEAD>\r\n<BODY>\r\n'
END = '</BODY>\r\n</HTML>\r\n'
html8('htm-small.htm', START, 1500, END)
html8('htm-large.htm', START, 9000, END)
html8('htm-doctype.htm', '\r\n\r\n  <!doctype html>\n<html lang="en">\n<head><title>Notes</title></head>\n<body>\n',
      2500, '</body>\n</html>\n')
# The closing tag split over two sectors, and one that ends a sector exactly.
html8('htm-split-tag.htm', START, 5000, '</HTML>\r\n', pad_to=11 * 512 - 3)
html8('htm-tag-at-sector-end.htm', START, 5000, '</HTML>\r\n', pad_to=12 * 512 - 7)

def html16(name, body_length):
    text = '<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01//EN">\r\n' + START + page_body(body_length) + END
    write(name, b'\xff\xfe' + text.encode('utf-16-le'))

html16('htm-utf16.htm', 1200)
html16('htm-utf16-large.htm', 7000)

# --- XML that no tool here writes: version 1.1, and a closing tag split over two sectors.
with open('xml-v11.xml', 'w', newline='') as f:
    f.write('<?xml version="1.1" encoding="UTF-8"?>\n<notes>\n' + '  <note>kept</note>\n' * 40 + '</notes>\n')
text = '<?xml version="1.0" encoding="UTF-8"?>\r\n<archive>\r\n'
while len(text) < 9 * 512:
    text += '  <entry sector="%d">a record of the scan</entry>\r\n' % len(text)
text += ' ' * (10 * 512 - 4 - len(text)) + '</archive>\r\n'
with open('xml-split-tag.xml', 'w', newline='') as f:
    f.write(text)

# --- Plain text.
def text_file(name, length, extra=b''):
    line = b'The quick brown fox jumps over the lazy dog; the scan keeps every line.\r\n'
    data = (line * (length // len(line) + 1))[:length]
    write(name, data[:len(data) - len(extra)] + extra if extra else data)

text_file('txt-small.txt', 1000)
text_file('txt-large.txt', 100000)
text_file('txt-tiny.txt', 200)
d = read('txt-small.txt')
write('txt-utf8.txt', d[:700] + 'caf\u00e9 au lait\r\n'.encode('utf-8') + d[700:])

# --- Bookmark files: one of 20 KiB and one of 10 KiB, each ending with "</DL><p>" and a line end.
def bookmarks(name, length, split=False):
    head = ('<!DOCTYPE NETSCAPE-Bookmark-file-1>\n'
            '<!-- This is an automatically generated file.\n'
            '     It will be read and overwritten.\n'
            '     DO NOT EDIT! -->\n'
            '<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">\n'
            '<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks Menu</H1>\n\n<DL><p>\n'
            '    <DT><H3 ADD_DATE="1500000000" LAST_MODIFIED="1500000001">Saved</H3>\n    <DL><p>\n')
    text = head
    n = 0
    while len(text) < length - 40:
        text += '        <DT><A HREF="https://example.org/page/%d" ADD_DATE="%d">Page %d</A>\n' % (n, 1500000000 + n, n)
        n += 1
    text += '    </DL><p>\n'
    if split:
        text += ' ' * (((len(text) + 511) // 512) * 512 + 512 - 5 - len(text))
    text += '</DL><p>\n'
    with open(name, 'w', newline='') as f:
        f.write(text)

bookmarks('html-bookmarks.html', 20 * 1024)
bookmarks('html-bookmarks-small.html', 10 * 1024)
bookmarks('html-bookmarks-split.html', 18 * 1024, split=True)
PY
ls -l "$out"
