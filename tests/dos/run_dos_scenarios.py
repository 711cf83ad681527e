#!/usr/bin/env python3
"""Runs KOVA.EXE under DOSBox on kova-sim scenarios and compares the two.

For each scenario file (a bare scenario, or a case file whose "scenario"
part is used) the harness builds a DOS drive that matches it: a host
directory mounted with the scenario's geometry (mount -size), holding its
files with their names, sizes, stamps and read-only bits. It runs
KOVA.EXE with the scenario's command tail, many scenarios per emulator
start, and compares what DOS produced with what kova-sim prints for the
same scenario: every byte written to standard output, the exit code, the
files left, and the text screen and cursor after the run.

KTSR.COM, a resident helper of ours, plays the user: it puts the scenario's
keys into the keyboard BIOS one at a time by the key-arrival rule of the
scenario format, records what the program writes to handle 1 (so console
runs are compared byte for byte too), and dumps the return code, the text
screen and the cursor after the run.

DOSBox is not DOS in a few ways; where that changes a scenario's outcome
the harness says so and expects the sound result, which it gets from
kova-sim run on the scenario as DOSBox presents it:
  * its DOS accepts set-attribute requests and changes nothing, and a
    mounted directory shows every file with the archive bit set, so the
    preview modes end with code 10 at their first file (the read-back of
    the cleared marks at the start of the engine); the harness checks that
    this is exactly what the run did;
  * a mounted directory returns its entries sorted by name, cannot hold
    hidden, system or volume-label entries (they are left out where that
    does not change the outcome), shows "." and ".." everywhere with the
    host's directory sizes, and takes only stamps of the calendar; where
    one of these decides the outcome the drive is a FAT image made with
    mtools instead (fat_image.py), whose geometry comes from how it was
    made and whose directory entries are written exactly as given;
  * DOSBox's FAT driver checks no read-only bit and reports a name without
    an extension with a closing dot: a scenario that needs an image and
    meets one of these is skipped;
  * as root DOSBox opens host files without write permission for writing,
    so when run as root the harness starts DOSBox as the user nobody.
Scenarios the emulator cannot set up at all (an invalid drive, a failing
current directory, injected failures, an empty program path, lower-case
names, stamps outside the calendar, ...) are skipped and counted.

Exit status: 0 when every run scenario matched, 1 otherwise, 77 when DOSBox
is not installed (CTest counts that as skipped), 2 for bad arguments.
"""

import argparse
import calendar
import concurrent.futures
import copy
import json
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source tree clean
import fat_image  # noqa: E402

SKIPPED_EXIT = 77
TOOL_DRIVE = "Y"
BATCH_SIZE = 12
BATCH_TIMEOUT = 150  # seconds for one emulator start

EXTENDED_KEYS = {
    **{f"F{i}": 58 + i for i in range(1, 11)},
    "Home": 71, "Up": 72, "PgUp": 73, "Left": 75, "Right": 77,
    "End": 79, "Down": 80, "PgDn": 81, "Ins": 82, "Del": 83,
}
NAMED_KEYS = {"Enter": 13, "Esc": 27, "Tab": 9, "Backspace": 8}
BREAK_WORD = 0xFFFF
MAX_KEYS = 1024  # MAXKEYS in ktsr.S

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


# ---- scenarios ------------------------------------------------------------

class Skip(Exception):
    """The emulator cannot set this scenario up."""


def with_defaults(s):
    s = copy.deepcopy(s)
    d = s.setdefault("drive", {})
    d.setdefault("letter", "C")
    d.setdefault("cwd", "\\")
    d.setdefault("sectors_per_cluster", 4)
    d.setdefault("bytes_per_sector", 512)
    d.setdefault("total_clusters", 10000)
    d.setdefault("free_clusters", 5000)
    d.setdefault("invalid", False)
    d.setdefault("cwd_fails", False)
    s.setdefault("tail", "")
    if "program" not in s:
        cwd = d["cwd"] if d["cwd"] != "\\" else ""
        s["program"] = d["letter"] + ":" + cwd + "\\KOVA.EXE"
    s.setdefault("dirs", {d["cwd"]: []})
    s.setdefault("stdout", "console")
    scr = s.setdefault("screen", {})
    scr.setdefault("rows", 25)
    scr.setdefault("cursor", [1, 1])
    s.setdefault("typeahead", [])
    s.setdefault("keys", [])
    for entries in s["dirs"].values():
        for e in entries:
            e.setdefault("size", 0)
            e.setdefault("time", "1990-01-01 00:00:00")
            e.setdefault("attr", 32)
    return s


