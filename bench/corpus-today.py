#!/usr/bin/env python3
"""Files of today's sizes, made by today's programs, found by the deep scan and by PhotoRec in the same run.

Makes a corpus once (cached under BUILD_DIR/bench-data/corpus-today/: made again only with --remake or when this
script's corpus version changes): twelve large files of the kinds whose old maxima cut them (a 54 MB BMP, a 31 MB
DOCX, a one-hour 72 MB MP3, a 31 MB PDF, a 23 MB PNG, a ten-minute 106 MB WAV, a 1.8 MB HTML file, a 380 KB log, a
2 MB animated GIF, a 73 MB JPEG, a 20 MB XML file and a 31 MB OpenDocument text) and a mixed corpus of ordinary
files (pictures, icons of today's sizes, office documents, PDF, zip, audio with and without tags, video, text,
HTML and XML), made with ImageMagick, LibreOffice, ffmpeg, LAME, qpdf, zip and Python. Each file's bytes are its
truth. The files are laid out in one volume image, in a fixed shuffled order, each at a sector boundary after 0 to
8 sectors of zeros.

Then runs `vardamo-harness deepscan --image` and PhotoRec (batch mode, every family, the whole image) and prints,
per family and in all, for each program: files found at their first sector, exactly sized, too long, too short,
missing, and those reported more than 1 MiB longer than they are; then the twelve large files one by one, the
times of both scans and their ratio, and the command lines.

    bench/corpus-today.py [BUILD_DIR] [--remake] [--no-photorec] [--list]      (default: build)

--list also names every file that one of the programs does not find exactly, with what each reported.

The tools: imagemagick, libreoffice-writer-nogui (and -calc-nogui), ffmpeg, lame, qpdf, zip, testdisk (PhotoRec).
Making the corpus takes about six minutes; with its image it takes about 1 GB.
"""
import json
import os
import random
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpuscompare  # noqa: E402

VERSION = 2
MIB = 1 << 20
args = [a for a in sys.argv[1:] if not a.startswith("--")]
top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(args[0] if args else os.path.join(top, "build"))
data = os.path.join(build, "bench-data", "corpus-today")
files_dir = os.path.join(data, "files")
work = os.path.join(build, "bench", "corpus-today")
harness = os.path.join(build, "bin", "vardamo-harness")
home = os.path.join(work, "home")  # LibreOffice's profile

WORDS = ("recovery sector volume cluster record folder partition signature header trailer stream index table "
         "entry lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore "
         "et dolore magna aliqua enim ad minim veniam quis nostrud exercitation ullamco laboris nisi aliquip ex ea "
         "commodo").split()


