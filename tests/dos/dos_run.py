"""The DOS side of a run: the drive a run uses (a host directory, or a FAT
image), the key file and batch lines that drive KOVA.EXE and KTSR.COM,
the dump KTSR.COM leaves, and the comparison of what the run left with
what kova-sim expects.
"""

import json
import os
import pathlib
import shutil
import struct
import time

import fat_image
from dos_scenario import (TOOL_DRIVE, Skip, dos_tail, files_view, key_word, packed_stamp,
                          started_name, stamp_text, to_epoch)


BATCH_SIZE = 12  # scenario runs per emulator start
DONE_FILE = "DONE.TXT"  # on the tool drive, written when the batch is through

# Code page 437 as kova-sim shows it: 00h and 20h as blanks, the other
# control codes as their glyphs.
CONTROL_GLYPHS = (
    " \u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A\u266B\u263C"
    "\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC")


def glyph(byte):
    if byte < 0x20:
        return CONTROL_GLYPHS[byte]
    if byte == 0x7F:
        return "\u2302"
    return bytes([byte]).decode("cp437")


class Run:
    def __init__(self, index, source, scenario, lends=True, pieces_blocks=0):
        self.index = index
        self.source = source
        self.scenario = scenario
        # Whether DOS has memory to lend the run's engine: without (KTSR M
        # takes it all first), KOVA.EXE makes its passes over the directory.
        self.lends = lends
        # Where not 0, the run starts with DOS's free memory in pieces
        # (HOLES.COM), so that the engine's block moves as it grows: DOS must
        # grant it at least this many blocks.
        self.pieces_blocks = pieces_blocks
        self.notes = []
        self.expected = None
        self.dir = None
        self.drive = None  # the scenario as the emulator's drive holds it
        self.image = None  # a FAT image in place of a mounted directory
        self.geometry = None
        self.attr_mask = 0x01  # the attribute bits of the files left that are compared
        self.emulator_failure = None  # why the emulator start of this run went wrong

    @property
    def tag(self):
        return f"S{self.index:03}"


def host_path(root, dos_path):
    parts = [x for x in dos_path.split("\\") if x]
    return root.joinpath(*parts) if parts else root


def build_drive(root, s):
    root.mkdir(parents=True)
    stamps = []
    for path in sorted(s["dirs"], key=len):
        host_path(root, path).mkdir(parents=True, exist_ok=True)
    for path, entries in s["dirs"].items():
        for e in entries:
            target = host_path(root, path) / e["name"]
            if e["attr"] & 0x10:
                target.mkdir(exist_ok=True)
            else:
                with open(target, "wb") as f:
                    f.truncate(e["size"])
                os.chmod(target, 0o444 if e["attr"] & 0x01 else 0o666)
            stamps.append((target, to_epoch(e["time"])))
    for dirpath, _, _ in os.walk(root):
        os.chmod(dirpath, 0o777)
    # Directories last, deepest first: making their entries changed them.
    for target, t in sorted(stamps, key=lambda x: -len(str(x[0]))):
        os.utime(target, (t, t))


def read_drive(root, s):
    view = {}
    for path in s["dirs"]:
        where = host_path(root, path)
        items = set()
        if where.is_dir():
            for child in where.iterdir():
                if child.is_dir():
                    items.add((child.name, "<DIR>"))
                    continue
                st = child.stat()
                t = st.st_mtime_ns // 1_000_000_000
                g = time.gmtime(t - t % 2)
                stamp = f"{g.tm_year:04}-{g.tm_mon:02}-{g.tm_mday:02} {g.tm_hour:02}:{g.tm_min:02}:{g.tm_sec:02}"
                ro = 0 if st.st_mode & 0o200 else 1
                items.add((child.name, st.st_size, stamp, ro))
        view[path] = items
    return view


def read_image(r):
    view = {}
    for path, entries in fat_image.read_dirs(r.image, list(r.drive["dirs"])).items():
        items = set()
        for e in entries:
            if e["attr"] & 0x10:
                items.add((e["name"], "<DIR>"))
            else:
                items.add((e["name"], e["size"], stamp_text((e["date"] << 16) | e["time"]),
                           e["attr"] & r.attr_mask))
        view[path] = items
    return view


def keys_file(s):
    flags = (1 if s["stdout"] == "console" else 0) | (2 if "Break" in s["typeahead"] else 0)
    flags |= 4 if s.get("graphics") else 0
    typeahead = [key_word(k) for k in s["typeahead"] if k != "Break"]
    keys = [key_word(k) for k in s["keys"]]
    col, row = s["screen"]["cursor"]
    data = struct.pack("<BBBBHH", flags, s["screen"]["rows"], col, row, len(typeahead), len(keys))
    return data + struct.pack(f"<{len(typeahead)}H", *typeahead) + struct.pack(f"<{len(keys)}H", *keys)


def redirection(s, out):
    kind = s["stdout"]
    if kind in ("file", "pipe"):
        return f" >{out}"
    if kind in ("nul", "printer"):
        return " >NUL"
    return ""


