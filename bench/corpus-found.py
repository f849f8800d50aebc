#!/usr/bin/env python3
"""How many files of the deep-scan corpus (tests/corpus/*/) the signature scan finds, against PhotoRec.

Lays every corpus file out in one volume image (each at a sector boundary, 8 sectors of zeros between them), then
runs `vardamo-harness deepscan --image` and PhotoRec (every file family enabled) over it. A file counts as found by a
program when something it reports starts at the file's first sector, and as found exactly when the size is the
file's own too. Prints the counts, per corpus family and in all, and the command lines.

    bench/corpus-found.py [BUILD_DIR]      (default: build)
"""
import os
import shutil
import subprocess
import sys

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build"))
work = os.path.join(build, "bench", "corpus-found")
harness = os.path.join(build, "bin", "vardamo-harness")
sector = 512

os.makedirs(work, exist_ok=True)
image = os.path.join(work, "corpus.img")
placed = []  # (family, name, first sector, size)
with open(image, "wb") as out:
    corpus = os.path.join(top, "tests", "corpus")
    for family in sorted(os.listdir(corpus)):
        folder = os.path.join(corpus, family)
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            data = open(os.path.join(folder, name), "rb").read()
            out.write(b"\0" * (8 * sector))
            placed.append((family, name, out.tell() // sector, len(data)))
            out.write(data)
            out.write(b"\0" * (-len(data) % sector))
    out.write(b"\0" * (64 * sector))

# Ours.
command = [harness, "deepscan", "--image", image]
result = subprocess.run(command, capture_output=True, text=True, check=True)
ours = {}
for line in result.stdout.splitlines():
    parts = line.split("\t")
    if len(parts) == 4 and parts[1].isdigit():
        ours.setdefault(int(parts[1]), set()).add(int(parts[2]))
print("ours:     " + " ".join(command))

# PhotoRec names what it recovers by the sector it starts at: fNNNNNNN.ext (or fNNNNNNN_name.ext).
theirs = {}
out_dir = os.path.join(work, "photorec-out")
for old in os.listdir(work):
    if old.startswith("photorec-out"):
        shutil.rmtree(os.path.join(work, old))
photorec = ["photorec", "/log", "/d", out_dir, "/cmd", image,
            "partition_none,options,mode_ext2,fileopt,everything,enable,wholespace,search"]
if shutil.which("photorec") is None:
    print("photorec: not installed (Debian package testdisk)")
else:
    subprocess.run(photorec, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    print("photorec: " + " ".join(photorec))
    for root, _, files in os.walk(work):
        if not os.path.basename(root).startswith("photorec-out"):
            continue
        for f in files:
            if f.startswith("f") and f[1:8].isdigit():
                theirs.setdefault(int(f[1:8]), set()).add(os.path.getsize(os.path.join(root, f)))

def count(found, family=None):
    rows = [p for p in placed if family is None or p[0] == family]
    starts = sum(1 for p in rows if p[2] in found)
    exact = sum(1 for p in rows if p[3] in found.get(p[2], ()))
    return len(rows), starts, exact

print("\n%-10s %6s  %-22s %-22s" % ("family", "files", "ours: start / exact", "PhotoRec: start / exact"))
for family in sorted({p[0] for p in placed}) + [None]:
    n, s1, e1 = count(ours, family)
    _, s2, e2 = count(theirs, family)
    print("%-10s %6d  %9d / %-10d %9d / %-10d" % (family or "all", n, s1, e1, s2, e2))