def run(command, cwd=None):
    subprocess.run(command, cwd=cwd, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


def magick():
    """ImageMagick's convert (version 7's magick when that is what is installed)."""
    for name in ("magick", "convert-im6.q16", "convert"):
        path = shutil.which(name)
        if path:
            return path
    sys.exit("ImageMagick is not installed (Debian package imagemagick)")


def need(*tools):
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        sys.exit("missing tools: %s (Debian packages imagemagick, libreoffice-writer-nogui, libreoffice-calc-nogui, "
                 "ffmpeg, lame, qpdf, zip)" % " ".join(missing))


def text(rng, words):
    return " ".join(rng.choice(WORDS) for _ in range(words))


def soffice(target, sources, folder):
    """Converts the sources (in folder) with a headless LibreOffice, in one run."""
    run(["soffice", "-env:UserInstallation=file://" + home, "--headless", "--convert-to", target,
         "--outdir", folder] + sources, cwd=folder)


def fodt(path, paragraphs, pictures=()):
    """A flat OpenDocument text of paragraphs and embedded JPEG pictures, for LibreOffice to convert."""
    import base64
    body = "".join('<text:p>%s</text:p>' % p for p in paragraphs)
    for i, picture in enumerate(pictures):
        with open(picture, "rb") as f:
            encoded = base64.b64encode(f.read()).decode()
        body += ('<text:p>Picture %d<draw:frame draw:name="p%d" text:anchor-type="paragraph" svg:width="15cm" '
                 'svg:height="10cm"><draw:image><office:binary-data>%s</office:binary-data></draw:image>'
                 '</draw:frame></text:p>' % (i, i, encoded))
    with open(path, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
                'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
                'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
                'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
                'office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">'
                '<office:body><office:text>%s</office:text></office:body></office:document>' % body)


def picture_pdf(path, pictures):
    """A PDF of one page per JPEG picture (path, width, height), the JPEG bytes kept as they are."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None]
    kids = []
    for picture, width, height in pictures:
        with open(picture, "rb") as f:
            jpeg = f.read()
        image = len(objects) + 1
        objects.append(b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                       b"/BitsPerComponent 8 /Filter /DCTDecode /Length %d >>\nstream\n" % (width, height, len(jpeg))
                       + jpeg + b"\nendstream")
        content = b"q 595 0 0 548 0 147 cm /Im0 Do Q"
        objects.append(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents %d 0 R "
                       b"/Resources << /XObject << /Im0 %d 0 R >> >> >>" % (image + 1, image))
        kids.append(b"%d 0 R" % (image + 2))
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(kids), len(kids))
    with open(path, "wb") as f:
        f.write(b"%PDF-1.4\n")
        offsets = []
        for number, body in enumerate(objects, 1):
            offsets.append(f.tell())
            f.write(b"%d 0 obj\n%s\nendobj\n" % (number, body))
        xref = f.tell()
        f.write(b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1))
        for offset in offsets:
            f.write(b"%010d 00000 n \n" % offset)
        f.write(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref))


def noise(size, path, *options):
    """A picture of random pixels: as good as incompressible."""
    run([magick(), "-size", size, "xc:", "+noise", "Random"] + list(options) + [path])


def make_large(rng, out, tmp):
    """The twelve large files, as (kind, name)."""
    im = magick()
    made = []

    def add(kind, name):
        made.append((kind, name))

    run([im, "-size", "4300x4200", "gradient:navy-orange", "-type", "TrueColor",
         "BMP3:" + os.path.join(out, "large.bmp")])
    add("bmp", "large.bmp")
    noise("2800x2800", os.path.join(out, "large.png"), "-depth", "8")
    add("png", "large.png")
    noise("6800x5000", os.path.join(out, "large.jpg"), "-quality", "96")
    add("jpg", "large.jpg")
    frames = []
    for i in range(24):
        frame = os.path.join(tmp, "frame%02d.gif" % i)
        noise("320x240", frame, "-colors", "64")
        frames.append(frame)
    run([im, "-delay", "8", "-loop", "0"] + frames + [os.path.join(out, "animated.gif")])
    add("gif", "animated.gif")

    # Three pictures of about 10 MB make the 31 MB documents.
    pictures = []
    for i in range(3):
        picture = os.path.join(tmp, "picture%d.jpg" % i)
        noise("2450x2250", picture, "-quality", "94")
        pictures.append(picture)
    fodt(os.path.join(tmp, "large.fodt"), [text(rng, 120) for _ in range(40)], pictures)
    soffice("docx", ["large.fodt"], tmp)
    soffice("odt", ["large.fodt"], tmp)
    shutil.move(os.path.join(tmp, "large.docx"), os.path.join(out, "large.docx"))
    shutil.move(os.path.join(tmp, "large.odt"), os.path.join(out, "large.odt"))
    # The office suite's PDF export shrinks pictures: Python writes the pictures' JPEG bytes as they are, one a page,
    # and qpdf writes the file anew with object streams.
    picture_pdf(os.path.join(tmp, "large.pdf"), [(p, 2450, 2250) for p in pictures])
    run(["qpdf", "--object-streams=generate", os.path.join(tmp, "large.pdf"), os.path.join(out, "large.pdf")])
    add("docx", "large.docx")
    add("odt", "large.odt")
    add("pdf", "large.pdf")

    pink = "anoisesrc=color=pink:amplitude=0.2:duration=%d:sample_rate=44100"
    tone = "sine=frequency=330:duration=%d:sample_rate=44100"
    for kind, seconds, codec in (("mp3", 3600, ["-c:a", "libmp3lame", "-b:a", "160k", "-metadata", "title=An hour"]),
                                 ("wav", 600, ["-c:a", "pcm_s16le"])):
        run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", tone % seconds, "-f", "lavfi", "-i",
             pink % seconds, "-filter_complex", "amix=inputs=2", "-ac", "2"] + codec +
            [os.path.join(out, "large." + kind)])
        add(kind, "large." + kind)

    with open(os.path.join(out, "large.html"), "w") as f:
        f.write("<!DOCTYPE html>\n<html>\n<head><title>Sectors</title></head>\n<body>\n<table>\n")
        while f.tell() < 1800 * 1000:
            f.write("<tr><td>%d</td><td>%s</td></tr>\n" % (f.tell(), text(rng, 12)))
        f.write("</table>\n</body>\n</html>\n")
    add("htm", "large.html")
    with open(os.path.join(out, "large.log"), "w") as f:
        second = 0
        while f.tell() < 380 * 1000:
            second += rng.randint(0, 5)
            f.write("2024-05-%02d %02d:%02d:%02d INFO worker[%d]: %s\n" % (
                1 + second // 86400 % 28, second // 3600 % 24, second // 60 % 60, second % 60, rng.randint(1, 64),
                text(rng, 9)))
    add("txt", "large.log")
    with open(os.path.join(out, "large.xml"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<catalog>\n')
        n = 0
        while f.tell() < 20 * 1000 * 1000:
            n += 1
            f.write('  <item id="%d">\n    <name>%s</name>\n    <note>%s</note>\n  </item>\n' % (
                n, text(rng, 3), text(rng, 14)))
        f.write("</catalog>\n")
    add("xml", "large.xml")
    return made


def make_mixed(rng, out, tmp):
    """The mixed corpus of ordinary files, as (family, name)."""
    im = magick()
    made = []

    # Pictures.
    for i in range(24):
        w, h = rng.choice([(640, 480), (1024, 768), (1600, 1200), (2048, 1536), (3000, 2000)])
        name = "photo%02d.jpg" % i
        run([im, "-size", "%dx%d" % (w, h), "plasma:", "-quality", str(rng.randint(70, 95)), os.path.join(out, name)])
        made.append(("images", name))
    for i in range(12):
        side = rng.choice([64, 200, 480, 800, 1200])
        name = "picture%02d.png" % i
        run([im, "-size", "%dx%d" % (side, side), "plasma:", os.path.join(out, name)])
        made.append(("images", name))
    for i in range(8):
        name = "drawing%02d.gif" % i
        frames = ["-size", "%dx%d" % (rng.randint(64, 400), rng.randint(64, 300)), "plasma:"]
        if i % 2:
            frames = ["-delay", "10", "-loop", "0"] + frames + frames[:3] + ["-roll", "+7+7"]
        run([im] + frames + ["-colors", "128", os.path.join(out, name)])
        made.append(("images", name))
    for i in range(6):
        name = "scan%02d.bmp" % i
        run([im, "-size", "%dx%d" % (rng.randint(100, 1200), rng.randint(100, 900)), "plasma:", "-type",
             "TrueColor", "BMP3:" + os.path.join(out, name)])
        made.append(("images", name))
    source = os.path.join(tmp, "icon-source.png")
    run([im, "-size", "256x256", "plasma:", source])
    for i, sizes in enumerate(["256,128,64,48,32,16", "256,48,32,16", "128,64,32", "48,32,16", "256", "128"]):
        name = "icon%02d.ico" % i
        run([im, source, "-define", "icon:auto-resize=" + sizes, os.path.join(out, name)])
        made.append(("images", name))
    for i in range(3):
        name = "paint%02d.pcx" % i
        run([im, "-size", "%dx%d" % (rng.randint(100, 600), rng.randint(100, 600)), "plasma:",
             os.path.join(out, name)])
        made.append(("images", name))
    for i in range(3):
        name = "layers%02d.psd" % i
        run([im, "-size", "%dx%d" % (rng.randint(100, 600), rng.randint(100, 600)), "plasma:",
             os.path.join(out, name)])
        made.append(("images", name))

    # Office documents and PDF, from texts of a few to many pages.
    docs = []
    for i in range(16):
        base = "letter%02d" % i
        fodt(os.path.join(tmp, base + ".fodt"), [text(rng, 80) for _ in range(rng.choice([3, 10, 30, 80, 200]))])
        docs.append(base)
    sources = [d + ".fodt" for d in docs]
    for target, family in (("doc", "office"), ("docx", "office"), ("odt", "office"), ("pdf", "documents")):
        soffice(target, sources, tmp)
        for d in docs:
            shutil.move(os.path.join(tmp, d + "." + target), os.path.join(out, d + "." + target))
            made.append((family, d + "." + target))
    sheets = []
    for i in range(8):
        base = "table%02d" % i
        with open(os.path.join(tmp, base + ".csv"), "w") as f:
            for row in range(rng.choice([20, 200, 2000, 8000])):
                f.write("%d,%s,%d,%.3f\n" % (row, rng.choice(WORDS), rng.randint(0, 10 ** 6), rng.random()))
        sheets.append(base)
    for target in ("xls", "xlsx", "ods"):
        soffice(target, [s + ".csv" for s in sheets], tmp)
        for s in sheets:
            shutil.move(os.path.join(tmp, s + "." + target), os.path.join(out, s + "." + target))
            made.append(("office", s + "." + target))
    for i in range(4):
        name = "linearized%02d.pdf" % i
        run(["qpdf", "--linearize", os.path.join(out, docs[i] + ".pdf"), os.path.join(out, name)])
        made.append(("documents", name))
    for i in range(6):
        folder = os.path.join(tmp, "bundle%02d" % i)
        os.makedirs(folder, exist_ok=True)
        for k in range(rng.randint(2, 12)):
            with open(os.path.join(folder, "part%02d.txt" % k), "w") as f:
                f.write(text(rng, rng.randint(50, 20000)))
        name = "bundle%02d.zip" % i
        run(["zip", "-q", "-r", "-" + str(rng.choice([0, 6, 9])), os.path.join(out, name), "."], cwd=folder)
        made.append(("documents", name))

    # Audio and video.
    for i in range(16):
        rate = rng.choice([44100, 48000])
        seconds = round(rng.uniform(0.5, 90), 2)
        tags = [] if i % 2 else ["-write_xing", "0", "-id3v2_version", "0", "-write_id3v1", "0"]
        name = "song%02d.mp3" % i
        run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             "sine=frequency=%d:duration=%s:sample_rate=%d" % (rng.randint(200, 900), seconds, rate),
             "-f", "lavfi", "-i", "anoisesrc=color=pink:amplitude=0.2:duration=%s:sample_rate=%d" % (seconds, rate),
             "-filter_complex", "amix=inputs=2", "-ac", "2", "-c:a", "libmp3lame",
             "-b:a", rng.choice(["96k", "128k", "192k", "256k", "320k"])] + tags + [os.path.join(out, name)])
        made.append(("media", name))
    for i in range(3):
        wav = os.path.join(tmp, "lame%02d.wav" % i)
        run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             "sine=frequency=500:duration=%d:sample_rate=44100" % rng.randint(5, 60), "-ac", "2", wav])
        name = "lame%02d.mp3" % i
        run(["lame", "--quiet", "-V", "4", "--tt", "Tone", wav, os.path.join(out, name)])
        made.append(("media", name))
    for i in range(6):
        name = "sound%02d.wav" % i
        run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             "sine=frequency=440:duration=%s:sample_rate=%d" % (round(rng.uniform(0.5, 30), 2),
                                                               rng.choice([22050, 44100, 48000])),
             os.path.join(out, name)])
        made.append(("media", name))
    video = "testsrc=duration=%d:size=320x240:rate=25"
    audio = "sine=frequency=440:duration=%d"
    for i, (ext, codecs) in enumerate([("mp4", []), ("mp4", ["-movflags", "+faststart"]), ("m4a", ["-vn"]),
                                       ("mov", []), ("3gp", ["-s", "176x144", "-ar", "8000", "-ac", "1",
                                                            "-c:a", "libopencore_amrnb"]),
                                       ("avi", ["-c:v", "mpeg4", "-c:a", "libmp3lame"]),
                                       ("wmv", ["-c:v", "wmv2", "-c:a", "wmav2"]), ("wma", ["-vn", "-c:a", "wmav2"]),
                                       ("asf", ["-c:v", "wmv2", "-c:a", "wmav2"]), ("swf", ["-c:v", "flv", "-an"])]):
        seconds = rng.randint(2, 20)
        name = "clip%02d.%s" % (i, ext)
        command = ["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", video % seconds, "-f", "lavfi", "-i",
                   audio % seconds] + codecs + [os.path.join(out, name)]
        try:
            run(command)
        except subprocess.CalledProcessError:
            if ext != "3gp":
                raise
            run(command[:command.index("-c:a")] + ["-c:a", "aac"] + [os.path.join(out, name)])
        made.append(("media", name))

    # Text, HTML and XML.
    for i in range(12):
        name = "notes%02d.txt" % i
        with open(os.path.join(out, name), "w") as f:
            for _ in range(rng.choice([3, 30, 300, 1500])):
                f.write(text(rng, rng.randint(4, 16)) + "\n")
        made.append(("text", name))
    for i in range(8):
        name = "page%02d.html" % i
        with open(os.path.join(out, name), "w") as f:
            f.write("<!DOCTYPE html>\n<html>\n<head><title>Page %d</title></head>\n<body>\n" % i)
            for _ in range(rng.choice([2, 20, 200, 2000])):
                f.write("<p>%s</p>\n" % text(rng, 20))
            f.write("</body>\n</html>\n")
        made.append(("text", name))
    for i in range(8):
        name = "data%02d.xml" % i
        with open(os.path.join(out, name), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<records>\n')
            for n in range(rng.choice([2, 20, 200, 5000])):
                f.write('  <record n="%d">%s</record>\n' % (n, text(rng, 8)))
            f.write("</records>\n")
        made.append(("text", name))
    return made


def make_corpus():
    need("soffice", "ffmpeg", "lame", "qpdf", "zip")
    if os.path.isdir(data):
        shutil.rmtree(data)
    tmp = os.path.join(work, "tmp")
    if os.path.isdir(tmp):
        shutil.rmtree(tmp)
    for folder in (files_dir, tmp, home):
        os.makedirs(folder, exist_ok=True)
    rng = random.Random(2024)
    manifest = [("large", "large-" + kind, name) for kind, name in make_large(rng, files_dir, tmp)]
    manifest += [(family, os.path.splitext(name)[1][1:], name) for family, name in make_mixed(rng, files_dir, tmp)]
    shutil.rmtree(tmp)
    rng.shuffle(manifest)
    with open(os.path.join(data, "manifest.json"), "w") as f:
        json.dump({"version": VERSION, "files": manifest}, f, indent=0)


def cached_manifest():
    try:
        with open(os.path.join(data, "manifest.json")) as f:
            manifest = json.load(f)
    except (OSError, ValueError):
        return None
    if manifest.get("version") != VERSION:
        return None
    files = manifest["files"]
    if not all(os.path.isfile(os.path.join(files_dir, name)) for _, _, name in files):
        return None
    return files


os.makedirs(work, exist_ok=True)
manifest = None if "--remake" in sys.argv else cached_manifest()
if manifest is None:
    print("making the corpus under %s ..." % data, flush=True)
    make_corpus()
    manifest = cached_manifest()
image = os.path.join(data, "today.img")
gaps = random.Random(7)
placed = corpuscompare.lay_out([(family, name, os.path.join(files_dir, name)) for family, _, name in manifest],
                               image, lambda index: gaps.randint(0, 8))
kinds = {name: kind for _, kind, name in manifest}

ours, our_seconds, command = corpuscompare.run_ours(harness, image)
print("ours:     " + " ".join(command))
theirs, their_seconds, photorec = (None, None, None)
if "--no-photorec" not in sys.argv:
    theirs, their_seconds, photorec = corpuscompare.run_photorec(image, work)
    print("photorec: " + (" ".join(photorec) if theirs is not None else "not installed (Debian package testdisk)"))
print("image:    %s (%d files, %.0f MiB)" % (image, len(placed), os.path.getsize(image) / MIB))

COLUMNS = ("start", "exact", "long", "short", "missing", ">1MiB")


def tally(found, rows):
    counts = dict.fromkeys(COLUMNS, 0)
    for _, _, first, size in rows:
        what, over = corpuscompare.verdict(found.get(first, ()), size)
        counts[what] += 1
        counts["start"] += what != "missing"
        counts[">1MiB"] += over > MIB
    return counts


programs = [("ours", ours)] + ([("PhotoRec", theirs)] if theirs is not None else [])
print("\n%-10s %5s   " % ("family", "files") + "   ".join(
    "%-40s" % (name + ": " + " / ".join(COLUMNS)) for name, _ in programs))
for family in sorted({p[0] for p in placed}) + [None]:
    rows = [p for p in placed if family is None or p[0] == family]
    cells = []
    for _, found in programs:
        c = tally(found, rows)
        cells.append("%-40s" % " / ".join(str(c[k]) for k in COLUMNS))
    print("%-10s %5d   " % (family or "all", len(rows)) + "   ".join(cells))

print("\n%-14s %12s   %-28s %-28s" % ("large file", "bytes", "ours", "PhotoRec"))
for family, name, first, size in sorted((p for p in placed if p[0] == "large"), key=lambda p: kinds[p[1]]):
    cells = []
    for _, found in programs:
        sizes = sorted(found.get(first, ()))
        what, _ = corpuscompare.verdict(sizes, size)
        cells.append("%-28s" % (what + ("" if what in ("exact", "missing") else " " + ",".join(map(str, sizes)))))
    print("%-14s %12d   %s" % (kinds[name][6:], size, " ".join(cells)))
whole = [sum(1 for p in placed if p[0] == "large" and p[3] in found.get(p[2], ())) for _, found in programs]
print("whole:         %12s   %s" % ("", " ".join("%-28s" % ("%d of 12" % w) for w in whole)))
if "--list" in sys.argv:
    print("\nfiles that one of the programs does not find exactly:")
    for family, name, first, size in placed:
        verdicts = [corpuscompare.verdict(found.get(first, ()), size)[0] for _, found in programs]
        if any(v != "exact" for v in verdicts):
            said = ["%s %s %s" % (label, v, sorted(found.get(first, ())))
                    for (label, found), v in zip(programs, verdicts)]
            print("  %-10s %-22s %10d  sector %-9d %s" % (family, name, size, first, "  ".join(said)))
if theirs is not None:
    exact = [tally(found, placed)["exact"] for _, found in programs]
    print("\nexact, ours to PhotoRec: %d / %d = %.2f" % (exact[0], exact[1], exact[0] / max(exact[1], 1)))
    print("time: ours %.1f s, PhotoRec %.1f s, ratio %.3f" % (our_seconds, their_seconds,
                                                            our_seconds / max(their_seconds, 1e-9)))
else:
    print("\ntime: ours %.1f s" % our_seconds)
