#!/usr/bin/env python3
"""How many files of the deep-scan corpus (tests/corpus/*/) the signature scan finds, against PhotoRec.

Lays every corpus file out in one volume image (each at a sector boundary, 8 sectors of zeros between them), then
runs `vardamo-harness deepscan --image` and PhotoRec (every file family enabled) over it. A file counts as found by a
program when something it reports starts at the file's first sector, and as found exactly when the size is the
file's own too. Prints the counts, per corpus family and in all, and the command lines.

    bench/corpus-found.py [BUILD_DIR]      (default: build)
"""
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ beside the scripts
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpuscompare  # noqa: E402

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build"))
work = os.path.join(build, "bench", "corpus-found")
harness = os.path.join(build, "bin", "vardamo-harness")

os.makedirs(work, exist_ok=True)
image = os.path.join(work, "corpus.img")
files = []
corpus = os.path.join(top, "tests", "corpus")
for family in sorted(os.listdir(corpus)):
    folder = os.path.join(corpus, family)
    if not os.path.isdir(folder):
        continue
    for name in sorted(os.listdir(folder)):
        files.append((family, name, os.path.join(folder, name)))
placed = corpuscompare.lay_out(files, image)  # (family, name, first sector, size)

# Ours.
ours, _, command = corpuscompare.run_ours(harness, image)
print("ours:     " + " ".join(command))

theirs, _, photorec = corpuscompare.run_photorec(image, work)
if theirs is None:
    theirs = {}
    print("photorec: not installed (Debian package testdisk)")
else:
    print("photorec: " + " ".join(photorec))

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
