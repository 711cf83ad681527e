"""FAT hard-disk images for the DOS runs, made with mtools.

A mounted host directory cannot hold hidden or system files, returns its
entries sorted by name, and shows "." and ".." with the host's directory
sizes. A FAT image has none of these limits: its entries stand in the
order they were made, and each entry's attribute byte and packed stamp are
written straight into the directory, exactly as the scenario gives them.

The image is one partition behind a master boot record (the emulators
mount a hard-disk image by its partition table, and take any image of at
most 2880 KiB for a floppy whatever it holds: small drives are padded
with cylinders the partition does not use). Its geometry comes from how it
was made: the cluster count is aimed at the scenario's, clusters beyond the
scenario's free count are marked bad, and what the image really has is read
back from its boot sector and FAT.
"""

import os
import struct
import subprocess

SECTOR = 512
HIDDEN_SECTORS = 63          # the partition starts at sector 63
HEADS, SECTORS_PER_TRACK = 16, 63
ROOT_ENTRIES = 512
MIN_CYLINDERS = 6           # 6 * 16 * 63 sectors: more than 2880 KiB
FAT16_MAX, FAT12_MAX = 65524, 4084
BAD16, BAD12 = 0xFFF7, 0xFF7


class ImageError(Exception):
    pass


def _mtools(args, env):
    r = subprocess.run(args, env=env, capture_output=True)
    if r.returncode != 0:
        raise ImageError(" ".join(args[:1]) + ": " + r.stderr.decode(errors="replace").strip())


