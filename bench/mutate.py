#!/usr/bin/env python3
"""Damaged volumes through the harness: no crash, no hang, no memory blow-up, no endless output.

Makes small FAT12, FAT16, FAT32 (mkfs.fat + mtools) and NTFS (mkntfs + an ntfs-3g mount, or ntfscp without one)
volumes holding a few files, folders, fragmented, compressed, sparse and deleted files, a disk partitioned by sfdisk
holding three of them (primary and logical), a disk of a GUID partition table (sfdisk) holding four of them, and one
of 4096-byte sectors (fdisk) holding a FAT16 and an NTFS volume of that sector size (NTFS of 4096-byte records);
takes four real volumes of tests/fixtures/fs-images (NTFS with an attribute list, FAT32 with
a folder loop, long names, FAT12 with many files) and the group of ten dynamic disks of
tests/fixtures/windows-dynamic-disks (one disk's database damaged, read with the others, the commands run on one
of the dynamic volumes listed). Then damages copies of them: metadata bytes flipped, size and boot fields set to 0,
1, all ones or random values, run lists pointing past the end or back on themselves, first VCNs of non-resident
attributes moved, looping and crossed FAT chains, folders holding their own parent, GPT header and entry fields
(mostly with their CRC32s made to match), checksums, signatures and protective entries, partition records' starts,
places and sizes and volume records' sizes of dynamic-disk databases, truncated images. The disks of a GUID
partition table are attached as disks and their commands run on one of the volumes listed. Every damaged image
goes through `volumes`, `ls`, `fullscan`, `lsfound` (ranks 1 and 2), `cat` and `save` (up to three listed files
each) of an ASan/UBSan build of vardamo-harness, each run with a 30 s time limit, a 4 GiB memory limit (ASan's
hard_rss_limit_mb and max_allocation_size_mb) and a limit on the size of any file it writes (64 MiB, more than
any file of these volumes holds; standard output of `cat` and the file of `save` go to a scratch folder under the
work folder, with RLIMIT_FSIZE set by prlimit).

A run is a fault when it ends by a signal or with a sanitizer report (crash), passes the time limit (hang), passes
the memory limit or fails an allocation (memory), or passes the file-size limit (output). Faulting images are kept
with a JSON note of their damage; a summary of images, runs and faults by kind and by damage is printed and written
to WORK/summary.txt.

    bench/mutate.py [--build BUILD_DIR] [--images N] [--jobs J] [--seed S] [--work DIR] [--keep K]
                    [--timeout SEC] [--output-limit MIB] [--replay IMAGE...]

Defaults: build-asan (configure it with -DVARDAMO_SANITIZE=ON), 2,400 images, 6 jobs, seed 1, WORK = BUILD/mutate,
keep 3 images per kind of fault and damage. --replay runs the given images only, with `cat` and `save` on every
listed file (for checking a fix; a dynamic disk's faults name its group in faults.json; a disk of a GUID partition
table is attached as a disk, of 4096-byte sectors when its header lies there, and every volume listed is taken).
"""
import argparse
import faulthandler
import collections
import concurrent.futures
import gzip
import json
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ONES = {1: 0xFF, 2: 0xFFFF, 4: 0xFFFFFFFF, 8: 0xFFFFFFFFFFFFFFFF}
PACK = {1: "<B", 2: "<H", 4: "<I", 8: "<Q"}


def write_sparse(path, data):
    """Writes data leaving holes where it holds 64 KiB of zeros (most of a volume is empty)."""
    block = 1 << 16
    zero = bytes(block)
    with open(path, "wb") as f:
        for at in range(0, len(data), block):
            piece = data[at:at + block]
            if piece == zero[:len(piece)]:
                f.seek(len(piece), os.SEEK_CUR)
            else:
                f.write(piece)
        f.truncate(len(data))


def run_quiet(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, **kw)


def u(buf, off, size):
    return struct.unpack_from(PACK[size], buf, off)[0]


def put(buf, off, size, value):
    struct.pack_into(PACK[size], buf, off, value & ONES[size])


def field_values(rng, size):
    """The values a damaged field takes: 0, 1, all ones, a random one."""
    choice = rng.randrange(4)
    if choice == 0:
        return 0, "0"
    if choice == 1:
        return 1, "1"
    if choice == 2:
        return ONES[size], "ones"
    return rng.getrandbits(8 * size), "random"


# ---------------------------------------------------------------------------------------------------------------
# Base images

def write_files(folder, rng, count_small):
    """The files laid on every base volume (by name: bytes)."""
    files = {"a.txt": b"hello\n", "notes.txt": b"lower case\n"}
    files["big.bin"] = bytes(rng.getrandbits(8) for _ in range(70000))
    for i in range(count_small):
        files["d/f%02d.txt" % i] = (b"file %d\n" % i) * (i * 37 + 1)
    files["d/e/deep.txt"] = b"deep\n" * 900
    for name, data in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return files


def make_fat(path, bits, size_mib, rng, tmp, sector=512):
    if os.path.exists(path):
        os.unlink(path)
    with open(path, "wb") as f:
        f.truncate(size_mib << 20)
    args = ["mkfs.fat", "-F", str(bits), "-n", "MUT%d" % bits, "-S", str(sector)]
    if bits == 32 or sector > 512:
        args += ["-s", "1"]
    run_quiet(args + [path])
    src = os.path.join(tmp, "fat%d-%d" % (bits, sector))
    write_files(src, rng, 12)
    mt = ["-i", path]
    run_quiet(["mmd"] + mt + ["::d", "::d/e"])
    # Fragmented chains: three files, the middle one deleted, then a larger one written into the hole and beyond.
    for n in ("x1.bin", "x2.bin", "x3.bin"):
        with open(os.path.join(src, n), "wb") as f:
            f.write(bytes(rng.getrandbits(8) for _ in range(9000)))
        run_quiet(["mcopy"] + mt + [os.path.join(src, n), "::" + n])
    run_quiet(["mdel"] + mt + ["::x2.bin"])
    for name in ("a.txt", "notes.txt", "big.bin"):
        run_quiet(["mcopy"] + mt + [os.path.join(src, name), "::" + name])
    with open(os.path.join(src, "frag.bin"), "wb") as f:
        f.write(bytes(rng.getrandbits(8) for _ in range(30000)))
    run_quiet(["mcopy"] + mt + [os.path.join(src, "frag.bin"), "::frag.bin"])
    for name in sorted(os.listdir(os.path.join(src, "d"))):
        if name.endswith(".txt"):
            run_quiet(["mcopy"] + mt + [os.path.join(src, "d", name), "::d/" + name])
    run_quiet(["mcopy"] + mt + [os.path.join(src, "d/e/deep.txt"), "::d/e/deep.txt"])
    run_quiet(["mcopy"] + mt + [os.path.join(src, "d/e/deep.txt"), "::d/A Long File Name of Many Words.txt"])
    run_quiet(["mcopy"] + mt + [os.path.join(src, "big.bin"), "::gone.bin"])
    run_quiet(["mdel"] + mt + ["::gone.bin", "::d/f03.txt", "::x3.bin"])


def make_ntfs(path, size_mib, cluster, rng, tmp, compression, sector=512):
    if os.path.exists(path):
        os.unlink(path)
    with open(path, "wb") as f:
        f.truncate(size_mib << 20)
    run_quiet(["mkntfs", "-F", "-q", "-Q", "-s", str(sector), "-c", str(cluster), "-L", "MUTNTFS", path])
    src = os.path.join(tmp, "ntfs%d-%d" % (cluster, sector))
    files = write_files(src, rng, 40)  # 40 names: the folder needs index blocks
    mnt = os.path.join(tmp, "mnt%d-%d" % (cluster, sector))
    os.makedirs(mnt, exist_ok=True)
    options = ["-o", "compression"] if compression else []
    mounted = subprocess.run(["ntfs-3g"] + options + [path, mnt], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL).returncode == 0
    if mounted:
        try:
            for name, data in files.items():
                dst = os.path.join(mnt, name)
                os.makedirs(os.path.dirname(dst), exist_ok=True)
                with open(dst, "wb") as f:
                    f.write(data)
            # Fragmented: fill, free every other file, then write a larger one over the holes.
            for i in range(6):
                with open(os.path.join(mnt, "p%d.bin" % i), "wb") as f:
                    f.write(os.urandom(3 * cluster))
            for i in range(0, 6, 2):
                os.unlink(os.path.join(mnt, "p%d.bin" % i))
            with open(os.path.join(mnt, "frag.bin"), "wb") as f:
                f.write(os.urandom(12 * cluster))
            with open(os.path.join(mnt, "sparse.bin"), "wb") as f:
                f.seek(300000)
                f.write(b"end")
            if cluster <= 4096:
                # A compressed folder (the ntfs-3g attribute bits: directory + compressed) and files in it.
                os.mkdir(os.path.join(mnt, "z"))
                try:
                    os.setxattr(os.path.join(mnt, "z"), "system.ntfs_attrib_be", (0x810).to_bytes(4, "big"))
                except OSError:
                    pass
                with open(os.path.join(mnt, "z", "comp.txt"), "w") as f:
                    f.write("".join("%d\n" % i for i in range(30000)))
                with open(os.path.join(mnt, "z", "mixed.bin"), "wb") as f:
                    f.write(os.urandom(20000) + bytes(70000) + b"tail" * 5000)
            with open(os.path.join(mnt, "gone.bin"), "wb") as f:
                f.write(os.urandom(20000))
            os.unlink(os.path.join(mnt, "gone.bin"))
            os.unlink(os.path.join(mnt, "d/f07.txt"))
        finally:
            run_quiet(["umount", mnt])
    else:
        for name in ("a.txt", "notes.txt", "big.bin"):
            run_quiet(["ntfscp", "-f", path, os.path.join(src, name), name])