GREY_KEYS = {"Home", "Up", "PgUp", "Left", "Right", "End", "Down", "PgDn", "Ins", "Del"}
GREY_PREFIX = 0xE0


def key_word(k):
    """A key as the word the keyboard BIOS buffer holds (scan * 256 + code).
    The named cursor and editing keys come as the grey keys of an enhanced
    keyboard give them, with E0h in place of 0; {"scan": N} comes with 0."""
    if k == "Break":
        return BREAK_WORD
    if isinstance(k, dict):
        return k["code"] if "code" in k else k["scan"] << 8
    if k in NAMED_KEYS:
        return NAMED_KEYS[k]
    if k in GREY_KEYS:
        return EXTENDED_KEYS[k] << 8 | GREY_PREFIX
    if k in EXTENDED_KEYS:
        return EXTENDED_KEYS[k] << 8
    return ord(k)


def stamp_parts(text):
    date, clock = text.split(" ")
    y, mo, d = (int(x) for x in date.split("-"))
    h, mi, se = (int(x) for x in clock.split(":"))
    return y, mo, d, h, mi, se


def in_calendar(text):
    y, mo, d, h, mi, se = stamp_parts(text)
    if not (1 <= mo <= 12 and h < 24 and mi < 60 and se < 60):
        return False
    return 1 <= d <= calendar.monthrange(y, mo)[1]


def program_name(path):
    cut = max(path.rfind("\\"), path.rfind(":"))
    return path[cut + 1:]


def check_can_set_up(s):
    """Raises Skip with the reason when DOSBox cannot present the scenario."""
    d = s["drive"]
    if d["invalid"]:
        raise Skip("an invalid drive")
    if d["cwd_fails"]:
        raise Skip("a failing current-directory request")
    if d["letter"] in (TOOL_DRIVE, "Z"):
        raise Skip(f"drive {d['letter']}: belongs to the harness or to DOSBox")
    if s["program"] == "":
        raise Skip("an empty program path (DOS before 3.0)")
    name = program_name(s["program"])
    if name != name.upper():
        raise Skip("a lower-case program name (DOS upper-cases what it starts)")
    if not name.endswith((".EXE", ".COM")) or name.count(".") != 1 or not name.isascii():
        raise Skip("a program name the DOS shell cannot start")
    for path, entries in s["dirs"].items():
        if path != path.upper() or not path.isascii():
            raise Skip("a lower-case or non-ASCII directory name")
        for e in entries:
            if "fail" in e:
                raise Skip("injected request failures")
            if e["name"] != e["name"].upper() or not e["name"].isascii():
                raise Skip("lower-case or non-ASCII file names")
    if s["stdout"] not in ("console", "file", "pipe", "nul", "printer"):
        raise Skip("an unknown standard output")
    if s["screen"]["rows"] not in (25, 28, 50):
        raise Skip(f"a screen of {s['screen']['rows']} rows (the VGA text modes give 25, 28 and 50)")
    if len(s["typeahead"]) > 15:
        raise Skip("more typeahead than the keyboard buffer holds")
    if len(s["keys"]) > MAX_KEYS:
        raise Skip(f"more than {MAX_KEYS} keys (the helper holds no more)")
    tail = s["tail"]
    if any(c in tail for c in "<>|"):
        raise Skip("a command tail that the DOS shell would take as redirection")
    if any(ord(c) > 255 for c in tail):
        raise Skip("a command tail outside the byte range")
    if len(dos_tail(tail)) > 126:
        raise Skip("a command tail too long once a blank starts it")


def dos_tail(tail):
    """The tail as the batch line gives it: control codes (separators like
    the blank) become blanks, and a blank starts it."""
    t = "".join(" " if ord(c) <= 0x20 else c for c in tail)
    return t if t.startswith(" ") else " " + t


