"""What the corpus benchmarks share: laying files out in one volume image, running our deep scan and PhotoRec over
it, and telling for each file what each program reported at its first sector.

Used by bench/corpus-found.py and bench/corpus-today.py; not a command of its own.
"""
import os
import shutil
import subprocess
import time

SECTOR = 512


def lay_out(files, image, gap=lambda index: 8):
    """Writes the files (a list of (family, name, path)) one after another into image, each at a sector boundary
    after gap(index) sectors of zeros, the last sector's rest zeros too. Returns (family, name, first sector, size)
    for each, in order."""
    placed = []
    with open(image, "wb") as out:
        for index, (family, name, path) in enumerate(files):
            with open(path, "rb") as f:
                data = f.read()
            out.write(b"\0" * (gap(index) * SECTOR))
            placed.append((family, name, out.tell() // SECTOR, len(data)))
            out.write(data)
            out.write(b"\0" * (-len(data) % SECTOR))
        out.write(b"\0" * (64 * SECTOR))
    return placed


def run_ours(harness, image):
    """Our deep scan with every type: ({first sector: set of sizes}, seconds, the command line)."""
    command = [harness, "deepscan", "--image", image]
    start = time.monotonic()
    result = subprocess.run(command, capture_output=True, text=True, check=True)
    seconds = time.monotonic() - start
    found = {}
    for line in result.stdout.splitlines():
        parts = line.split("\t")
        if len(parts) == 4 and parts[1].isdigit():
            found.setdefault(int(parts[1]), set()).add(int(parts[2]))
    return found, seconds, command


def run_photorec(image, work):
    """PhotoRec in its batch mode with every file family over the whole image: ({first sector: set of sizes},
    seconds, the command line); None for the first two when it is not installed. It names what it recovers by the
    sector it starts at: fNNNNNNN.ext (or fNNNNNNN_name.ext)."""
    out_dir = os.path.join(work, "photorec-out")
    for old in os.listdir(work):
        if old.startswith("photorec-out"):
            shutil.rmtree(os.path.join(work, old))
    command = ["photorec", "/log", "/d", out_dir, "/cmd", image,
               "partition_none,options,mode_ext2,fileopt,everything,enable,wholespace,search"]
    if shutil.which("photorec") is None:
        return None, None, command
    start = time.monotonic()
    subprocess.run(command, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.monotonic() - start
    found = {}
    for root, _, files in os.walk(work):
        if not os.path.basename(root).startswith("photorec-out"):
            continue
        for f in files:
            digits = f[1:].split("_")[0].split(".")[0]
            if f.startswith("f") and digits.isdigit():
                found.setdefault(int(digits), set()).add(os.path.getsize(os.path.join(root, f)))
    return found, seconds, command


def verdict(sizes, size):
    """What a program's sizes at a file's first sector say of it: "exact" when one is the file's own, else "long"
    when one is larger, else "short"; "missing" when there is none. Also how many bytes the largest size passes the
    file's own (0 when none does)."""
    if not sizes:
        return "missing", 0
    over = max(0, max(sizes) - size)
    if size in sizes:
        return "exact", over
    if over > 0:
        return "long", over
    return "short", 0