def batch_lines(runs, place, dos_version):
    """The batch file of one emulator start; place(path) is the name under
    which the emulator reaches a host path given to mount or imgmount, and
    dos_version ("5 0") the version its DOS reports unless a run sets
    another."""
    lines = ["@echo off", f"{TOOL_DRIVE}:\\KTSR.COM I"]
    if not all(r.lends for r in runs):
        lines.append(f"{TOOL_DRIVE}:\\KTSR.COM M")
    if any(r.pieces_blocks for r in runs):
        lines.append(f"{TOOL_DRIVE}:\\HOLES.COM")
    for r in runs:
        s = r.scenario
        d = s["drive"]
        letter = d["letter"]
        y = f"{TOOL_DRIVE}:\\{r.tag}"
        size = f"{d['bytes_per_sector']},{d['sectors_per_cluster']},{d['total_clusters']},{d['free_clusters']}"
        tail = dos_tail(s["tail"]).replace("%", "%%")
        prog = started_name(s)
        old_dos = s["program"] == ""
        if r.image:
            mount = f"imgmount {letter} {place(r.image)} -size {r.geometry} -t hdd -fs fat"
        else:
            mount = f"mount {letter} {place(r.dir)} -size {size}"
        lines += [
            f"{TOOL_DRIVE}:",
            mount,
            f"{TOOL_DRIVE}:\\KTSR.COM A {y}\\KEYS.BIN",
            f"{letter}:",
            f"cd {d['cwd']}",
            *(["ver set 2 11"] if old_dos else []),
            f"{y}\\{prog}{tail}{redirection(s, y + chr(92) + 'OUT.TXT')}",
        ]
        lines += [f"if errorlevel {n} echo {n} >>{y}\\EL.TXT" for n in (*range(1, 13), 255)]
        lines += [f"ver set {dos_version}"] if old_dos else []
        lines += [f"{TOOL_DRIVE}:\\KTSR.COM D {y}\\DUMP.BIN", f"{TOOL_DRIVE}:", f"mount -u {letter}"]
    return lines + [f"echo done >{TOOL_DRIVE}:\\{DONE_FILE}"]


def make_run_image(r, held, staging, reason, creation_stamp=None):
    """Makes the FAT image of a run from the scenario as an image holds it,
    which then takes the geometry the image really has (noted where it
    differs). creation_stamp(text), when given, gives the creation stamp
    of each entry; otherwise it is the write stamp."""
    staging.mkdir(parents=True)
    image = staging / "DRIVE.IMG"
    try:
        r.geometry, real = fat_image.make_image(str(image), held, str(staging), packed_stamp,
                                                creation_stamp)
    except fat_image.ImageError as why:
        raise Skip(reason + f"; no FAT image could be made ({why})")
    wanted = {k: held["drive"][k] for k in real}
    held["drive"].update(real)
    if real != wanted:
        r.notes.append("geometry from the FAT image: " +
                       ", ".join(f"{k} {real[k]}" for k in real if real[k] != wanted[k]) +
                       " (the scenario: " + ", ".join(f"{wanted[k]}" for k in real if real[k] != wanted[k]) + ")")
    r.image = image


def lay_out_batch(runs, work, kova_exe, ktsr):
    """The host side of one emulator start: the tool directory y (KTSR.COM,
    and per run KOVA.EXE under the scenario's program name and its key
    file) and each run's drive (a directory, or its image moved in)."""
    work.mkdir(parents=True)
    (work / "y").mkdir()
    shutil.copy(ktsr, work / "y" / "KTSR.COM")
    if any(r.pieces_blocks for r in runs):
        shutil.copy(pathlib.Path(ktsr).with_name("HOLES.COM"), work / "y" / "HOLES.COM")
    for r in runs:
        r.dir = work / f"d{r.index}"
        if r.image:
            r.dir.mkdir()
            moved = r.dir / "DRIVE.IMG"
            shutil.move(r.image, moved)
            r.image = moved
            os.chmod(r.dir, 0o777)
            os.chmod(moved, 0o666)
        else:
            build_drive(r.dir, r.drive)
        tools = work / "y" / r.tag
        tools.mkdir()
        shutil.copy(kova_exe, tools / started_name(r.scenario))
        (tools / "KEYS.BIN").write_bytes(keys_file(r.scenario))


def emulator_conf(dos_settings, tool_dir, end=("exit",), cpu_settings=()):
    """The configuration both emulators take: an S3 card (the 28- and
    50-row text modes and mode 13h), 4 MiB, no sound or serial ports, no
    XMS, EMS or UMBs; the runs go in a batch file, since DOSBox keeps
    [autoexec] in a 4 KiB buffer; end is what follows it."""
    return "\n".join([
        "[sdl]", "usescancodes=false",
        "[dosbox]", "machine=svga_s3", "memsize=4",
        "[cpu]", "core=normal", "cycles=max", *cpu_settings,
        "[mixer]", "nosound=true",
        "[speaker]", "pcspeaker=false", "tandy=off",
        "[serial]", "serial1=disabled", "serial2=disabled",
        "[dos]", "xms=false", "ems=false", "umb=false", *dos_settings,
        "[autoexec]", "@echo off", f"mount {TOOL_DRIVE} {tool_dir}",
        f"{TOOL_DRIVE}:", f"call {TOOL_DRIVE}:\\RUNS.BAT", *end, ""])