def presented(s):
    """The scenario as a mounted directory can hold it, and the entries
    that it had to leave out: hidden, system and volume-label entries go,
    directories become plain ones of size 0 and appear in their parents.
    (The sorting and the attributes DOSBox shows come after, in
    sorted_like_dosbox and as_dosbox_attributes.)"""
    p = copy.deepcopy(s)
    dropped = []
    for path, entries in p["dirs"].items():
        kept = []
        for e in entries:
            if e["attr"] & 0x10:
                e["attr"] = 0x10
                e["size"] = 0
                kept.append(e)
            elif e["attr"] & 0x0E:
                dropped.append(path_join(path, e["name"]))
            else:
                kept.append(e)
        p["dirs"][path] = kept
    for path in list(p["dirs"]):
        if path == "\\":
            continue
        parent, _, leaf = path.rpartition("\\")
        parent = parent or "\\"
        siblings = p["dirs"].setdefault(parent, [])
        if not any(e["name"] == leaf for e in siblings):
            siblings.append({"name": leaf, "attr": 16, "size": 0, "time": "1990-01-01 00:00:00"})
    return p, dropped


def sorted_like_dosbox(s):
    """DOSBox returns a mounted directory's entries sorted by name."""
    p = copy.deepcopy(s)
    for entries in p["dirs"].values():
        entries.sort(key=lambda e: e["name"].encode("latin-1"))
    return p


def as_dosbox_attributes(s):
    """A mounted directory shows every file with the archive bit (and the
    read-only bit through the host's permissions), and its set-attribute
    requests change nothing."""
    p = copy.deepcopy(s)
    for entries in p["dirs"].values():
        for e in entries:
            if not e["attr"] & 0x10:
                e["attr"] = 0x20 | (e["attr"] & 0x01)
            e["attr_ignored"] = True
    return p


def path_join(directory, name):
    return ("" if directory == "\\" else directory) + "\\" + name


# ---- kova-sim ---------------------------------------------------------------

def run_sim(kova_sim, scenario):
    plain = {k: v for k, v in scenario.items() if k != "graphics"}
    r = subprocess.run([kova_sim, "-"], input=json.dumps(plain).encode(), capture_output=True)
    if r.returncode != 0:
        raise RuntimeError("kova-sim refused the scenario: " + r.stderr.decode(errors="replace").strip())
    return json.loads(r.stdout)


def files_view(result_dirs, leave_out=(), with_read_only=True):
    """The files left, by directory, as comparable sets: name, size, stamp,
    read-only bit (where the drive keeps it apart); directories by name."""
    view = {}
    for path, entries in result_dirs.items():
        items = set()
        for e in entries:
            if path_join(path, e["name"]) in leave_out:
                continue
            if e["attr"] & 0x10:
                items.add((e["name"], "<DIR>"))
            else:
                items.add((e["name"], e["size"], e["time"], e["attr"] & 0x01 if with_read_only else 0))
        view[path] = items
    return view


def outcome(result, leave_out=(), with_ro=True):
    return (result["exit"], result["stdout"], tuple(result["screen"]), tuple(result["cursor"]),
            files_view(result["dirs"], leave_out, with_ro))


# ---- the DOS side -------------------------------------------------------------