class Fat:
    """The layout of an image's file system, and access to its FAT and
    directories."""

    def __init__(self, path):
        self.path = path
        self.base = HIDDEN_SECTORS * SECTOR
        with open(path, "rb") as f:
            f.seek(self.base)
            boot = f.read(SECTOR)
        (self.bps, self.spc, self.reserved, self.fats, self.root_entries, total16, _media,
         self.fat_sectors) = struct.unpack_from("<HBHBHHBH", boot, 11)
        total = total16 or struct.unpack_from("<I", boot, 32)[0]
        self.root_sectors = (self.root_entries * 32 + self.bps - 1) // self.bps
        self.fat_start = self.base + self.reserved * self.bps
        self.root_start = self.fat_start + self.fats * self.fat_sectors * self.bps
        self.data_start = self.root_start + self.root_sectors * self.bps
        data_sectors = total - self.reserved - self.fats * self.fat_sectors - self.root_sectors
        self.clusters = data_sectors // self.spc
        self.fat12 = self.clusters <= FAT12_MAX

    def _read(self, at, n):
        with open(self.path, "rb") as f:
            f.seek(at)
            return f.read(n)

    def _write(self, at, data):
        with open(self.path, "r+b") as f:
            f.seek(at)
            f.write(data)

    def entry(self, fat, n):
        if self.fat12:
            raw = struct.unpack("<H", fat[n * 3 // 2:n * 3 // 2 + 2])[0]
            return raw >> 4 if n & 1 else raw & 0xFFF
        return struct.unpack_from("<H", fat, n * 2)[0]

    def fat(self):
        return bytearray(self._read(self.fat_start, self.fat_sectors * self.bps))

    def free_clusters(self):
        fat = self.fat()
        return sum(1 for n in range(2, self.clusters + 2) if self.entry(fat, n) == 0)

    def mark_bad(self, count):
        """Marks the last `count` free clusters bad, in every FAT copy."""
        fat = self.fat()
        for n in range(self.clusters + 1, 1, -1):
            if count == 0:
                break
            if self.entry(fat, n) != 0:
                continue
            if self.fat12:
                i = n * 3 // 2
                raw = struct.unpack("<H", fat[i:i + 2])[0]
                raw = (raw & 0x000F) | (BAD12 << 4) if n & 1 else (raw & 0xF000) | BAD12
                fat[i:i + 2] = struct.pack("<H", raw)
            else:
                struct.pack_into("<H", fat, n * 2, BAD16)
            count -= 1
        for k in range(self.fats):
            self._write(self.fat_start + k * self.fat_sectors * self.bps, bytes(fat))

    def _chain(self, first):
        fat = self.fat()
        n, seen = first, []
        while 2 <= n < 0xFF8 if self.fat12 else 2 <= n < 0xFFF8:
            seen.append(n)
            n = self.entry(fat, n)
        return seen

    def _dir_offsets(self, path):
        """Byte offsets of the 32-byte slots of a directory ("\\", "\\A\\B")."""
        slots = [self.root_start + 32 * i for i in range(self.root_entries)]
        for part in [p for p in path.split("\\") if p]:
            found = None
            for e in self._entries(slots):
                if e["attr"] & 0x10 and e["name"] == part:
                    found = e
            if found is None:
                raise ImageError(f"no directory {path} in the image")
            slots = []
            cluster_bytes = self.spc * self.bps
            for c in self._chain(found["cluster"]):
                at = self.data_start + (c - 2) * cluster_bytes
                slots += [at + 32 * i for i in range(cluster_bytes // 32)]
        return slots

    def _entries(self, slots):
        out = []
        for at in slots:
            raw = self._read(at, 32)
            if raw[0] == 0:
                break
            if raw[0] == 0xE5 or raw[11] == 0x0F:
                continue
            base, ext = raw[:8].rstrip(b" "), raw[8:11].rstrip(b" ")
            name = (base + (b"." + ext if ext else b"")).decode("latin-1")
            if name in (".", ".."):
                continue
            time, date, cluster, size = struct.unpack_from("<HHHI", raw, 22)[0], \
                struct.unpack_from("<H", raw, 24)[0], struct.unpack_from("<H", raw, 26)[0], \
                struct.unpack_from("<I", raw, 28)[0]
            out.append({"name": name, "attr": raw[11], "time": time, "date": date,
                        "cluster": cluster, "size": size, "at": at})
        return out

    def list_dir(self, path):
        return self._entries(self._dir_offsets(path))

    def set_entries(self, path, entries):
        """Writes the attribute byte, write stamp, and creation and
        last-access stamps of each (name, attr, packed_time,
        packed_creation) of a directory, listed once however long it is."""
        at = {e["name"]: e["at"] for e in self.list_dir(path)}
        for name, attr, packed_time, packed_creation in entries:
            if name not in at:
                raise ImageError(f"{name} not found in {path} of the image")
            time, date = packed_time & 0xFFFF, packed_time >> 16
            ctime, cdate = packed_creation & 0xFFFF, packed_creation >> 16
            self._write(at[name] + 11, bytes([attr]))
            self._write(at[name] + 13, struct.pack("<BHHH", 0, ctime, cdate, cdate))
            self._write(at[name] + 22, struct.pack("<HH", time, date))


def _partition_table(total_sectors):
    entry = struct.pack("<B3sB3sII", 0x80, b"\x01\x01\x00", 0x06, b"\xFE\xFF\xFF",
                        HIDDEN_SECTORS, total_sectors)
    return b"\x00" * 446 + entry + b"\x00" * 48 + b"\x55\xAA"


def _format(path, sectors, spc, env):
    cylinders = max(-(-(HIDDEN_SECTORS + sectors) // (HEADS * SECTORS_PER_TRACK)), MIN_CYLINDERS)
    with open(path, "wb") as f:
        f.truncate(cylinders * HEADS * SECTORS_PER_TRACK * SECTOR)
        f.write(_partition_table(sectors))
    _mtools(["mformat", "-i", f"{path}@@{HIDDEN_SECTORS * SECTOR}", "-T", str(sectors),
             "-h", str(HEADS), "-s", str(SECTORS_PER_TRACK), "-H", str(HIDDEN_SECTORS),
             "-c", str(spc), "-r", str(ROOT_ENTRIES * 32 // SECTOR), "-M", str(SECTOR), "::"], env)
    return cylinders


def make_image(path, scenario, staging, packed_stamp, creation_stamp=None):
    """Builds the image for the scenario's drive and returns the imgmount
    geometry argument and the drive as the image really is (bytes per
    sector, sectors per cluster, total and free clusters). Each entry's
    creation stamp is creation_stamp(its time) where given, else its write
    stamp (for a FAT driver that reports the creation stamp)."""
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="1", TZ="UTC")
    d = scenario["drive"]
    spc = 1
    while spc * 2 <= min(d["sectors_per_cluster"], 64):
        spc *= 2
    cluster = spc * SECTOR
    needed = sum(-(-e["size"] // cluster) + (1 if e["attr"] & 0x10 else 0)
                 for entries in scenario["dirs"].values() for e in entries) + 8
    want = min(max(d["total_clusters"], needed, 16), FAT16_MAX)
    if want * spc * SECTOR > (1 << 31):
        want = (1 << 31) // (spc * SECTOR)
    sectors = 0
    for _ in range(6):  # aim the cluster count at the scenario's
        if sectors == 0:
            fat_sectors = -(-(want + 2) * 2 // SECTOR)
            sectors = 1 + 2 * fat_sectors + ROOT_ENTRIES * 32 // SECTOR + want * spc
        cylinders = _format(path, sectors, spc, env)
        fat = Fat(path)
        if fat.clusters == want or fat.spc != spc:
            break
        sectors += (want - fat.clusters) * spc
    image = f"{path}@@{HIDDEN_SECTORS * SECTOR}"
    # Directories and files in the scenario's order, parents first.
    for dpath in sorted(scenario["dirs"], key=lambda p: p.count("\\") if p != "\\" else 0):
        target = "::" + dpath.replace("\\", "/")
        pending = []

        def flush():
            if pending:
                _mtools(["mcopy", "-i", image, "-D", "o", *pending, target + ("" if target.endswith("/") else "/")], env)
                pending.clear()

        for e in scenario["dirs"][dpath]:
            if e["attr"] & 0x10:
                flush()
                child = target.rstrip("/") + "/" + e["name"]
                _mtools(["mmd", "-i", image, "-D", "o", child], env)
            else:
                src = os.path.join(staging, e["name"])
                with open(src, "wb") as f:
                    f.truncate(e["size"])
                pending.append(src)
        flush()
        Fat(path).set_entries(dpath, [
            (e["name"], e["attr"], packed_stamp(e["time"]),
             packed_stamp(creation_stamp(e["time"]) if creation_stamp else e["time"]))
            for e in scenario["dirs"][dpath]])
    fat = Fat(path)
    free = fat.free_clusters()
    if free > d["free_clusters"]:
        fat.mark_bad(free - d["free_clusters"])
        free = fat.free_clusters()
    geometry = f"{SECTOR},{SECTORS_PER_TRACK},{HEADS},{cylinders}"
    return geometry, {"bytes_per_sector": fat.bps, "sectors_per_cluster": fat.spc,
                      "total_clusters": fat.clusters, "free_clusters": free}


def read_dirs(path, paths):
    """Every entry of the given directories: name, size, packed stamp, attr."""
    fat = Fat(path)
    out = {}
    for p in paths:
        try:
            out[p] = fat.list_dir(p)
        except ImageError:
            out[p] = []
    return out