def make_bases(work, rng):
    bases = os.path.join(work, "bases")
    os.makedirs(bases, exist_ok=True)
    made = []
    with tempfile.TemporaryDirectory(dir=work) as tmp:
        for bits, mib in ((12, 2), (16, 16), (32, 34)):
            path = os.path.join(bases, "fat%d.img" % bits)
            make_fat(path, bits, mib, rng, tmp)
            made.append(("fat", path))
        for cluster, mib in ((1024, 6), (4096, 10)):
            path = os.path.join(bases, "ntfs%d.img" % cluster)
            make_ntfs(path, mib, cluster, rng, tmp, compression=cluster <= 4096)
            made.append(("ntfs", path))
        path = os.path.join(bases, "disk.img")
        make_disk(path, [p for _, p in made])
        made.append(("disk", path))
        path = os.path.join(bases, "gpt.img")
        make_gpt_disk(path, 512, [p for _, p in made[:4]])
        made.append(("gpt", path))
        # A disk of 4096-byte sectors (as 4Kn drives have), with volumes of that sector size: FAT16 and NTFS of
        # 4096-byte records.
        fat4k = os.path.join(tmp, "fat16-4k.img")
        make_fat(fat4k, 16, 32, rng, tmp, sector=4096)
        ntfs4k = os.path.join(tmp, "ntfs-4k.img")
        make_ntfs(ntfs4k, 10, 4096, rng, tmp, compression=True, sector=4096)
        path = os.path.join(bases, "gpt4k.img")
        make_gpt_disk(path, 4096, [fat4k, ntfs4k])
        made.append(("gpt4k", path))
    # Real volumes made by others, committed with the tests: an attribute list, a folder loop, long names.
    for shared in (os.path.join(TOP, "tests", "fixtures"),):
        folder = os.path.join(shared, "fs-images")
        if not os.path.isdir(folder):
            continue
        for name, family in (("ntfs3_attrlist", "ntfs"), ("fat32_loop", "fat"), ("fat_lfn_test", "fat"),
                             ("fat12", "fat")):
            src = os.path.join(folder, name + ".raw.gz")
            if os.path.exists(src):
                path = os.path.join(bases, "real-%s.img" % name)
                with gzip.open(src, "rb") as fin, open(path, "wb") as fout:
                    shutil.copyfileobj(fin, fout)
                made.append((family, path))
        dynamic = os.path.join(shared, "windows-dynamic-disks", "ldm-2003r2.tar.xz")
        if os.path.exists(dynamic):
            folder = os.path.join(bases, "ldm")
            os.makedirs(folder, exist_ok=True)
            run_quiet(["tar", "-xJf", dynamic, "-C", folder])
            for name in sorted(os.listdir(folder)):
                made.append(("ldm", os.path.join(folder, name)))
        break
    return made


def vblk_fields(img, r):
    """The places of the fields a one-piece partition (0x33) or volume (0x51) record at r holds: name -> (offset of
    the field in the image, width, variable or fixed); empty for another record."""
    if struct.unpack_from(">H", img, r + 14)[0] != 1:
        return {}
    kind, end = img[r + 19], r + 24 + struct.unpack_from(">I", img, r + 20)[0]
    p, out = r + 24, {}

    def var(name=None):
        nonlocal p
        if name:
            out[name] = (p, img[p], True)
        p += 1 + img[p]

    def skip(n):
        nonlocal p
        p += n

    if kind == 0x33:
        var(), var(), skip(12)
        out["start"], out["volume_offset"] = (p, 8, False), (p + 8, 8, False)
        skip(16), var("size")
    elif kind == 0x51:
        var(), var(), var(), skip(1 + 14 + 1 + 1 + 1 + 3 + 1), var(), skip(16), var("size")
    return {k: v for k, v in out.items() if v[0] + (1 + v[1] if v[2] else v[1]) <= min(end, r + 0x80)}