def packed_stamp(text):
    y, mo, d, h, mi, se = stamp_parts(text)
    return ((y - 1980) << 25) | (mo << 21) | (d << 16) | (h << 11) | (mi << 5) | (se // 2)


def stamp_text(packed):
    date, clock = packed >> 16, packed & 0xFFFF
    return (f"{(date >> 9) + 1980:04}-{(date >> 5) & 15:02}-{date & 31:02} "
            f"{clock >> 11:02}:{(clock >> 5) & 63:02}:{(clock & 31) * 2:02}")


def read_image(r):
    view = {}
    for path, entries in fat_image.read_dirs(r.image, list(r.drive["dirs"])).items():
        items = set()
        for e in entries:
            if e["attr"] & 0x10:
                items.add((e["name"], "<DIR>"))
            else:
                items.add((e["name"], e["size"], stamp_text((e["date"] << 16) | e["time"]), 0))
        view[path] = items
    return view


def to_epoch(text):
    y, mo, d, h, mi, se = stamp_parts(text)
    return calendar.timegm((y, mo, d, h, mi, se, 0, 0, 0))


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


class Run:
    def __init__(self, index, source, scenario):
        self.index = index
        self.source = source
        self.scenario = scenario
        self.notes = []
        self.expected = None
        self.leave_out = ()
        self.dir = None
        self.drive = None  # the scenario as the emulator's drive holds it
        self.image = None  # a FAT image in place of a mounted directory
        self.geometry = None

    @property
    def tag(self):
        return f"S{self.index:03}"


def batch_lines(runs, work):
    lines = ["@echo off", f"{TOOL_DRIVE}:\\KTSR.COM I"]
    for r in runs:
        s = r.scenario
        d = s["drive"]
        letter = d["letter"]
        y = f"{TOOL_DRIVE}:\\{r.tag}"
        size = f"{d['bytes_per_sector']},{d['sectors_per_cluster']},{d['total_clusters']},{d['free_clusters']}"
        tail = dos_tail(s["tail"]).replace("%", "%%")
        prog = program_name(s["program"])
        if r.image:
            mount = f"imgmount {letter} {r.image} -size {r.geometry} -t hdd -fs fat"
        else:
            mount = f"mount {letter} {r.dir} -size {size}"
        lines += [
            f"{TOOL_DRIVE}:",
            mount,
            f"{TOOL_DRIVE}:\\KTSR.COM A {y}\\KEYS.BIN",
            f"{letter}:",
            f"cd {d['cwd']}",
            f"{y}\\{prog}{tail}{redirection(s, y + chr(92) + 'OUT.TXT')}",
        ]
        lines += [f"if errorlevel {n} echo {n} >>{y}\\EL.TXT" for n in (*range(1, 13), 255)]
        lines += [f"{TOOL_DRIVE}:\\KTSR.COM D {y}\\DUMP.BIN", f"{TOOL_DRIVE}:", f"mount -u {letter}"]
    return lines


def dosbox_command(conf):
    cmd = ["dosbox", "-conf", str(conf), "-noconsole", "-exit"]
    if os.geteuid() == 0:
        # As root DOSBox would open read-only host files for writing.
        cmd = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + cmd
    return cmd


def run_batch(runs, work, kova_exe, ktsr):
    work.mkdir(parents=True)
    (work / "y").mkdir()
    (work / "home").mkdir()
    shutil.copy(ktsr, work / "y" / "KTSR.COM")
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
        shutil.copy(kova_exe, tools / program_name(r.scenario["program"]))
        (tools / "KEYS.BIN").write_bytes(keys_file(r.scenario))
    conf = work / "dosbox.conf"
    conf.write_text("\n".join([
        "[sdl]", "usescancodes=false",
        "[dosbox]", "machine=svga_s3", "memsize=4",
        "[cpu]", "core=normal", "cycles=max",
        "[mixer]", "nosound=true",
        "[speaker]", "pcspeaker=false", "tandy=off",
        "[serial]", "serial1=disabled", "serial2=disabled",
        "[dos]", "xms=false", "ems=false", "umb=false",
        # DOSBox keeps [autoexec] in a 4 KiB buffer: the runs go in a batch file.
        "[autoexec]", "@echo off", f"mount {TOOL_DRIVE} {work / 'y'}",
        f"{TOOL_DRIVE}:", f"call {TOOL_DRIVE}:\\RUNS.BAT", "exit", ""]), encoding="latin-1")
    (work / "y" / "RUNS.BAT").write_bytes("\r\n".join(batch_lines(runs, work) + [""]).encode("latin-1"))
    # DOSBox may run as another user: the tools, outputs and home are open
    # to it; the drives already carry their own permissions.
    for place in (work, work / "y", work / "home", conf):
        os.chmod(place, 0o777 if place.is_dir() else 0o666)
    for dirpath, _, filenames in os.walk(work / "y"):
        os.chmod(dirpath, 0o777)
        for f in filenames:
            os.chmod(os.path.join(dirpath, f), 0o666)
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", TZ="UTC",
               HOME=str(work / "home"))
    try:
        subprocess.run(dosbox_command(conf), env=env, cwd=work, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=BATCH_TIMEOUT)
    except subprocess.TimeoutExpired:
        pass  # the runs without a dump fail below


