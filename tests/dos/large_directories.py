#!/usr/bin/env python3
"""Runs KOVA.EXE on two large directories under a DOS emulator and compares
it with kova-sim, as run_dos_scenarios.py does for the scenario files: one
of 250 files and one of 3,600, each a preview of every file, on a drive
whose free memory DOS lends in one piece, in none (the passes), and in
pieces (HOLES.COM), where the engine's block must move as it grows: from
4 KiB to 8 KiB at the first directory's 216th file (a copy of 4 KiB), and
from 64 KiB to 128 KiB at the second's 3,450th (a copy of 64 KiB, past
what one copy within a segment can move). Seven stamps dealt out over the
files keep the groups few, since the passes read the directory twice per
group, and the groups large, so that ties of day numbers are broken by
search order throughout.

    large_directories.py [run_dos_scenarios.py's options, without scenarios]

The scenario files are written to a temporary directory and are not kept.
"""

import json
import pathlib
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
CLUSTER = 2048
FREE_CLUSTERS = 1000
STAMPS = ["1991-08-15 09:06:06", "1991-08-15 09:06:08", "1992-02-29 23:59:58", "1992-03-01 00:00:00",
          "1999-12-31 12:00:00", "2000-01-01 00:00:00", "2006-06-06 06:06:06"]
EXTENSIONS = [".DAT", ".TXT", ".B", "", ".LOG"]


def case(files, blocks):
    entries = []
    for i in range(files):
        entries.append({"name": f"F{i:05}{EXTENSIONS[i % len(EXTENSIONS)]}", "size": (i * 7919) % 6000 + 1,
                        "time": STAMPS[(i * 5 + i // 7) % len(STAMPS)]})
    taken = sum(-(-e["size"] // CLUSTER) * CLUSTER for e in entries)
    return {
        "about": f"A preview of every file of a directory of {files} files in seven groups",
        "blocks_when_memory_in_pieces": blocks,
        "scenario": {
            "tail": f"%{taken + FREE_CLUSTERS * CLUSTER}",
            "stdout": "file",
            "drive": {"cwd": "\\BIG", "sectors_per_cluster": CLUSTER // 512, "bytes_per_sector": 512,
                      "total_clusters": files * 3 + FREE_CLUSTERS + 100, "free_clusters": FREE_CLUSTERS},
            "dirs": {"\\": [{"name": "BIG", "attr": 16, "time": "1991-01-01 00:00:00"}], "\\BIG": entries},
        },
    }


def main():
    with tempfile.TemporaryDirectory(prefix="kova-large-") as where:
        paths = []
        for files, blocks in ((250, 2), (3600, 3)):
            path = pathlib.Path(where) / f"preview_of_{files}_files.json"
            path.write_text(json.dumps(case(files, blocks)))
            paths.append(str(path))
        return subprocess.run([sys.executable, str(HERE / "run_dos_scenarios.py"), *sys.argv[1:], *paths]).returncode


if __name__ == "__main__":
    sys.exit(main())