def set_vblk_var(img, r, at, value):
    """Writes a variable number at at of the one-piece record at r, in as many bytes as it needs: the fields after
    it move, the record's data length follows. False when the slot has no room."""
    old = 1 + img[at]
    raw = value.to_bytes(max(1, (value.bit_length() + 7) // 8), "big")
    length = struct.unpack_from(">I", img, r + 20)[0]
    data_end = r + 24 + length
    tail = bytes(img[at + old:data_end])
    if data_end - old + 1 + len(raw) > r + 0x80:
        return False
    img[at:r + 0x80] = (bytes([len(raw)]) + raw + tail).ljust(r + 0x80 - at, b"\0")
    struct.pack_into(">I", img, r + 20, length - old + 1 + len(raw))
    return True


def mutate_ldm(img, rng):
    """Damages the database of a dynamic disk (its last MiB and the private header at sector 6)."""
    db = len(img) - (1 << 20)
    regions = {"privhead": [6 * 512] + [m for m in (db + 0xFFE00 - 0x17E00, len(img) - 512) if m > 0],
               "tocblock": [db + 0x200, db + 0x400], "vmdb": [db + 0x2200]}
    kind = rng.choice(["privhead", "tocblock", "vmdb", "vblk", "vblk", "vblk", "vblk", "flip", "extent", "extent",
                       "volsize", "volsize"])
    if kind in ("extent", "volsize"):
        # A partition record's start, place in its volume or size, or a volume record's size.
        first = db + 0x2400
        want = 0x33 if kind == "extent" else 0x51
        records = [first + 0x80 * k for k in range(2000)
                   if img[first + 0x80 * k:first + 0x80 * k + 4] == b"VBLK" and img[first + 0x80 * k + 19] == want]
        fields = [(r, name, f) for r in records for name, f in vblk_fields(img, r).items()]
        if not fields:
            return "ldm.%s.none" % kind, None
        r, name, (at, width, variable) = rng.choice(fields)
        total = len(img) // 512
        value, text = rng.choice([(0, "0"), (1, "1"), (1 << 32, "2^32"), (1 << 40, "2^40"), (ONES[8], "ones"),
                                  (total + rng.randrange(1, 1 << 20), "past-disk"),
                                  (rng.getrandbits(rng.choice([16, 32, 64])), "random")])
        if variable:
            if not set_vblk_var(img, r, at, value):
                return "ldm.%s.%s=no-room" % (kind, name), None
        else:
            img[at:at + width] = value.to_bytes(width, "big")
        return "ldm.%s.%s=%s" % ("partition" if kind == "extent" else "volume", name, text), None
    if kind in regions:
        at = rng.choice(regions[kind])
        size = rng.choice([1, 2, 4, 8])
        off = rng.randrange(0, 0x200 - size)
        value, text = field_values(rng, size)
        put(img, at + off, size, value)
        return "ldm.%s@%d=%s" % (kind, off // 8 * 8, text), None
    if kind == "vblk":
        first = db + 0x2400
        records = [first + 0x80 * k for k in range(2000) if img[first + 0x80 * k:first + 0x80 * k + 4] == b"VBLK"]
        live = [r for r in records if any(img[r + 16:r + 0x80])]
        at = rng.choice(live or records)
        choice = rng.choice(["byte-ones", "byte-0", "byte-random", "field-ones", "flip"])
        off = rng.randrange(16, 0x80)
        if choice == "byte-ones":
            img[at + off] = 0xFF
        elif choice == "byte-0":
            img[at + off] = 0
        elif choice == "byte-random":
            img[at + off] = rng.randrange(256)
        elif choice == "field-ones":
            for k in range(off, min(0x80, off + 4)):
                img[at + k] = 0xFF
        else:
            for _ in range(rng.randrange(1, 9)):
                img[at + rng.randrange(0x80)] ^= 1 << rng.randrange(8)
        return "ldm.vblk.%s" % choice, None
    for _ in range(rng.randrange(1, 17)):
        img[db + rng.randrange(1 << 20)] ^= 1 << rng.randrange(8)
    return "ldm.flip", None


def make_disk(path, volumes):
    """A disk with a partition table: FAT16 primary, then FAT12 and NTFS in logical partitions."""
    fat12, fat16, _, ntfs = volumes[:4]
    with open(path, "wb") as f:
        f.truncate(40 << 20)
    layout = "label: dos\nstart=2048, size=32768, type=6\nstart=36864, type=5\n" \
             "start=38912, size=4096, type=1\nstart=45056, size=12288, type=7\n"
    subprocess.run(["sfdisk", "-q", path], input=layout.encode(), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    with open(path, "r+b") as f:
        for start, vol in ((2048, fat16), (38912, fat12), (45056, ntfs)):
            f.seek(start * 512)
            with open(vol, "rb") as v:
                f.write(v.read())


def partition_tables(img):
    """Where the tables of the disk lie: (offset of the table's sector, sector of the extended partition)."""
    out = [(0, 0)]
    ext = None
    for k in range(4):
        e = 446 + 16 * k
        if img[e + 4] in (0x05, 0x0F):
            ext = u(img, e + 8, 4)
    at = ext
    while at is not None and len(out) < 16 and img[at * 512 + 510:at * 512 + 512] == b"\x55\xaa":
        out.append((at * 512, ext))
        nxt = u(img, at * 512 + 446 + 16 + 8, 4)
        at = ext + nxt if img[at * 512 + 446 + 16 + 4] in (0x05, 0x0F) and nxt else None
    return out


def mutate_disk(img, rng):
    """Damages the partition tables, or one of the volumes on the disk through its own damage."""
    tables = partition_tables(img)
    kind = rng.choice(["entry", "entry", "entry", "chain", "chain", "signature", "flip", "volume", "volume"])
    if kind == "volume":
        starts = [2048, 38912, 45056]
        i = rng.randrange(3)
        at = starts[i] * 512
        size = [32768, 4096, 12288][i] * 512
        vol = bytearray(img[at:at + size])
        label, known = (mutate_ntfs if i == 2 else mutate_fat)(vol, rng)
        vol = vol[:size] + bytes(max(0, size - len(vol)))
        img[at:at + size] = vol
        return "disk.volume." + label, known
    table, ext = rng.choice(tables)
    if kind == "entry":
        k = rng.randrange(4 if table == 0 else 2)
        e = table + 446 + 16 * k
        name, off, size = rng.choice([("type", 4, 1), ("start", 8, 4), ("sectors", 12, 4), ("status", 0, 1)])
        value, text = field_values(rng, size)
        if name == "type" and rng.random() < 0.5:
            value, text = rng.choice([(0x05, "extended"), (0x0F, "extended-lba"), (0x07, "ntfs"),
                                      (0xEE, "gpt"), (0x42, "dynamic")])
        if name == "start" and rng.random() < 0.3:
            value, text = len(img) // 512 + rng.randrange(1, 10000), "past-end"
        put(img, e + off, size, value)
        return "disk.%s.%s=%s" % ("mbr" if table == 0 else "ebr", name, text), None
    if kind == "chain":
        # The link to the next table points at this table, at the first one, or past the disk.
        here = table // 512
        choice = rng.choice(["itself", "first", "past-end", "ones"])
        e = table + 446 + 16
        if table == 0:
            e = table + 446 + 16 * 1
            target = {"itself": 0, "first": 0, "past-end": len(img) // 512 + 7, "ones": ONES[4]}[choice]
        else:
            target = {"itself": here - ext, "first": 0, "past-end": len(img) // 512 + 7, "ones": ONES[4]}[choice]
        img[e + 4] = 0x05
        put(img, e + 8, 4, target)
        put(img, e + 12, 4, rng.choice([1, 4096, ONES[4]]))
        return "disk.chain=%s" % choice, None
    if kind == "signature":
        img[table + 510] ^= 0xFF
        return "disk.signature", None
    for _ in range(rng.randrange(1, 9)):
        img[table + 446 + rng.randrange(64)] ^= 1 << rng.randrange(8)
    return "disk.flip", None


# ---------------------------------------------------------------------------------------------------------------
# GUID partition tables and their damage

GPT_TYPES = {"basic": "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", "esp": "C12A7328-F81F-11D2-BA4B-00A0C93EC93B",
             "recovery": "DE94BBA4-06D1-4D40-A16A-BFD50179D6AC", "reserved": "E3C9E316-0B5C-4DB8-817D-F92DF00215AE",
             "ldm-metadata": "5808C8AA-7E8F-42E0-85D2-E1E90434CFB3",
             "ldm-data": "AF9B60A0-1431-4F62-BC68-3311714A69AD"}
GPT_KINDS = ["esp", "basic", "basic", "recovery", "basic"]
# The volumes of each GPT base by its file name: (first sector, sectors, family), in the disk's own sectors.
GPT_PLACES = {}


def guid_bytes(text):
    """A GUID as it lies on disk: its first three groups little-endian."""
    raw = bytes.fromhex(text.replace("-", ""))
    return raw[3::-1] + raw[5:3:-1] + raw[7:5:-1] + raw[8:]


def make_gpt_disk(path, sector, volumes):
    """A disk of a GUID partition table holding the volumes, on 1 MiB boundaries (sfdisk for 512-byte sectors, fdisk
    for 4096, which sfdisk cannot), the last 1 MiB left free; its places are kept in GPT_PLACES."""
    align = (1 << 20) // sector
    places, at = [], align
    for vol in volumes:
        n = os.path.getsize(vol) // sector
        places.append((at, n, "ntfs" if open(vol, "rb").read(11)[3:7] == b"NTFS" else "fat"))
        at += (n + align - 1) // align * align
    with open(path, "wb") as f:
        f.truncate((at + 2 * align) * sector)
    if sector == 512:
        layout = "label: gpt\n" + "".join("start=%d, size=%d, type=%s\n" % (a, n, GPT_TYPES[GPT_KINDS[k]])
                                           for k, (a, n, _) in enumerate(places))
        subprocess.run(["sfdisk", "-q", path], input=layout.encode(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
    else:
        keys = "g\n" + "".join("n\n%d\n%d\n+%d\nt\n%s%s\n" % (k + 1, a, n - 1, "%d\n" % (k + 1) if k else "",
                                                                GPT_TYPES[GPT_KINDS[k]])
                               for k, (a, n, _) in enumerate(places)) + "w\n"
        subprocess.run(["fdisk", "-b", str(sector), path], input=keys.encode(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
    with open(path, "r+b") as f:
        for (a, _, _), vol in zip(places, volumes):
            f.seek(a * sector)
            with open(vol, "rb") as v:
                f.write(v.read())
    GPT_PLACES[os.path.basename(path)] = places


def gpt_copies(img, sector):
    """The tables of the disk as they stand: (offset of the header, offset of its array, entries, entry size) of the
    primary and of the backup in the last sector, for each whose signature is there."""
    out = []
    for lba in (1, len(img) // sector - 1):
        h = lba * sector
        if lba <= 0 or h + 92 > len(img) or img[h:h + 8] != b"EFI PART":
            continue
        array, count, size = u(img, h + 72, 8) * sector, u(img, h + 80, 4), u(img, h + 84, 4)
        out.append((h, array, count, size))
    return out


def gpt_seal(img, h, sector, array=True):
    """Sets the checksums of the header at h (and first of its array) to what its bytes now hold."""
    if array:
        start, n = u(img, h + 72, 8) * sector, u(img, h + 80, 4) * u(img, h + 84, 4)
        if start + n <= len(img) and n <= (1 << 20):
            put(img, h + 88, 4, zlib.crc32(bytes(img[start:start + n])))
    put(img, h + 16, 4, 0)
    put(img, h + 16, 4, zlib.crc32(bytes(img[h:h + max(92, min(u(img, h + 12, 4), sector))])))


GPT_HEADER = [("header_size", 12, 4), ("my_lba", 24, 8), ("alternate_lba", 32, 8), ("first_usable", 40, 8),
              ("last_usable", 48, 8), ("array_lba", 72, 8), ("entries", 80, 4), ("entry_size", 84, 4)]
GPT_ENTRY = [("first_lba", 32, 8), ("last_lba", 40, 8), ("attributes", 48, 8)]


def mutate_gpt(img, rng, sector, places):
    """Damages the GUID partition table (its headers, entries, checksums or protective entry), or one of the volumes
    on the disk through its own damage. Field damage mostly comes with checksums made to match, so that it reaches
    the reader past the checks."""
    copies = gpt_copies(img, sector)
    total = len(img) // sector
    kind = rng.choice(["header", "header", "entry", "entry", "entry", "type", "crc", "signature", "pmbr", "flip",
                       "both", "volume", "volume", "volume", "trunc"])
    if kind == "volume" or not copies and kind not in ("pmbr", "trunc"):
        start, n, family = rng.choice(places)
        at, size = start * sector, n * sector
        vol = bytearray(img[at:at + size])
        label, known = (mutate_ntfs if family == "ntfs" else mutate_fat)(vol, rng)
        vol = vol[:size] + bytes(max(0, size - len(vol)))
        img[at:at + size] = vol
        return "gpt.volume." + label, known
    seal = rng.random() < 0.75
    tag = "(sealed)" if seal else ""
    if kind in ("header", "both"):
        name, off, size = rng.choice(GPT_HEADER)
        value, text = field_values(rng, size)
        if name in ("alternate_lba", "array_lba", "last_usable") and rng.random() < 0.4:
            value, text = total + rng.randrange(1, 1 << 20), "past-end"
        if name == "entries" and rng.random() < 0.4:
            value, text = rng.choice([(129, "129"), (8192, "8192"), (8193, "8193"), (1 << 20, "2^20")])
        for h, _, _, _ in (copies if kind == "both" else [rng.choice(copies)]):
            put(img, h + off, size, value)
            if seal:
                gpt_seal(img, h, sector, array=False)
        return "gpt.%s.%s=%s%s" % ("headers" if kind == "both" else "header", name, text, tag), None
    if kind in ("entry", "type"):
        h, array, count, esize = rng.choice(copies)
        used = [k for k in range(min(count, 128)) if array + k * esize + 128 <= len(img)
                and any(img[array + k * esize:array + k * esize + 16])]
        k = rng.choice(used) if used and rng.random() < 0.8 else rng.randrange(max(1, min(count, 128)))
        e = array + k * esize
        if e + 128 > len(img):
            return "gpt.entry.outside", None
        if kind == "type":
            choice = rng.choice(["zero", "random", "ldm-metadata", "ldm-data", "basic", "esp"])
            guid = {"zero": bytes(16), "random": bytes(rng.getrandbits(8) for _ in range(16))}.get(choice)
            img[e:e + 16] = guid if guid is not None else guid_bytes(GPT_TYPES[choice])
            label = "gpt.entry.type=%s%s" % (choice, tag)
        else:
            name, off, size = rng.choice(GPT_ENTRY)
            value, text = field_values(rng, size)
            if name != "attributes" and rng.random() < 0.5:
                value, text = rng.choice([(total, "disk-end"), (total - 1, "last-sector"),
                                          (total + rng.randrange(1, 1 << 30), "past-end"),
                                          (u(img, e + 32, 8) - 1, "before-first"), (1 << 62, "2^62")])
            put(img, e + off, size, value)
            label = "gpt.entry.%s=%s%s" % (name, text, tag)
        if seal:
            gpt_seal(img, h, sector)
        return label, None
    if kind == "crc":
        h = rng.choice(copies)[0]
        off = rng.choice([16, 88])
        put(img, h + off, 4, u(img, h + off, 4) ^ (1 << rng.randrange(32)))
        return "gpt.crc@%d" % off, None
    if kind == "signature":
        for h, _, _, _ in (copies if rng.random() < 0.5 else copies[:1]):
            img[h + rng.randrange(8)] ^= 0x20
        return "gpt.signature", None
    if kind == "pmbr":
        choice = rng.choice(["type", "second-entry", "start", "sectors", "status"])
        e = 446
        if choice == "type":
            img[e + 4] = rng.choice([0x00, 0x07, 0xEF, 0x42, 0x05])
        elif choice == "second-entry":
            img[e + 16 + 4] = rng.choice([0x07, 0xEE, 0x0B])
            put(img, e + 16 + 8, 4, rng.choice([2048, 1, total - 1]))
            put(img, e + 16 + 12, 4, rng.choice([2048, ONES[4]]))
        elif choice == "status":
            img[e] = rng.choice([0x01, 0x7F, 0xFF])
        else:
            put(img, e + (8 if choice == "start" else 12), 4, field_values(rng, 4)[0])
        return "gpt.pmbr.%s" % choice, None
    if kind == "flip":
        h, array, count, esize = rng.choice(copies)
        for _ in range(rng.randrange(1, 9)):
            at = rng.choice([h + rng.randrange(92), array + rng.randrange(max(1, min(count * esize, 1 << 14)))])
            if at < len(img):
                img[at] ^= 1 << rng.randrange(8)
        return "gpt.flip", None
    # Truncation: the backup table goes, and perhaps part of the last volume.
    last = max(a + n for a, n, _ in places)
    cut = rng.choice([len(img) - sector, last * sector - rng.randrange(1, 64) * sector, len(img) // 2])
    del img[max(cut, 2 * sector):]
    return "gpt.truncated", None


# ---------------------------------------------------------------------------------------------------------------
# FAT layout and damage

class Fat:
    def __init__(self, img):
        self.img = img
        b = img
        self.bps = u(b, 11, 2)
        self.spc = b[13]
        self.rsvd = u(b, 14, 2)
        self.nfats = b[16]
        self.rootent = u(b, 17, 2)
        tot = u(b, 19, 2) or u(b, 32, 4)
        self.fatsz = u(b, 22, 2) or u(b, 36, 4)
        self.fat_at = self.rsvd * self.bps
        self.root_at = self.fat_at + self.nfats * self.fatsz * self.bps
        root_bytes = (self.rootent * 32 + self.bps - 1) // self.bps * self.bps
        self.data_at = self.root_at + root_bytes
        self.csize = self.bps * self.spc
        self.clusters = (tot * self.bps - self.data_at) // self.csize
        self.bits = 12 if self.clusters < 4085 else 16 if self.clusters < 65525 else 32
        self.root_cluster = u(b, 44, 4) if self.bits == 32 else 0
        self.entries = []   # (offset of the entry, is a folder, first cluster, deleted)
        self.dir_ranges = []
        self.walk()

    def get(self, n):
        at = self.fat_at
        if self.bits == 12:
            v = u(self.img, at + n * 3 // 2, 2)
            return v >> 4 if n & 1 else v & 0xFFF
        if self.bits == 16:
            return u(self.img, at + n * 2, 2)
        return u(self.img, at + n * 4, 4) & 0x0FFFFFFF

    def set(self, n, value):
        for copy in range(self.nfats):
            at = self.fat_at + copy * self.fatsz * self.bps
            if self.bits == 12:
                o = at + n * 3 // 2
                v = u(self.img, o, 2)
                v = (v & 0x000F) | ((value & 0xFFF) << 4) if n & 1 else (v & 0xF000) | (value & 0xFFF)
                put(self.img, o, 2, v)
            elif self.bits == 16:
                put(self.img, at + n * 2, 2, value)
            else:
                put(self.img, at + n * 4, 4, value)

    def eoc(self):
        return {12: 0xFF8, 16: 0xFFF8, 32: 0x0FFFFFF8}[self.bits]

    def chain(self, first, limit=4096):
        out = []
        n = first
        while 2 <= n < self.clusters + 2 and len(out) < limit and n not in out:
            out.append(n)
            n = self.get(n)
        return out

    def cluster_at(self, n):
        return self.data_at + (n - 2) * self.csize

    def walk(self):
        todo = [(self.root_at, self.rootent * 32)] if self.bits != 32 else []
        if self.bits == 32:
            todo = [(self.cluster_at(c), self.csize) for c in self.chain(self.root_cluster)]
        seen = set()
        while todo and len(seen) < 4096:
            at, size = todo.pop()
            if at in seen or at + size > len(self.img):
                continue
            seen.add(at)
            self.dir_ranges.append((at, size))
            for o in range(at, at + size, 32):
                first = self.img[o]
                if first == 0:
                    break
                attr = self.img[o + 11]
                if attr == 0x0F or first == 0x2E:
                    continue
                cl = u(self.img, o + 26, 2) | (u(self.img, o + 20, 2) << 16 if self.bits == 32 else 0)
                is_dir = bool(attr & 0x10)
                deleted = first == 0xE5
                self.entries.append((o, is_dir, cl, deleted))
                if is_dir and not deleted and self.cluster_at(cl) not in seen:
                    todo += [(self.cluster_at(c), self.csize) for c in self.chain(cl, 256)]

    def lfn_entries(self):
        out = []
        for at, size in self.dir_ranges:
            for o in range(at, at + size, 32):
                if self.img[o + 11] == 0x0F and self.img[o] not in (0, 0xE5):
                    out.append(o)
        return out


BOOT_FAT = [("bps", 11, 2), ("spc", 13, 1), ("reserved", 14, 2), ("fats", 16, 1), ("root_entries", 17, 2),
            ("total16", 19, 2), ("media", 21, 1), ("fat_size16", 22, 2), ("hidden", 28, 4), ("total32", 32, 4)]
BOOT_FAT32 = [("fat_size32", 36, 4), ("root_cluster", 44, 4), ("fsinfo", 48, 2), ("backup_boot", 50, 2)]


def mutate_fat(img, rng):
    """Damages one FAT image in place; returns (label, known fault or None)."""
    fat = Fat(img)
    files = [e for e in fat.entries if not e[1]]
    dirs = [e for e in fat.entries if e[1] and not e[3]]
    kind = rng.choice(["boot", "boot", "size", "size", "size", "cluster", "cluster", "attr", "loop", "loop",
                       "chain", "chain", "cross", "dirloop", "lfn", "flip", "flip", "trunc", "storm"])
    if kind == "boot":
        fields = BOOT_FAT + (BOOT_FAT32 if fat.bits == 32 else [])
        name, off, size = rng.choice(fields)
        value, text = field_values(rng, size)
        put(img, off, size, value)
        return "fat.boot.%s=%s" % (name, text), None
    if kind == "size":
        o, _, _, deleted = rng.choice(files)
        value, text = field_values(rng, 4)
        if rng.random() < 0.3:
            value, text = fat.clusters * fat.csize + rng.randrange(1, 1 << 20), "beyond-data-area"
        put(img, o + 28, 4, value)
        beyond = value > fat.clusters * fat.csize
        return "fat.entry.size=%s" % text, "fat-size-beyond-data-area" if beyond else None
    if kind == "cluster":
        o, is_dir, cl, _ = rng.choice(fat.entries)
        choice = rng.choice(["0", "1", "ones", "past-end", "root", "itself-folder"])
        value = {"0": 0, "1": 1, "ones": 0xFFFFFFFF, "past-end": fat.clusters + 2 + rng.randrange(1, 100),
                 "root": fat.root_cluster, "itself-folder": dirs[0][2] if dirs else 2}[choice]
        put(img, o + 26, 2, value)
        if fat.bits == 32:
            put(img, o + 20, 2, value >> 16)
        return "fat.entry.cluster=%s%s" % (choice, "(folder)" if is_dir else ""), None
    if kind == "attr":
        o, is_dir, _, _ = rng.choice(fat.entries)
        value = rng.choice([0x10, 0x0F, 0x08, 0xFF, rng.randrange(256)])
        img[o + 11] = value
        return "fat.entry.attr=%s" % ("folder" if value == 0x10 else "lfn" if value == 0x0F else "other"), None
    if kind == "loop":
        chains = [fat.chain(e[2]) for e in fat.entries if not e[3]]
        chains = [c for c in chains if len(c) >= 2] or [c for c in chains if c]
        c = rng.choice(chains)
        at = rng.randrange(len(c))
        back = rng.randrange(at + 1)
        fat.set(c[at], c[back])
        return "fat.chain.loop=%s" % ("self" if at == back else "back"), None
    if kind == "chain":
        chains = [fat.chain(e[2]) for e in fat.entries if not e[3]]
        c = rng.choice([c for c in chains if c])
        n = rng.choice(c)
        choice = rng.choice(["0", "1", "past-end", "ones", "bad"])
        value = {"0": 0, "1": 1, "past-end": fat.clusters + 2 + rng.randrange(1, 50),
                 "ones": ONES[4], "bad": fat.eoc() - 1}[choice]
        fat.set(n, value)
        return "fat.chain.next=%s" % choice, None
    if kind == "cross":
        live = [fat.chain(e[2]) for e in files if not e[3]]
        live = [c for c in live if c]
        a, b = rng.choice(live), rng.choice(live)
        fat.set(a[-1], b[0])
        return "fat.chain.cross", None
    if kind == "dirloop":
        if not dirs:
            return mutate_fat(img, rng)
        # A folder whose entries hold its own cluster, or its parent's (the root's for a top folder).
        o, _, cl, _ = rng.choice(dirs)
        sub = [e for e in fat.entries if e[0] >= fat.cluster_at(cl) and e[0] < fat.cluster_at(cl) + fat.csize]
        target = rng.choice(sub) if sub else None
        if target is None:
            return mutate_fat(img, rng)
        img[target[0] + 11] = 0x10
        put(img, target[0] + 26, 2, cl)
        if fat.bits == 32:
            put(img, target[0] + 20, 2, cl >> 16)
        return "fat.folder.holds-itself", None
    if kind == "lfn":
        lfns = fat.lfn_entries()
        if not lfns:
            return mutate_fat(img, rng)
        o = rng.choice(lfns)
        choice = rng.choice(["order", "checksum", "order-ones", "name-bytes"])
        if choice == "order":
            img[o] = rng.choice([0x40, 0x41, 0x54, 0x7F, 0x01])
        elif choice == "order-ones":
            img[o] = 0xFF
        elif choice == "checksum":
            img[o + 13] ^= 0x5A
        else:
            for k in range(1, 11):
                img[o + k] = 0xFF
        return "fat.lfn.%s" % choice, None
    if kind in ("flip", "storm"):
        regions = [(0, fat.bps), (fat.fat_at, fat.nfats * fat.fatsz * fat.bps)] + fat.dir_ranges
        if kind == "storm":
            # Many bytes of the boot sector, the FATs and the folders set to random values.
            for _ in range(rng.randrange(16, 257)):
                at, size = rng.choice(regions)
                o = at + rng.randrange(max(1, size))
                if o < len(img):
                    img[o] = rng.randrange(256)
            return "fat.storm", None
        for _ in range(rng.randrange(1, 9)):
            at, size = rng.choice(regions)
            o = at + rng.randrange(max(1, size))
            if o < len(img):
                img[o] ^= 1 << rng.randrange(8)
        return "fat.flip", None
    # Truncation: somewhere in the FATs, the folders or the data.
    cut = rng.choice([fat.data_at // 2, fat.data_at + fat.csize * rng.randrange(1, 40), len(img) // 2])
    del img[cut:]
    return "fat.truncated", None


# ---------------------------------------------------------------------------------------------------------------
# NTFS layout and damage

class NtfsRecord:
    def __init__(self, img, at, size, sector):
        self.at, self.size, self.sector = at, size, sector
        self.raw = bytearray(img[at:at + size])
        self.usa_ofs = u(self.raw, 4, 2)
        self.usa_count = u(self.raw, 6, 2)
        self.ok = (self.raw[:4] == b"FILE" and self.usa_count == size // sector + 1
                   and self.usa_ofs + 2 * self.usa_count <= size)
        if self.ok:
            for i in range(1, self.usa_count):
                end = i * sector - 2
                self.raw[end:end + 2] = self.raw[self.usa_ofs + 2 * i:self.usa_ofs + 2 * i + 2]
        self.attrs = []  # (offset, type, length, non-resident)
        if self.ok:
            o = u(self.raw, 20, 2)
            while 24 <= o <= size - 16 and len(self.attrs) < 64:
                t = u(self.raw, o, 4)
                if t == 0xFFFFFFFF:
                    break
                length = u(self.raw, o + 4, 4)
                if length < 16 or o + length > size:
                    break
                self.attrs.append((o, t, length, self.raw[o + 8]))
                o += length

    def store(self, img):
        """Back into the image with the update sequence put back at the sector ends."""
        raw = bytearray(self.raw)
        if self.ok:
            usn = raw[self.usa_ofs:self.usa_ofs + 2]
            for i in range(1, self.usa_count):
                end = i * self.sector - 2
                raw[self.usa_ofs + 2 * i:self.usa_ofs + 2 * i + 2] = raw[end:end + 2]
                raw[end:end + 2] = usn
        img[self.at:self.at + self.size] = raw

    def runs(self, o):
        """The runs of the non-resident attribute at o: (offset of the header byte, length bytes, offset bytes)."""
        out = []
        p = o + u(self.raw, o + 32, 2)
        end = o + u(self.raw, o + 4, 4)
        while p < end and self.raw[p] != 0 and len(out) < 64:
            h = self.raw[p]
            ln, off = h & 0xF, h >> 4
            if p + 1 + ln + off > end:
                break
            out.append((p, ln, off))
            p += 1 + ln + off
        return out


def read_runs(raw, p, end):
    lcn, out = 0, []
    while p < end and raw[p] != 0:
        h = raw[p]
        ln, off = h & 0xF, h >> 4
        length = int.from_bytes(raw[p + 1:p + 1 + ln], "little")
        delta = int.from_bytes(raw[p + 1 + ln:p + 1 + ln + off], "little", signed=True)
        lcn += delta
        if off:
            out.append((lcn, length))
        p += 1 + ln + off
    return out


class Ntfs:
    def __init__(self, img):
        self.img = img
        self.sector = u(img, 11, 2)
        self.cluster = self.sector * img[13]
        self.total = u(img, 40, 8)
        self.mft_lcn = u(img, 48, 8)
        cpr = struct.unpack_from("<b", img, 64)[0]
        self.rsize = cpr * self.cluster if cpr > 0 else 1 << -cpr
        rec0 = NtfsRecord(img, self.mft_lcn * self.cluster, self.rsize, self.sector)
        self.mft_runs = []
        for o, t, _, nr in rec0.attrs:
            if t == 0x80 and nr:
                self.mft_runs = read_runs(rec0.raw, o + u(rec0.raw, o + 32, 2), o + u(rec0.raw, o + 4, 4))
        self.records = []
        for lcn, length in self.mft_runs:
            for k in range(length * self.cluster // self.rsize):
                at = lcn * self.cluster + k * self.rsize
                if at < 0 or at + self.rsize > len(img) or len(self.records) >= 256:
                    break
                r = NtfsRecord(img, at, self.rsize, self.sector)
                if r.ok and (u(r.raw, 22, 2) != 0 or any(a[1] == 0x30 for a in r.attrs)):
                    self.records.append(r)
        for i, r in enumerate(self.records):
            r.index = (r.at - self.mft_runs[0][0] * self.cluster) // self.rsize if self.mft_runs else i
        self.indx = []
        for r in self.records:
            for o, t, _, nr in r.attrs:
                if t == 0xA0 and nr:
                    for lcn, length in read_runs(r.raw, o + u(r.raw, o + 32, 2), o + u(r.raw, o + 4, 4)):
                        for c in range(min(length, 4096)):
                            at = (lcn + c) * self.cluster
                            if 0 <= at < len(img) and img[at:at + 4] == b"INDX":
                                self.indx.append(at)


BOOT_NTFS = [("bps", 11, 2), ("spc", 13, 1), ("total", 40, 8), ("mft_lcn", 48, 8), ("mirror_lcn", 56, 8),
             ("record_size", 64, 1), ("index_size", 68, 1)]
REC_HDR = [("usa_offset", 4, 2), ("usa_count", 6, 2), ("sequence", 16, 2), ("links", 18, 2),
           ("attr_offset", 20, 2), ("flags", 22, 2), ("bytes_used", 24, 4), ("bytes_alloc", 28, 4),
           ("base_ref", 32, 8)]
ATTR_ANY = [("type", 0, 4), ("length", 4, 4), ("non_resident", 8, 1), ("name_length", 9, 1),
            ("name_offset", 10, 2), ("flags", 12, 2)]
ATTR_RES = [("value_length", 16, 4), ("value_offset", 20, 2)]
ATTR_NONRES = [("start_vcn", 16, 8), ("last_vcn", 24, 8), ("runs_offset", 32, 2), ("compression_unit", 34, 2),
               ("alloc_size", 40, 8), ("data_size", 48, 8), ("init_size", 56, 8)]


def mutate_ntfs(img, rng):
    ntfs = Ntfs(img)
    user = [r for r in ntfs.records if r.index >= 16] or ntfs.records
    kind = rng.choice(["boot", "header", "attr", "attr", "size", "size", "size", "runs", "runs", "runs", "runs",
                       "mftruns", "parent", "parent", "name", "indx", "indx", "flip", "flip", "trunc", "attrlist",
                       "packed", "packed", "storm", "firstvcn", "firstvcn"])
    if kind == "boot":
        name, off, size = rng.choice(BOOT_NTFS)
        value, text = field_values(rng, size)
        put(img, off, size, value)
        return "ntfs.boot.%s=%s" % (name, text), None
    if kind == "header":
        r = rng.choice(ntfs.records)
        name, off, size = rng.choice(REC_HDR)
        value, text = field_values(rng, size)
        put(r.raw, off, size, value)
        if name.startswith("usa"):
            r.ok = False  # stored as it is: the update sequence's own fields are the damage
        r.store(img)
        return "ntfs.record.%s=%s" % (name, text), None
    if kind in ("attr", "size"):
        r = rng.choice(user if kind == "size" else ntfs.records)
        pool = [a for a in r.attrs if a[3]] if kind == "size" else r.attrs
        if not pool:
            return mutate_ntfs(img, rng)
        o, t, _, nr = rng.choice(pool)
        fields = ATTR_NONRES if kind == "size" else ATTR_ANY + (ATTR_NONRES if nr else ATTR_RES)
        name, off, size = rng.choice(fields)
        value, text = field_values(rng, size)
        if name == "data_size" and rng.random() < 0.3:
            value, text = u(r.raw, o + 40, 8) + 100 * 1024 * 1024, "alloc+100MiB"
        put(r.raw, o + off, size, value)
        known = None
        if nr and (t == 0x80) and u(r.raw, o + 48, 8) > u(r.raw, o + 40, 8):
            known = "ntfs-data-beyond-alloc"
        r.store(img)
        return "ntfs.attr%x.%s=%s" % (t, name, text), known
    if kind == "firstvcn":
        # Where a non-resident attribute's extent starts in its stream: its first VCN moved, alone or with its last
        # one (the extent shifted whole), run list and clusters intact.
        pool = [(r, a) for r in user for a in r.attrs if a[3]]
        if not pool:
            return mutate_ntfs(img, rng)
        r, (o, t, _, _) = rng.choice([p for p in pool if p[1][1] == 0x80] or pool
                                     if rng.random() < 0.7 else pool)
        first, last = u(r.raw, o + 16, 8), u(r.raw, o + 24, 8)
        choice = rng.choice(["1", "5", "last", "last+1", "ones", "random", "2^62", "shift"])
        value = {"1": 1, "5": 5, "last": last, "last+1": last + 1, "ones": ONES[8],
                 "random": rng.getrandbits(64), "2^62": 1 << 62, "shift": first + rng.choice([1, 5, 4096])}[choice]
        put(r.raw, o + 16, 8, value)
        if choice == "shift":
            put(r.raw, o + 24, 8, last + value - first)
        r.store(img)
        return "ntfs.attr%x.first_vcn=%s" % (t, choice), None
    if kind in ("runs", "mftruns"):
        r = ntfs.records[0] if kind == "mftruns" else rng.choice(user)
        pool = [a for a in r.attrs if a[3]]
        if not pool:
            return mutate_ntfs(img, rng)
        o, t, _, _ = rng.choice(pool)
        runs = r.runs(o)
        if not runs:
            return mutate_ntfs(img, rng)
        i = rng.randrange(len(runs))
        p, ln, off = runs[i]
        choice = rng.choice(["past-end", "back-on-itself", "onto-mft", "length-ones", "length-0", "header",
                             "before-start", "huge-offset"])
        prev = sum(int.from_bytes(r.raw[q + 1 + l2:q + 1 + l2 + o2], "little", signed=True)
                   for q, l2, o2 in runs[:i])

        def set_delta(delta):
            if off == 0:
                return False
            lo, hi = -(1 << (8 * off - 1)), (1 << (8 * off - 1)) - 1
            r.raw[p + 1 + ln:p + 1 + ln + off] = max(lo, min(hi, delta)).to_bytes(off, "little", signed=True)
            return True

        if choice == "past-end":
            set_delta(ntfs.total // max(1, img[13]) + 16 - prev)
        elif choice == "back-on-itself":
            # The run starts where the one before it started (or on the attribute's own record for the first).
            set_delta(0 if i > 0 else r.at // ntfs.cluster - prev)
        elif choice == "onto-mft":
            set_delta(ntfs.mft_lcn - prev)
        elif choice == "before-start":
            set_delta(-prev - 1 - rng.randrange(1000))
        elif choice == "huge-offset":
            set_delta((1 << 62))
        elif choice == "length-ones":
            for k in range(ln):
                r.raw[p + 1 + k] = 0xFF
        elif choice == "length-0":
            for k in range(ln):
                r.raw[p + 1 + k] = 0
        else:
            r.raw[p] = rng.choice([0xFF, 0x0F, 0xF0, 0x19, 0x91, 0x88, 0x01, 0x10])
        r.store(img)
        return "ntfs.%s%x.%s" % ("mftruns" if kind == "mftruns" else "runs", t, choice), None
    if kind == "parent":
        fns = [(r, o) for r in user for o, t, _, nr in r.attrs if t == 0x30 and not nr]
        dirs = [r for r in ntfs.records if u(r.raw, 22, 2) & 2]
        if not fns:
            return mutate_ntfs(img, rng)
        r, o = rng.choice(fns)
        v = o + u(r.raw, o + 20, 2)
        choice = rng.choice(["itself", "child-folder", "missing", "ones", "0", "wrong-sequence"])
        seq = u(r.raw, 16, 2)
        if choice == "itself":
            ref = r.index | seq << 48
        elif choice == "child-folder":
            other = rng.choice([d for d in dirs if d is not r] or [r])
            ref = other.index | u(other.raw, 16, 2) << 48
            # and that folder's parent is this record: a loop of two folders
            for oo, t, _, nr in other.attrs:
                if t == 0x30 and not nr:
                    vv = oo + u(other.raw, oo + 20, 2)
                    put(other.raw, vv, 8, r.index | seq << 48)
            other.store(img)
        elif choice == "missing":
            ref = 200000 | 1 << 48
        elif choice == "ones":
            ref = ONES[8]
        elif choice == "0":
            ref = 0
        else:
            ref = u(r.raw, v, 8) ^ (0x55 << 48)
        put(r.raw, v, 8, ref)
        r.store(img)
        return "ntfs.filename.parent=%s" % choice, None
    if kind == "packed":
        # The data of a compressed stream: its compression blocks' headers and bytes.
        packed = [(r, o) for r in user for o, t, _, nr in r.attrs if t == 0x80 and nr and u(r.raw, o + 12, 2) & 1]
        if not packed:
            return mutate_ntfs(img, rng)
        r, o = rng.choice(packed)
        runs = read_runs(r.raw, o + u(r.raw, o + 32, 2), o + u(r.raw, o + 4, 4))
        lcn, length = rng.choice(runs)
        at = (lcn + rng.randrange(max(1, length))) * ntfs.cluster
        choice = rng.choice(["header-ones", "header-0", "header-random", "flip"])
        if at + 2 > len(img):
            return "ntfs.packed.outside", None
        if choice == "header-ones":
            put(img, at, 2, 0xFFFF)
        elif choice == "header-0":
            put(img, at, 2, 0)
        elif choice == "header-random":
            put(img, at, 2, 0x8000 | rng.randrange(0x1000))
        else:
            for _ in range(rng.randrange(1, 17)):
                q = at + rng.randrange(ntfs.cluster)
                if q < len(img):
                    img[q] ^= 1 << rng.randrange(8)
        return "ntfs.packed.%s" % choice, None
    if kind == "attrlist":
        lists = [(r, o) for r in ntfs.records for o, t, _, nr in r.attrs if t == 0x20 and not nr]
        if not lists:
            return mutate_ntfs(img, rng)
        r, o = rng.choice(lists)
        v, end = o + u(r.raw, o + 20, 2), o + u(r.raw, o + 20, 2) + u(r.raw, o + 16, 4)
        entries = []
        e = v
        while e + 26 <= min(end, r.size) and len(entries) < 64:
            ln = u(r.raw, e + 4, 2)
            entries.append(e)
            if ln < 26:
                break
            e += ln
        e = rng.choice(entries)
        name, off, size = rng.choice([("type", 0, 4), ("length", 4, 2), ("start_vcn", 8, 8), ("record", 16, 8),
                                      ("name_length", 6, 1)])
        value, text = field_values(rng, size)
        if name == "record" and rng.random() < 0.5:
            value, text = r.index | u(r.raw, 16, 2) << 48, "itself"
        put(r.raw, e + off, size, value)
        r.store(img)
        return "ntfs.attrlist.%s=%s" % (name, text), None
    if kind == "name":
        fns = [(r, o) for r in user for o, t, _, nr in r.attrs if t == 0x30 and not nr]
        if not fns:
            return mutate_ntfs(img, rng)
        r, o = rng.choice(fns)
        v = o + u(r.raw, o + 20, 2)
        value, text = field_values(rng, 1)
        r.raw[v + 64] = value
        r.store(img)
        return "ntfs.filename.length=%s" % text, None
    if kind == "indx":
        if not ntfs.indx:
            return mutate_ntfs(img, rng)
        at = rng.choice(ntfs.indx)
        choice = rng.choice(["entries_offset", "index_length", "alloc_length", "entry_length", "key_length",
                             "flip"])
        hdr = at + 24
        if choice == "entries_offset":
            put(img, hdr, 4, field_values(rng, 4)[0])
        elif choice == "index_length":
            put(img, hdr + 4, 4, field_values(rng, 4)[0])
        elif choice == "alloc_length":
            put(img, hdr + 8, 4, field_values(rng, 4)[0])
        else:
            first = hdr + u(img, hdr, 4)
            e = first
            for _ in range(rng.randrange(4)):
                ln = u(img, e + 8, 2)
                if ln < 16 or e + ln >= at + 4096:
                    break
                e += ln
            if choice == "entry_length":
                put(img, e + 8, 2, field_values(rng, 2)[0])
            elif choice == "key_length":
                put(img, e + 10, 2, field_values(rng, 2)[0])
            else:
                for _ in range(rng.randrange(1, 9)):
                    img[at + rng.randrange(4096)] ^= 1 << rng.randrange(8)
        return "ntfs.indx.%s" % choice, None
    if kind == "storm":
        # Many bytes of many records (and of the index blocks) set to random values, update sequences kept.
        touched = set()
        for _ in range(rng.randrange(16, 257)):
            if ntfs.indx and rng.random() < 0.2:
                img[rng.choice(ntfs.indx) + rng.randrange(4096)] = rng.randrange(256)
                continue
            r = rng.choice(ntfs.records)
            r.raw[rng.randrange(48, r.size)] = rng.randrange(256)
            touched.add(id(r))
        for r in ntfs.records:
            if id(r) in touched:
                r.store(img)
        return "ntfs.storm", None
    if kind == "flip":
        r = rng.choice(ntfs.records)
        for _ in range(rng.randrange(1, 9)):
            r.raw[rng.randrange(r.size)] ^= 1 << rng.randrange(8)
        if rng.random() < 0.5:
            r.store(img)
        else:
            img[r.at:r.at + r.size] = r.raw  # without the update sequence: a torn record
        return "ntfs.flip", None
    cut = rng.choice([ntfs.mft_lcn * ntfs.cluster + ntfs.rsize * rng.randrange(1, 64), len(img) // 2,
                      len(img) - rng.randrange(1, 64) * 512])
    del img[cut:]
    return "ntfs.truncated", None


def known_in_image(family, img):
    """A damage of the image that a known fault answers, whichever mutation made it (a flipped bit too)."""
    try:
        if family == "ntfs":
            # Every FILE record of the image (a damaged $MFT run list hides them from a walk of the $MFT).
            at = img.find(b"FILE")
            while at >= 0:
                r = NtfsRecord(img, at, 1024, 512)
                for o, t, _, nr in r.attrs:
                    if t == 0x80 and nr and u(r.raw, o + 48, 8) > u(r.raw, o + 40, 8):
                        return "ntfs-data-beyond-alloc"
                at = img.find(b"FILE", at + 4)
        elif family == "fat":
            fat = Fat(img)
            for o, is_dir, _, _ in fat.entries:
                if not is_dir and u(img, o + 28, 4) > fat.clusters * fat.csize:
                    return "fat-size-beyond-data-area"
    except (struct.error, IndexError, ValueError, ZeroDivisionError):
        pass
    return None


# ---------------------------------------------------------------------------------------------------------------
# Running the harness

class Runner:
    def __init__(self, harness, timeout, output_limit):
        self.harness = harness
        self.timeout = timeout
        self.output_limit = output_limit
        self.env = dict(os.environ)
        self.env["ASAN_OPTIONS"] = ("hard_rss_limit_mb=4096:max_allocation_size_mb=4096:allocator_may_return_null=0:"
                                    "detect_leaks=1:abort_on_error=0:halt_on_error=1")
        self.env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1"
        self.env.pop("VARDAMO_DEBUG", None)

    def run(self, args, scratch, env_extra=None):
        """One harness run: (fault kind or None, seconds, standard output when it was small)."""
        env = dict(self.env)
        if env_extra:
            env.update(env_extra)
        out_path = os.path.join(scratch, "stdout")
        err_path = os.path.join(scratch, "stderr")
        rss_path = os.path.join(scratch, "peak")
        start = time.monotonic()
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            # GNU time measures the harness's peak (a child of this script would inherit the script's own peak
            # through fork); prlimit sets the output limit in the process that becomes the harness.
            p = subprocess.Popen(["/usr/bin/time", "-f", "%x %M", "-o", rss_path, "prlimit",
                                  "--fsize=%d" % self.output_limit, "--core=0", "--", self.harness] + args,
                                 stdout=out, stderr=err, env=env, cwd=scratch, start_new_session=True)
            timed_out = False
            try:
                p.wait(timeout=self.timeout)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
                timed_out = True
        rc, rss_kib = None, 0
        if not timed_out:
            # The last line holds "STATUS PEAK_KIB"; a line before it names the signal that ended the harness.
            with open(rss_path) as f:
                words = f.read().split()
            rc, rss_kib = int(words[-2]), int(words[-1])
            if "signal" in words:
                rc = -int(words[words.index("signal") + 1])
        seconds = time.monotonic() - start
        with open(err_path, "rb") as f:
            err = f.read(1 << 20).decode("utf-8", "replace")
        fault = None
        if rc is None:
            fault = "hang"
        elif ("rss limit exhausted" in err or "allocation-size-too-big" in err or "out of memory" in err
              or "allocator is out of memory" in err or "std::bad_alloc" in err):
            fault = "memory"
        elif rc == -signal.SIGXFSZ or "File too large" in err:
            fault = "output"
        elif "LeakSanitizer" in err:
            fault = "leak"
        elif "AddressSanitizer" in err or "runtime error:" in err or "UndefinedBehaviorSanitizer" in err or rc < 0:
            fault = "crash"
        text = ""
        if fault is None and os.path.getsize(out_path) < (1 << 20):
            with open(out_path, "rb") as f:
                text = f.read().decode("utf-8", "replace")
        report = ""
        if fault is not None:
            lines = [ln for ln in err.splitlines() if "ERROR:" in ln or "runtime error" in ln or " #" in ln]
            report = "\n".join(lines[:12])
        # Leave nothing of this run behind (saved files, outputs).
        for name in os.listdir(scratch):
            path = os.path.join(scratch, name)
            if os.path.isdir(path):
                shutil.rmtree(path, ignore_errors=True)
            else:
                os.unlink(path)
        return fault, seconds, rss_kib, text, report


def listed_files(ls_text, base_rows, rng):
    """The files to read: up to four whose listing the damage changed, and three more; every one (up to 500) when
    there is no listing to compare with (a replay)."""
    if base_rows is None:
        return [ln.split("\t")[0] for ln in ls_text.splitlines() if ln[:1].isdigit()][:500]
    changed, others = [], []
    for line in ls_text.splitlines():
        cols = line.split("\t")
        if len(cols) < 8 or not cols[0].isdigit():
            continue
        (others if line in base_rows else changed).append(cols[0])
    rng.shuffle(changed)
    rng.shuffle(others)
    return changed[:4] + others[:3]


def run_image(runner, image, disks, pick, base_rows, scratch_root, seed):
    """Every command on one image: a list of (command, fault, seconds, peak KiB, report). The image is attached as
    disks say (a dynamic disk with the rest of its group, an image read as a device of 4096-byte sectors); the
    commands take the image itself as a volume (pick "image"), or a volume of the list: any but a whole disk
    ("listed"), a dynamic one ("dynamic"). A replay takes every volume so picked in turn."""
    rng = random.Random(seed)
    scratch = tempfile.mkdtemp(dir=scratch_root)
    results = []
    env = {"VARDAMO_DISKS": disks or image}
    try:
        def go(name, args):
            fault, seconds, rss_kib, text, report = runner.run(args, scratch, env)
            results.append((name, fault, seconds, rss_kib, report))
            return text

        listed = go("volumes", ["volumes"])
        rows = [ln.split("\t") for ln in listed.splitlines() if ln.count("\t") >= 6]
        if pick == "image":
            volumes = [["--image", image]]
        else:
            chosen = [r[0] for r in rows if r[1] != "256" and (pick == "listed" or r[1] != "1")]
            if pick == "listed" and not chosen:
                chosen = [r[0] for r in rows]   # the whole disk, when the table lists nothing
            if not chosen:
                return results
            volumes = [[v] for v in (chosen if base_rows is None else [rng.choice(chosen)])]
        for volume in volumes:
            ls = go("ls", ["ls"] + volume)
            scan = go("fullscan", ["fullscan"] + volume)
            ranks = sum(1 for ln in scan.splitlines() if ln[:1].isdigit())
            for rank in range(1, min(ranks, 2) + 1):
                go("lsfound", ["lsfound"] + volume + [str(rank)])
            if ranks == 0:
                go("lsfound", ["lsfound"] + volume + ["1"])
            for fid in listed_files(ls, base_rows, rng):
                go("cat", ["cat"] + volume + [fid])
                os.makedirs(os.path.join(scratch, "out"), exist_ok=True)
                go("save", ["save"] + volume + [fid, os.path.join(scratch, "out")])
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return results


def replay_attachment(path):
    """How a kept image is attached for a replay: a disk of a GUID partition table as a disk (of 4096-byte sectors
    when its header lies there), its volumes taken from the list; any other image as a volume."""
    with open(path, "rb") as f:
        head = f.read(8192)
    protective = len(head) >= 512 and any(head[446 + 16 * k + 4] == 0xEE for k in range(4))
    if protective and head[4096:4104] == b"EFI PART":
        return path + "@4096", "listed"
    if protective:
        return path, "listed"
    return None, "image"


def main():
    faulthandler.register(signal.SIGUSR1)
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(TOP, "build-asan"))
    ap.add_argument("--images", type=int, default=2400)
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--work")
    ap.add_argument("--keep", type=int, default=3)
    ap.add_argument("--timeout", type=float, default=30.0)
    ap.add_argument("--output-limit", type=int, default=64, help="MiB")
    ap.add_argument("--replay", nargs="*")
    opts = ap.parse_args()
    opts.jobs = max(1, min(opts.jobs, 6))
    harness = os.path.join(os.path.abspath(opts.build), "bin", "vardamo-harness")
    if not os.access(harness, os.X_OK):
        sys.exit("no harness at %s: build the target vardamo-harness first" % harness)
    work = os.path.abspath(opts.work or os.path.join(opts.build, "mutate"))
    os.makedirs(work, exist_ok=True)
    runner = Runner(harness, opts.timeout, opts.output_limit << 20)
    images_dir = os.path.join(work, "images")
    faults_dir = os.path.join(work, "faults")
    scratch_root = os.path.join(work, "scratch")
    for d in (images_dir, faults_dir, scratch_root):
        os.makedirs(d, exist_ok=True)

    rng = random.Random(opts.seed)
    listings = {}
    if opts.replay:
        jobs = [(os.path.abspath(p),) + replay_attachment(os.path.abspath(p)) + ("replay", None, None)
                for p in opts.replay]
    else:
        bases = make_bases(work, random.Random(opts.seed))
        group = [path for family, path in bases if family == "ldm"]
        originals = {path: open(path, "rb").read() for family, path in bases if family != "ldm"}
        for _, path in bases:
            if path in group:
                continue
            scratch = tempfile.mkdtemp(dir=scratch_root)
            listings[os.path.basename(path)] = set(runner.run(["ls", "--image", path], scratch)[3].splitlines())
            os.rmdir(scratch)
        jobs = []
        for n in range(opts.images):
            # A dynamic disk comes up as often as one volume of the others, its group beside it.
            plain = [b for b in bases if b[0] != "ldm"]
            family, base = plain[n % len(plain)] if not group or n % (len(plain) + 1) else ("ldm", rng.choice(group))
            if family == "ldm":
                with open(base, "rb") as f:
                    img = bytearray(f.read())
            else:
                img = bytearray(originals[base])
            # Most images carry one damage, some two or three.
            labels, known = [], None
            for _ in range(rng.choice([1, 1, 1, 2, 3, 5])):
                places = GPT_PLACES.get(os.path.basename(base))
                sector = 4096 if family == "gpt4k" else 512
                try:
                    label, k = {"fat": mutate_fat, "ntfs": mutate_ntfs, "disk": mutate_disk, "ldm": mutate_ldm,
                                "gpt": lambda i, r: mutate_gpt(i, r, sector, places),
                                "gpt4k": lambda i, r: mutate_gpt(i, r, sector, places)}[family](img, rng)
                except (struct.error, IndexError, ValueError, ZeroDivisionError, RecursionError):
                    label, k = family + ".unparsable-after-damage", None
                labels.append(label)
                known = known or k
            known = known or known_in_image(family, img)
            path = os.path.join(images_dir, "m%05d-%s" % (n, os.path.basename(base)))
            write_sparse(path, img)
            disks = ";".join(path if g == base else g for g in group) if family == "ldm" else None
            pick = {"ldm": "dynamic", "gpt": "listed", "gpt4k": "listed"}.get(family, "image")
            if family == "gpt":
                disks = path
            if family == "gpt4k":
                disks = path + "@4096"
            elif family != "ldm" and rng.random() < 0.15:
                disks, pick = path + "@4096", "listed"
                labels.append("@4096")
            jobs.append((path, disks, pick, "+".join(labels), known, os.path.basename(base)))
        del originals

    started = time.monotonic()
    totals = collections.Counter()
    faults = []
    kept = collections.Counter()
    seconds_max = collections.defaultdict(float)
    rss_max = collections.defaultdict(lambda: (0, ""))
    with concurrent.futures.ThreadPoolExecutor(opts.jobs) as pool:
        futures = {pool.submit(run_image, runner, path, disks, pick,
                               None if opts.replay else listings.get(base, set()), scratch_root,
                               rng.getrandbits(32)): (path, disks, label, known, base)
                   for path, disks, pick, label, known, base in jobs}
        for done, fut in enumerate(concurrent.futures.as_completed(futures), 1):
            path, disks, label, known, base = futures[fut]
            results = fut.result()
            faulted = False
            for command, fault, seconds, rss_kib, report in results:
                totals["runs"] += 1
                totals["runs " + command] += 1
                seconds_max[command] = max(seconds_max[command], seconds)
                if rss_kib > rss_max[command][0]:
                    rss_max[command] = (rss_kib, os.path.basename(path))
                if fault:
                    faulted = True
                    faults.append({"image": os.path.basename(path), "base": base, "damage": label, "disks": disks,
                                   "command": command, "kind": fault, "known": known, "report": report})
            name = os.path.basename(path)
            key = (label.split("=")[0], tuple(sorted({f["kind"] for f in faults if f["image"] == name})))
            if faulted and kept[key] < opts.keep and not opts.replay:
                kept[key] += 1
                shutil.copy(path, faults_dir)
                with open(os.path.join(faults_dir, os.path.basename(path) + ".json"), "w") as f:
                    json.dump([x for x in faults if x["image"] == os.path.basename(path)], f, indent=1)
            if not opts.replay:
                os.unlink(path)
            if done % 200 == 0:
                print("%d/%d images, %d runs, %d faults, %.0f s" % (done, len(jobs), totals["runs"], len(faults),
                                                                   time.monotonic() - started), flush=True)

    lines = []
    lines.append("harness: %s" % harness)
    lines.append("images: %d (seed %d), runs: %d, wall time: %.0f s" % (len(jobs), opts.seed, totals["runs"],
                                                                      time.monotonic() - started))
    lines.append("runs by command: " + ", ".join("%s %d (longest %.1f s, peak %d MiB on %s)" % (
        c, totals["runs " + c], seconds_max[c], rss_max[c][0] >> 10, rss_max[c][1])
                                                 for c in ("volumes", "ls", "fullscan", "lsfound", "cat", "save")))
    by_kind = collections.Counter(f["kind"] for f in faults)
    lines.append("faulting runs: %d (%s)" % (len(faults), ", ".join("%s %d" % kv for kv in sorted(by_kind.items()))
                                             or "none"))
    fimages = {f["image"] for f in faults}
    lines.append("faulting images: %d" % len(fimages))
    known = collections.Counter((f["kind"], f["known"]) for f in faults if f["known"])
    for (kind, name), n in sorted(known.items()):
        lines.append("  known %s: %s, %d runs" % (name, kind, n))
    unknown = collections.Counter((f["kind"], f["command"], f["damage"].split("=")[0] if "+" not in f["damage"]
                                   else f["damage"]) for f in faults if not f["known"])
    for (kind, command, damage), n in sorted(unknown.items()):
        lines.append("  %s in %s after %s: %d runs" % (kind, command, damage, n))
    reports = collections.Counter()
    for f in faults:
        first = next((ln.strip() for ln in f["report"].splitlines() if "ERROR" in ln or "runtime error" in ln), "")
        frame = next((ln.strip() for ln in f["report"].splitlines() if " in K" in ln or " in k" in ln), "")
        if first or frame:
            reports[(f["kind"], first[:160], frame[:200])] += 1
    for (kind, first, frame), n in reports.most_common(20):
        lines.append("  report %s x%d: %s | %s" % (kind, n, first, frame))
    text = "\n".join(lines)
    print(text)
    with open(os.path.join(work, "summary.txt"), "w") as f:
        f.write(text + "\n")
    with open(os.path.join(work, "faults.json"), "w") as f:
        json.dump(faults, f, indent=1)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