def read_dump(path):
    data = path.read_bytes()
    if data[:2] != b"KD":
        raise ValueError("not a dump")
    code, kind, waiting, started, fired, overflow, col, row, rows, used = struct.unpack("<10B", data[2:12])
    loglen, kept_1b = struct.unpack("<HB", data[12:15])
    log = data[16:16 + loglen]
    cells = data[16 + loglen:16 + loglen + rows * 160]
    screen = []
    for r in range(rows):
        text = "".join(glyph(cells[r * 160 + 2 * c]) for c in range(80))
        screen.append(text.rstrip(" "))
    return {"code": code, "kind": kind, "waiting": bool(waiting), "started": bool(started),
            "overflow": bool(overflow), "kept_1b": bool(kept_1b), "cursor": [col + 1, row + 1], "screen": screen, "log": log}


def code_points(raw):
    return raw.decode("latin-1")


def compare(r):
    """The differences between the DOS run and the expected result."""
    s = r.scenario
    y = r.dir.parent / "y" / r.tag
    try:
        dump = read_dump(y / "DUMP.BIN")
    except (OSError, ValueError):
        return ["no result from the emulator (the run did not end in time?)"]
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
    want_files = files_view(exp["dirs"], with_read_only=not r.image)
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


class NeedsImage(Exception):
    """A mounted directory cannot present the scenario; a FAT image may."""


SHORTFALL = ("DOSBox falls short: its DOS accepts set-attribute requests and changes nothing{}; "
             "expecting the sound result: {}")


def mode_argument(s):
    params = dos_tail(s["tail"]).split()
    first = params[0] if params else ""
    return first[:1], first[1:]


def dosbox_wildcard_match(name, pattern):
    """How DOSBox matches a host name against a search pattern: both cut
    at their last dot into 8 and 3 blank-padded places; "?" matches any
    one place, "*" the rest of its part."""
    def split(text):
        base, dot, ext = text.rpartition(".")
        if not dot:
            base, ext = text, ""
        return base[:8].upper().ljust(8), ext[:3].upper().ljust(3)

    (nb, ne), (wb, we) = split(name), split(pattern)
    for have, want in ((nb, wb), (ne, we)):
        for h, w in zip(have, want):
            if w == "*":
                break
            if w not in ("?", h):
                return False
    return True


def may_name_directories(s, arg):
    """Whether a file target's search would meet a directory in DOSBox,
    where every directory holds "." and ".." and directories have the
    host's sizes."""
    leaf = arg.replace("/", "\\").rpartition("\\")[2].rpartition(":")[2]
    if leaf in ("", ".", ".."):
        return True
    dirs = {e["name"] for entries in s["dirs"].values() for e in entries if e["attr"] & 0x10}
    return any(dosbox_wildcard_match(d, leaf) for d in dirs | {".", ".."})


def plan_mounted(r, s, original, kova_sim):
    if not all(in_calendar(e["time"]) for entries in s["dirs"].values() for e in entries):
        raise NeedsImage("a time stamp outside the calendar")
    shown, dropped = presented(s)
    if dropped and outcome(run_sim(kova_sim, shown)) != outcome(original, dropped):
        raise NeedsImage("hidden, system or volume-label entries decide the outcome")
    mode, arg = mode_argument(s)
    if mode and mode in "$&" and may_name_directories(s, arg):
        raise NeedsImage("a file target that may name directories (a mounted directory "
                         "shows . and .. everywhere, with the host's directory sizes)")
    base = run_sim(kova_sim, shown)
    ordered = sorted_like_dosbox(shown)
    in_order = run_sim(kova_sim, ordered)
    if outcome(in_order) != outcome(base):
        raise NeedsImage("the directory order decides the outcome (a mounted directory "
                         "comes sorted by name)")
    if dropped:
        r.notes.append("left out (they do not change the outcome): " + ", ".join(dropped))
    as_shown = as_dosbox_attributes(ordered)
    expected = run_sim(kova_sim, as_shown)
    if outcome(expected) != outcome(in_order):
        r.notes.append(SHORTFALL.format(", and a mounted directory shows every file with the "
                                        "archive bit", describe_end(expected)))
        check_preview_stop(as_shown, expected)
    r.expected = expected
    r.drive = ordered


