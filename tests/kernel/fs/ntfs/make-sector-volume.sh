#!/usr/bin/env bash
# An NTFS volume of the given sector and cluster size, made at test time into the path given:
#   make-sector-volume.sh PATH SECTOR_BYTES CLUSTER_BYTES
# mkntfs makes records of one sector when sectors are larger than 1 KiB. With an ntfs-3g mount (FUSE): folders
# three deep with some 120 small files, files of odd sizes, a file whose runs are many (written interleaved with
# another), and deleted files and a deleted folder. Prints "mounted". Without a mount: a few root files written
# by ntfscp. Prints "ntfscp".
set -euo pipefail
out=$1
sector=$2
cluster=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../../fixtures/ntfs/mount-helpers.bash"

rm -f "$out"
truncate -s 24M "$out"
mkntfs -F -f -q -L SECTORS -s "$sector" -c "$cluster" -p 0 -H 0 -S 0 "$out" >/dev/null 2>&1

if [ -e /dev/fuse ] && mount_ntfs "$out" 2>/dev/null; then
  python3 - "$mnt" <<'PY'
import os, sys
m = sys.argv[1]
def text(tag, size):
    out = bytearray()
    n = 0
    while len(out) < size:
        out += b'%s %06d\n' % (tag.encode(), n)
        n += 1
    return bytes(out[:size])
def put(path, data):
    with open(os.path.join(m, path), 'wb') as f:
        f.write(data)
for d in ('docs', 'docs/deep', 'docs/deep/deeper', 'gone'):
    os.mkdir(os.path.join(m, d))
for i in range(120):
    folder = ('docs', 'docs/deep', 'docs/deep/deeper')[i % 3]
    put('%s/note%03d.txt' % (folder, i), text('note%d' % i, 37 * i + 1))
for size in (1, 700, 4095, 4096, 4097, 65537, 300001):
    put('size%d.bin' % size, text('size%d' % size, size))
# Interleaved appends leave each file in many runs.
with open(os.path.join(m, 'frag-a.bin'), 'wb') as a, open(os.path.join(m, 'frag-b.bin'), 'wb') as b:
    for k in range(40):
        for f, tag in ((a, 'a'), (b, 'b')):
            f.write(text('%s%d' % (tag, k), 5000))
            f.flush()
            os.fsync(f.fileno())
put('gone/inside.txt', text('inside', 9000))
put('removed.txt', text('removed', 12345))
PY
  sync
  rm -rf "$mnt/gone" "$mnt/removed.txt"
  unmount_ntfs
  echo mounted
else
  for size in 1 700 4097 65537; do
    head -c "$size" /dev/zero | tr '\0' 'z' > "$work/data"
    ntfscp -q "$out" "$work/data" "size$size.bin"
  done
  echo ntfscp
fi