def read_dump(path):
    data = path.read_bytes()
    if data[:2] != b"KD":
        raise ValueError("not a dump")
    code, kind, waiting, started, fired, overflow, col, row, rows, used = struct.unpack("<10B", data[2:12])
    loglen, kept_1b, lent = struct.unpack("<HBB", data[12:16])
    log = data[16:16 + loglen]
    cells = data[16 + loglen:16 + loglen + rows * 160]
    screen = []
    for r in range(rows):
        text = "".join(glyph(cells[r * 160 + 2 * c]) for c in range(80))
        screen.append(text.rstrip(" "))
    return {"code": code, "kind": kind, "waiting": bool(waiting), "started": bool(started),
            "overflow": bool(overflow), "kept_1b": bool(kept_1b), "lent": lent, "cursor": [col + 1, row + 1],
            "screen": screen, "log": log}


def code_points(raw):
    return raw.decode("latin-1")


def compare(r):
    """The differences between the DOS run and the expected result."""
    s = r.scenario
    y = r.dir.parent / "y" / r.tag
    try:
        dump = read_dump(y / "DUMP.BIN")
    except (OSError, ValueError):
        return ["no result from the emulator: " + (r.emulator_failure or "the run did not end in time?")]
    exp = r.expected
    diffs = []
    if not dump["started"]:
        return ["KOVA.EXE did not start"]
    exit_code = None if dump["waiting"] else dump["code"]
    if exit_code != exp["exit"]:
        diffs.append(f"exit code {exit_code}, expected {exp['exit']}")
    if exit_code is not None:
        levels = (y / "EL.TXT").read_text().split() if (y / "EL.TXT").exists() else []
        level = int(levels[-1]) if levels else 0
        want = max([n for n in (0, *range(1, 13), 255) if n <= exit_code])
        if level != want:
            diffs.append(f"ERRORLEVEL tests gave {level}, the return code {exit_code}")
    if dump["kept_1b"]:
        diffs.append("the INT 1Bh vector was not given back at the end of the run")
    # The engine that ran: one that lists a file has read the directory
    # into memory from DOS, where DOS had it to lend.
    lists_a_file = any(line.startswith(" - ") for line in exp["stdout"].split("\r\n"))
    if not r.lends and dump["lent"]:
        diffs.append(f"DOS lent the run {dump['lent']} block(s) of memory, though it had none to lend")
    if r.lends and lists_a_file and not dump["lent"]:
        diffs.append("the run listed files without memory from DOS: its engine made passes")
    if r.pieces_blocks and dump["lent"] < r.pieces_blocks:
        diffs.append(f"DOS granted the run {dump['lent']} block(s) of memory, not the {r.pieces_blocks} or more "
                     "of a block that moves as it grows")
    written = code_points(dump["log"])
    if dump["overflow"]:
        out = y / "OUT.TXT"
        if s["stdout"] in ("file", "pipe") and out.exists():
            written = code_points(out.read_bytes())  # the file has it all
        else:
            diffs.append("standard output overflowed the helper's log (48 KiB)")
    if written != exp["stdout"]:
        diffs.append("standard output differs:\n    DOS: " + json.dumps(written, ensure_ascii=False) +
                     "\n    sim: " + json.dumps(exp["stdout"], ensure_ascii=False))
    if s["stdout"] in ("file", "pipe"):
        out = y / "OUT.TXT"
        redirected = code_points(out.read_bytes()) if out.exists() else None
        if redirected != exp["stdout"]:
            diffs.append("the redirection file differs from what kova-sim wrote")
    if dump["screen"] != exp["screen"]:
        rows = [f"    row {i + 1}: DOS {json.dumps(a, ensure_ascii=False)} sim {json.dumps(b, ensure_ascii=False)}"
                for i, (a, b) in enumerate(zip(dump["screen"], exp["screen"])) if a != b]
        diffs.append("screen differs:\n" + "\n".join(rows[:8]))
    if dump["cursor"] != exp["cursor"]:
        diffs.append(f"cursor {dump['cursor']}, expected {exp['cursor']}")
    left = read_image(r) if r.image else read_drive(r.dir, r.drive)
    want_files = files_view(exp["dirs"], attr_mask=r.attr_mask)
    for path in s["dirs"]:
        got, want = left.get(path, set()), want_files.get(path, set())
        if got != want:
            diffs.append(f"files left in {path} differ: only on DOS {sorted(got - want, key=str)}, "
                         f"only in kova-sim {sorted(want - got, key=str)}")
    if r.image:
        free = fat_image.Fat(str(r.image)).free_clusters()
        if free != exp["free_clusters"]:
            diffs.append(f"{free} free clusters left on the image, kova-sim {exp['free_clusters']}")
    return diffs