def for_image(s):
    """The scenario as a FAT image holds it: volume labels left out, parent
    directories listed, directories of size 0."""
    p = copy.deepcopy(s)
    dropped = []
    for path, entries in p["dirs"].items():
        kept = []
        for e in entries:
            if e["attr"] & 0x08:
                dropped.append(path_join(path, e["name"]))
                continue
            if e["attr"] & 0x10:
                e["size"] = 0
            kept.append(e)
        p["dirs"][path] = kept
    for path in list(p["dirs"]):
        if path != "\\":
            parent, _, leaf = path.rpartition("\\")
            siblings = p["dirs"].setdefault(parent or "\\", [])
            if not any(e["name"] == leaf for e in siblings):
                siblings.append({"name": leaf, "attr": 16, "size": 0, "time": "1990-01-01 00:00:00"})
    return p, dropped


def without_read_only(s):
    p = copy.deepcopy(s)
    for entries in p["dirs"].values():
        for e in entries:
            e["attr"] &= ~0x01
    return p


def with_attributes_ignored(s):
    p = copy.deepcopy(s)
    for entries in p["dirs"].values():
        for e in entries:
            e["attr_ignored"] = True
    return p


def plan_image(r, s, original, reason, kova_sim, staging):
    if any("." not in e["name"] and not e["attr"] & 0x18
           for entries in s["dirs"].values() for e in entries):
        raise Skip(reason + "; and DOSBox's FAT driver reports a name without an extension "
                   "with a closing dot")
    held, dropped = for_image(s)
    if outcome(run_sim(kova_sim, held)) != outcome(original, dropped):
        raise Skip(reason + "; on a FAT image volume labels or directory sizes would decide it")
    if sum(e["size"] for entries in held["dirs"].values() for e in entries) > 64 << 20:
        raise Skip(reason + "; the files are too large for a FAT image of the harness")
    staging.mkdir(parents=True)
    image = staging / "DRIVE.IMG"
    try:
        r.geometry, real = fat_image.make_image(str(image), held, str(staging), packed_stamp)
    except fat_image.ImageError as why:
        raise Skip(reason + f"; no FAT image could be made ({why})")
    wanted = {k: held["drive"][k] for k in real}
    held["drive"].update(real)
    if real != wanted:
        r.notes.append("geometry from the FAT image: " +
                       ", ".join(f"{k} {real[k]}" for k in real if real[k] != wanted[k]) +
                       " (the scenario: " + ", ".join(f"{wanted[k]}" for k in real if real[k] != wanted[k]) + ")")
    sound = run_sim(kova_sim, held)
    unchecked = without_read_only(held)
    as_dosbox = run_sim(kova_sim, unchecked)
    if outcome(as_dosbox, with_ro=False) != outcome(sound, with_ro=False):
        raise Skip(reason + "; and read-only bits decide the outcome, which DOSBox's FAT "
                   "driver does not check")
    as_shown = with_attributes_ignored(unchecked)
    expected = run_sim(kova_sim, as_shown)
    if outcome(expected, with_ro=False) != outcome(as_dosbox, with_ro=False):
        r.notes.append(SHORTFALL.format("", describe_end(expected)))
        check_preview_stop(as_shown, expected)
    r.notes.insert(0, "on a FAT image: " + reason)
    if dropped:
        r.notes.append("left out (they do not change the outcome): " + ", ".join(dropped))
    r.image = image
    r.expected = expected
    r.drive = held


def plan(r, kova_sim, staging):
    """Works out what the DOS run must give, or raises Skip."""
    s = r.scenario
    check_can_set_up(s)
    original = run_sim(kova_sim, s)
    try:
        plan_mounted(r, s, original, kova_sim)
    except NeedsImage as why:
        plan_image(r, s, original, str(why), kova_sim, staging)
    if s["stdout"] == "pipe":
        r.notes.append("pipe: output to a file, which the program takes the same way")
    if s["stdout"] == "printer":
        r.notes.append("printer: output to NUL, a character device that is not the console, as PRN is")


def describe_end(result):
    last = result["stdout"].rstrip("\r\n").split("\r\n")[-1]
    return f"exit {result['exit']}, {json.dumps(last)}"


def check_preview_stop(ordered, expected):
    """In DOSBox the preview modes must end with code 10 naming the first
    ordinary file of the current directory with the archive bit set (a
    mark that the start of the engine clears and reads back) that is not
    KOVA.EXE."""
    cwd = ordered["drive"]["cwd"]
    first = next((e["name"] for e in ordered["dirs"].get(cwd, [])
                  if not e["attr"] & 0x1E and e["attr"] & 0x20 and e["name"] != "KOVA.EXE"), None)
    line = f'>>> Unknown error: file "{first}" could not be deleted [10].'
    if expected["exit"] != 10 or line not in expected["stdout"]:
        raise RuntimeError(f"expected the preview to stop at {first} with code 10, "
                           f"kova-sim gives {describe_end(expected)}")


