"""The scenario side of the DOS runs: a scenario file with its defaults
filled in, what any DOS emulator of the harness cannot set up, the keys
as keyboard BIOS words, packed DOS stamps, kova-sim runs and their
outcomes in a comparable form, and the scenario as a FAT image holds it.
"""

import calendar
import copy
import json
import subprocess


SKIPPED_EXIT = 77  # CTest counts this exit status as skipped
TOOL_DRIVE = "Y"  # the harness's own drive: KTSR.COM, KOVA.EXE, the results

EXTENDED_KEYS = {
    **{f"F{i}": 58 + i for i in range(1, 11)},
    "Home": 71, "Up": 72, "PgUp": 73, "Left": 75, "Right": 77,
    "End": 79, "Down": 80, "PgDn": 81, "Ins": 82, "Del": 83,
}
NAMED_KEYS = {"Enter": 13, "Esc": 27, "Tab": 9, "Backspace": 8}
BREAK_WORD = 0xFFFF
MAX_KEYS = 1024  # MAXKEYS in ktsr.S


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


def packed_stamp(text):
    y, mo, d, h, mi, se = stamp_parts(text)
    return ((y - 1980) << 25) | (mo << 21) | (d << 16) | (h << 11) | (mi << 5) | (se // 2)


def stamp_text(packed):
    date, clock = packed >> 16, packed & 0xFFFF
    return (f"{(date >> 9) + 1980:04}-{(date >> 5) & 15:02}-{date & 31:02} "
            f"{clock >> 11:02}:{(clock >> 5) & 63:02}:{(clock & 31) * 2:02}")


def to_epoch(text):
    y, mo, d, h, mi, se = stamp_parts(text)
    return calendar.timegm((y, mo, d, h, mi, se, 0, 0, 0))


def program_name(path):
    cut = max(path.rfind("\\"), path.rfind(":"))
    return path[cut + 1:]


def started_name(s):
    """The name the run starts KOVA.EXE under. An empty program path stands
    for a DOS before 3.0, which the batch gives with "ver set 2 11" around
    the run (such a DOS tells a program nothing of its path)."""
    return program_name(s["program"]) or "KOVA.EXE"


def check_can_set_up(s):
    """Raises Skip with the reason when no emulator of the harness can
    present the scenario."""
    d = s["drive"]
    if d["invalid"]:
        raise Skip("an invalid drive")
    if d["cwd_fails"]:
        raise Skip("a failing current-directory request")
    if d["letter"] in (TOOL_DRIVE, "Z"):
        raise Skip(f"drive {d['letter']}: belongs to the harness or to DOSBox")
    name = started_name(s)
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


def path_join(directory, name):
    return ("" if directory == "\\" else directory) + "\\" + name


def for_image(s):
    """The scenario as a FAT image holds it: volume labels left out, parent
    directories listed, directories of size 0; and the paths of the labels
    left out and of the directory entries added (a scenario need not list
    a directory in its parent, an image must)."""
    p = copy.deepcopy(s)
    dropped, added = [], []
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
                added.append(path)
    return p, dropped, added


def with_attributes_ignored(s):
    p = copy.deepcopy(s)
    for entries in p["dirs"].values():
        for e in entries:
            e["attr_ignored"] = True
    return p


def without_attributes_ignored(s):
    p = copy.deepcopy(s)
    for entries in p["dirs"].values():
        for e in entries:
            e.pop("attr_ignored", None)
    return p


def run_sim(kova_sim, scenario):
    plain = {k: v for k, v in scenario.items() if k != "graphics"}
    r = subprocess.run([kova_sim, "-"], input=json.dumps(plain).encode(), capture_output=True)
    if r.returncode != 0:
        raise RuntimeError("kova-sim refused the scenario: " + r.stderr.decode(errors="replace").strip())
    return json.loads(r.stdout)


def unmet_expectations(result, expect):
    """What of a case file's expected result kova-sim's result does not
    give, one text per key: "stdout" may be a list of strings (joined),
    "screen_rows" maps 1-based rows to their text, any other key is
    compared whole."""
    unmet = []
    for key, want in expect.items():
        if key == "stdout":
            want = want if isinstance(want, str) else "".join(want)
            if result["stdout"] != want:
                unmet.append("stdout:\n    want " + json.dumps(want, ensure_ascii=False) +
                             "\n    got  " + json.dumps(result["stdout"], ensure_ascii=False))
        elif key == "screen_rows":
            for row, text in want.items():
                if result["screen"][int(row) - 1] != text:
                    unmet.append(f"screen row {row}: want {json.dumps(text)}, "
                                 f"got {json.dumps(result['screen'][int(row) - 1])}")
        elif result.get(key) != want:
            unmet.append(f"{key}: want {json.dumps(want)[:300]}, got {json.dumps(result.get(key))[:300]}")
    return unmet


def files_view(result_dirs, leave_out=(), attr_mask=0x01):
    """The files left, by directory, as comparable sets: name, size, stamp
    and the attribute bits of attr_mask (those the drive keeps apart: the
    read-only bit of a mounted directory, every bit of a FAT image whose
    set-attribute holds); directories by name."""
    view = {}
    for path, entries in result_dirs.items():
        items = set()
        for e in entries:
            if path_join(path, e["name"]) in leave_out:
                continue
            if e["attr"] & 0x10:
                items.add((e["name"], "<DIR>"))
            else:
                items.add((e["name"], e["size"], e["time"], e["attr"] & attr_mask))
        view[path] = items
    return view


def outcome(result, leave_out=(), attr_mask=0x01):
    return (result["exit"], result["stdout"], tuple(result["screen"]), tuple(result["cursor"]),
            files_view(result["dirs"], leave_out, attr_mask))


def describe_end(result):
    last = result["stdout"].rstrip("\r\n").split("\r\n")[-1]
    return f"exit {result['exit']}, {json.dumps(last)}"


def mode_argument(s):
    params = dos_tail(s["tail"]).split()
    first = params[0] if params else ""
    return first[:1], first[1:]


def file_bytes(s):
    return sum(e["size"] for entries in s["dirs"].values() for e in entries)
