"""DOSBox (0.74) as the harness's emulator: how it presents a scenario,
and one headless start of it.

Where DOSBox is not DOS and that changes a scenario's outcome, the harness
says so and compares with kova-sim run on the scenario as DOSBox presents
it:
  * its DOS accepts set-attribute requests and changes nothing (the
    program makes none), and a mounted directory shows every file with
    the archive bit set: on the simulated PC every entry has the archive
    bit and attr_ignored;
  * a mounted directory returns its entries sorted by name, cannot hold
    hidden, system or volume-label entries (they are left out where that
    does not change the outcome), shows "." and ".." everywhere with the
    host's directory sizes, and takes only stamps of the calendar; where
    one of these decides the outcome the drive is a FAT image made with
    mtools instead (fat_image.py), whose geometry comes from how it was
    made and whose directory entries are written exactly as given;
  * its FAT driver checks no read-only bit (the program checks the bit
    itself, so such runs are compared like any other), reports the
    creation stamp, and reports a name without an extension with a
    closing dot: a scenario that needs an image and meets the last of
    these is skipped (the image's creation stamps are its write stamps);
  * as root DOSBox opens host files without write permission for writing,
    so when run as root the harness starts DOSBox as the user nobody.
"""

import copy
import os
import shutil
import subprocess

from dos_run import batch_lines, emulator_conf, lay_out_batch, make_run_image
from dos_scenario import (Skip, describe_end, for_image, in_calendar, mode_argument, outcome, path_join,
                          run_sim, with_attributes_ignored)

NAME = "DOSBox"
DOS_VERSION = "5 0"  # what its DOS reports by default
BATCH_TIMEOUT = 150  # seconds for one emulator start


def unavailable(_args):
    """Why this emulator cannot be run here, or None."""
    return None if shutil.which("dosbox") else "dosbox is not installed"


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


class NeedsImage(Exception):
    """A mounted directory cannot present the scenario; a FAT image may."""


SHORTFALL = ("DOSBox falls short: {}; comparing with kova-sim on the drive as DOSBox presents it, "
             "which gives {}")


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
        r.notes.append(SHORTFALL.format("its DOS accepts set-attribute requests and changes nothing, "
                                        "and a mounted directory shows every file with the archive bit",
                                        describe_end(expected)))
    r.expected = expected
    r.drive = ordered


def plan_image(r, s, original, reason, kova_sim, staging):
    if any("." not in e["name"] and not e["attr"] & 0x18
           for entries in s["dirs"].values() for e in entries):
        raise Skip(reason + "; and DOSBox's FAT driver reports a name without an extension "
                   "with a closing dot")
    held, dropped, added = for_image(s)
    if outcome(run_sim(kova_sim, held), added) != outcome(original, dropped):
        raise Skip(reason + "; on a FAT image volume labels or directory sizes would decide it")
    if sum(e["size"] for entries in held["dirs"].values() for e in entries) > 64 << 20:
        raise Skip(reason + "; the files are too large for a FAT image of the harness")
    make_run_image(r, held, staging, reason)
    sound = run_sim(kova_sim, held)
    expected = run_sim(kova_sim, with_attributes_ignored(held))
    if outcome(expected, attr_mask=0x27) != outcome(sound, attr_mask=0x27):
        r.notes.append(SHORTFALL.format("its DOS accepts set-attribute requests and changes nothing",
                                        describe_end(expected)))
    r.notes.insert(0, "on a FAT image: " + reason)
    if dropped:
        r.notes.append("left out (they do not change the outcome): " + ", ".join(dropped))
    r.attr_mask = 0x27  # the program writes no attribute: every bit is as it was
    r.expected = expected
    r.drive = held


def plan(r, kova_sim, staging, original):
    """Works out what the DOS run must give, or raises Skip."""
    try:
        plan_mounted(r, r.scenario, original, kova_sim)
    except NeedsImage as why:
        plan_image(r, r.scenario, original, str(why), kova_sim, staging)


def dosbox_command(conf):
    cmd = ["dosbox", "-conf", str(conf), "-noconsole", "-exit"]
    if os.geteuid() == 0:
        # As root DOSBox would open read-only host files for writing.
        cmd = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + cmd
    return cmd


def run_batch(runs, work, kova_exe, ktsr, _args):
    """One DOSBox start for the runs; returns why it went wrong, or None."""
    lay_out_batch(runs, work, kova_exe, ktsr)
    (work / "home").mkdir()
    conf = work / "dosbox.conf"
    conf.write_text(emulator_conf([], work / "y"), encoding="latin-1")
    (work / "y" / "RUNS.BAT").write_bytes("\r\n".join(batch_lines(runs, str, DOS_VERSION) + [""]).encode("latin-1"))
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
        r = subprocess.run(dosbox_command(conf), env=env, cwd=work, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=BATCH_TIMEOUT)
    except subprocess.TimeoutExpired:
        return f"DOSBox did not end within {BATCH_TIMEOUT} s"
    if r.returncode != 0:
        return f"DOSBox ended with status {r.returncode}"
    return None