def load(paths, kova_sim):
    """The runs of the scenario files; a help run on the default screen is
    run once more from a graphics screen, which start-up must replace by
    80 x 25 text (the same result, the cursor starting at the top left)."""
    runs, unreadable = [], []
    for p in paths:
        try:
            data = json.loads(pathlib.Path(p).read_text())
            raw = data["scenario"] if isinstance(data, dict) and "scenario" in data else data
            run_sim(kova_sim, raw)  # kova-sim names what is wrong with a scenario
            scenario = with_defaults(raw)
        except (OSError, ValueError, RuntimeError) as why:
            unreadable.append((p, f"not a scenario file: {why}"))
            continue
        runs.append(Run(len(runs) + 1, p, scenario))
        if (not dos_tail(scenario["tail"]).split() and scenario["screen"] == {"rows": 25, "cursor": [1, 1]}
                and not scenario["typeahead"]):
            from_graphics = dict(copy.deepcopy(scenario), graphics=True)
            runs.append(Run(len(runs) + 1, p + " (started on a graphics screen)", from_graphics))
    return runs, unreadable


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--kova-exe", required=True)
    ap.add_argument("--kova-sim", required=True)
    ap.add_argument("--ktsr", required=True, help="the resident helper KTSR.COM")
    ap.add_argument("--keep", action="store_true", help="keep the work directory")
    ap.add_argument("-v", "--verbose", action="store_true")
    ap.add_argument("scenarios", nargs="+")
    args = ap.parse_args()
    for what, path in (("--kova-exe", args.kova_exe), ("--kova-sim", args.kova_sim), ("--ktsr", args.ktsr)):
        if not os.path.isfile(path):
            print(f"{what}: {path} does not exist (build the project first)")
            return 2
    if shutil.which("dosbox") is None:
        print("dosbox is not installed: the DOS tests are skipped")
        return SKIPPED_EXIT
    runs, unreadable = load(args.scenarios, args.kova_sim)
    skipped, failed, passed = [], [], []
    for source, why in unreadable:
        print(f"FAIL {source}: {why}")
    ready = []
    # As root DOSBox runs as nobody, who must reach the work directory.
    work = pathlib.Path(tempfile.mkdtemp(prefix="kova-dos-", dir="/tmp" if os.geteuid() == 0 else None))
    os.chmod(work, 0o777)
    for r in runs:
        try:
            plan(r, args.kova_sim, work / "images" / r.tag)
            ready.append(r)
        except Skip as why:
            skipped.append((r, str(why)))
        except RuntimeError as why:
            failed.append((r, [str(why)]))
    batches = [ready[i:i + BATCH_SIZE] for i in range(0, len(ready), BATCH_SIZE)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, os.cpu_count() or 1)) as pool:
        list(pool.map(lambda nb: run_batch(nb[1], work / f"b{nb[0]}", args.kova_exe, args.ktsr),
                      enumerate(batches)))
    for r in ready:
        diffs = compare(r)
        (failed if diffs else passed).append((r, diffs))
    for r, why in skipped:
        print(f"SKIP {r.source}: {why}")
    for r, _ in passed:
        print(f"ok   {r.source}" + "".join(f"\n     note: {n}" for n in r.notes))
    for r, diffs in failed:
        print(f"FAIL {r.source}" + "".join(f"\n     note: {n}" for n in r.notes) +
              "".join(f"\n     {d}" for d in diffs))
    print(f"\nDOS runs: {len(passed)} matched kova-sim, {len(failed)} failed, "
          f"{len(skipped)} skipped (the emulator cannot set them up), {len(runs)} in all")
    reasons = {}
    for _, why in skipped:
        reasons[why] = reasons.get(why, 0) + 1
    for why, n in sorted(reasons.items()):
        print(f"  skipped {n}: {why}")
    if args.keep:
        print(f"work directory kept: {work}")
    else:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed or unreadable else 0


if __name__ == "__main__":
    sys.exit(main())
