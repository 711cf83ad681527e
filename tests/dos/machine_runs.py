#!/usr/bin/env python3
"""KOVA.EXE on the machine as a DOS user has it: breaks typed on the keyboard,
too little memory, and a 286.

Each case runs KOVA.EXE from a batch file and types its keys once the batch
has written the case's marker file and the program has had time to reach
where the key is meant for: under DOSBox 0.74 through its window on a
virtual X display (Xvfb and xdotool), under DOSBox-X through the key events
of its WebAssembly build (dosbox_x_run.js). What each case expects:

  * Ctrl+C at the "?" prompt, at a "- more -" pause, and during a report
    of "#" to the screen, and Ctrl+Pause at the prompt and at the pause
    where the emulator passes it (not DOSBox 0.74, whose Ctrl+Pause is Pause): ERRORLEVEL 255;
    after the break during "#", as many files gone as its last words say;
  * a line typed right after a run (one a break ended included) reaches
    the next program whole;
  * less memory free than the program needs: its one line and code 13,
    and the next program still runs; less than 64 KiB free but enough:
    the run's usual result, and the next program still runs;
  * a 286 (DOSBox-X cputype=286): the one line and code 13, and the next
    program still runs (KTSR.COM, which is 386 code, stays out of it).

Exit status: 0 when every case gave what it should, 1 otherwise, 77 when no
emulator can be had here, 2 for bad arguments.
"""

import argparse
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
from dos_run import emulator_conf  # noqa: E402
import emulator_dosbox_x  # noqa: E402

SKIPPED = 77
NEED_386 = ">>> Error: KOVA.EXE needs an 80386 or later [13]."
NO_MEMORY = ">>> Error: not enough memory to run KOVA.EXE [13]."
CLUSTER = 512
MANY = 2000  # files for a report long enough to be broken into
# DOSBox-X key codes (GLFW's) and xdotool key names.
X_KEYS = {"ctrl+c": [(341, True), (67, True), (67, False), (341, False)],
          "ctrl+pause": [(341, True), (284, True), (284, False), (341, False)]}
XDOTOOL_KEYS = {"ctrl+c": "ctrl+c", "ctrl+pause": "ctrl+Pause"}


class Case:
    def __init__(self, name, files, tail, key=None, wait=2.0, code=255, keys_on=("dosbox", "dosbox-x"),
                 line=None, erased_as_told=False, typed=None, helper=True):
        self.name, self.files, self.tail, self.key, self.wait = name, files, tail, key, wait
        self.code, self.keys_on, self.line, self.erased_as_told = code, keys_on, line, erased_as_told
        self.typed = typed  # a line typed right after the run, which the next program must read whole
        # Without KTSR.COM (386 code): the output goes to a file, and DIR
        # is the next program.
        self.helper = helper


KEY_CASES = [
    Case("Ctrl+C at the ? prompt", 3, "?", "ctrl+c"),
    Case("Ctrl+Pause at the ? prompt", 3, "?", "ctrl+pause", keys_on=("dosbox-x",)),
    # Right after a break: Ctrl-Break's mark in the keyboard buffer must
    # not break the next program.
    Case("a command typed right after a run", 3, "x", code=6, wait=0.3, typed="ECHO ABC"),
    Case("Ctrl+C at - more - of ?", 40, "?", "ctrl+c"),
    Case("Ctrl+Pause at - more - of ?", 40, "?", "ctrl+pause", keys_on=("dosbox-x",)),
    Case("Ctrl+C during a report of # to the screen", MANY, f"#{(MANY - 20) * CLUSTER}", "ctrl+c", wait=1.5,
         erased_as_told=True),
]
# Paragraphs left free for KOVA.EXE: below what it needs, and less than
# 64 KiB but enough (nothing to lend: the passes).
MEMORY_CASES = [
    (0x0880, Case("34 KiB free: too little", 3, "!", code=13, line=NO_MEMORY)),
    (0x0C00, Case("48 KiB free: enough", 3, "!", code=0)),
]
CPU_286 = Case("a 286", 3, "!", code=13, line=NEED_386, helper=False)


LEVELS = (255, 13, 6, 2, 1)  # the ERRORLEVELs the cases tell apart


def batch(cases, take_memory=None):
    lines = ["@echo off"] + (["Y:\\KTSR.COM I"] if all(c.helper for c in cases) else [])
    if take_memory:
        lines.append(f"Y:\\KTSR.COM M {take_memory:X}")
    lines.append(f"mount c c -size {CLUSTER},1,20000,40")
    for n, c in enumerate(cases):
        # Each run starts at the top of the screen: on a full one the page
        # pause before the final line would wait for a key nobody types.
        lines += ["C:", f"cd \\K{n}", "cls"]
        out = "" if c.helper else f" >Y:\\OUT{n}.TXT"
        lines += [f"echo go >Y:\\GO{n}.TXT", f"Y:\\KOVA.EXE {c.tail}{out}"]
        lines += [f"if errorlevel {v} goto c{n}_{v}" for v in LEVELS]
        lines += [f"echo 0 >Y:\\EL{n}.TXT", f"goto d{n}"]
        for v in LEVELS:
            lines += [f":c{n}_{v}", f"echo {v} >Y:\\EL{n}.TXT", f"goto d{n}"]
        lines += [f":d{n}"] + ([f"Y:\\KTSR.COM R Y:\\TYPED{n}.TXT"] if c.typed else [])
        lines += [f"Y:\\KTSR.COM D Y:\\SCR{n}.BIN"] if c.helper else []
        lines += [f"dir >Y:\\LEFT{n}.TXT"]
    return lines + ["echo done >Y:\\DONE.TXT"]


def lay_out(work, cases, kova_exe, ktsr, take_memory=None):
    (work / "y").mkdir(parents=True)
    shutil.copy(kova_exe, work / "y" / "KOVA.EXE")
    shutil.copy(ktsr, work / "y" / "KTSR.COM")
    stamp = time.mktime((2001, 1, 1, 10, 0, 0, 0, 0, -1))
    for n, c in enumerate(cases):
        d = work / "c" / f"K{n}"
        d.mkdir(parents=True)
        for i in range(c.files):
            f = d / f"F{i:04}.DAT"
            f.write_bytes(b"x")
            os.utime(f, (stamp, stamp))
    (work / "y" / "RUNS.BAT").write_bytes("\r\n".join(batch(cases, take_memory) + [""]).encode("latin-1"))
    for dirpath, dirs, files in os.walk(work):
        os.chmod(dirpath, 0o777)
        for f in files:
            os.chmod(os.path.join(dirpath, f), 0o666)


def screen_lines(path):
    data = path.read_bytes()
    loglen = int.from_bytes(data[12:14], "little")
    rows = data[10]
    cells = data[16 + loglen:16 + loglen + rows * 160]
    return [bytes(cells[r * 160 + 2 * i] for i in range(80)).decode("cp437").rstrip() for r in range(rows)]


def judge(work, n, c, emulator):
    y = work / "y"
    why = []
    el = y / f"EL{n}.TXT"
    level = int(el.read_text().split()[0]) if el.exists() else None
    if level != c.code:
        why.append(f"ERRORLEVEL {level}, expected {c.code}")
    if not c.helper:
        out = y / f"OUT{n}.TXT"
        written = out.read_bytes().decode("latin-1").splitlines() if out.exists() else []
        if c.line not in written:
            why.append(f"the output is {written!r}, not {c.line!r}")
        if not (y / f"LEFT{n}.TXT").exists():
            why.append("the program after it did not run")
        return why
    if not (y / f"SCR{n}.BIN").exists():
        return why + ["the program after it did not run"]
    screen = screen_lines(y / f"SCR{n}.BIN")
    if c.line and c.line not in screen:
        why.append(f"the screen does not show {c.line!r}: {[s for s in screen if s]}")
    if c.typed:
        typed = y / f"TYPED{n}.TXT"
        got = typed.read_bytes().decode("latin-1") if typed.exists() else None
        if got is None or got.upper() != c.typed + "\r":
            why.append(f"the next program read {got!r}, typed {c.typed!r}")
    if c.erased_as_told:
        left = sum(1 for line in (y / f"LEFT{n}.TXT").read_text("latin-1").splitlines() if " DAT " in line
                   or ".DAT" in line)
        told = [line for line in screen if line.startswith(" - ") and "deleted (" in line]
        freed = int(told[-1].rsplit("(", 1)[1].split(")")[0]) if told else 0
        if c.files - left != freed // CLUSTER:
            why.append(f"{c.files - left} files gone, the last words on the screen say {freed // CLUSTER}")
        if left in (0, c.files):
            why.append(f"the key did not come during the report ({left} files left)")
    return why


def type_keys(env, xdotool_args):
    """Gives DOSBox's window the focus (the display has no window manager;
    SDL takes no sent events), then types."""
    found = subprocess.run(["xdotool", "search", "--name", "DOSBox"], env=env, capture_output=True, text=True)
    for window in found.stdout.split():
        subprocess.run(["xdotool", "windowfocus", window], env=env, capture_output=True)
    subprocess.run(["xdotool", *xdotool_args], env=env, capture_output=True)


def run_dosbox(work, cases, timeout):
    conf = work / "dosbox.conf"
    conf.write_text(emulator_conf([], work / "y", end=("exit",)).replace(
        "mount c c", f"mount c {work / 'c'}"), encoding="latin-1")
    (work / "y" / "RUNS.BAT").write_bytes((work / "y" / "RUNS.BAT").read_bytes().replace(
        b"mount c c ", f"mount c {work / 'c'} ".encode()))
    # Xvfb picks a free display and says which once it is ready.
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    display = ":" + xvfb.stdout.readline().strip()
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", TZ="UTC", HOME=str(work))
    try:
        # A loaded machine's new display sometimes refuses DOSBox's first
        # connection ("Can't init SDL", or the window cannot be made): such
        # a start ends before the batch writes its first file, and is made
        # again. A start that ran the batch is never repeated.
        log = work / "dosbox.log"
        for _ in range(5):
            with open(log, "w") as err:
                box = subprocess.Popen(["dosbox", "-conf", str(conf), "-exit"], env=env, cwd=work,
                                       stdout=subprocess.DEVNULL, stderr=err)
            try:
                box.wait(3)
                failed = not (work / "y" / "GO0.TXT").exists()
            except subprocess.TimeoutExpired:
                failed = False
            if not failed:
                break
            time.sleep(1)
        deadline = time.time() + timeout
        for n, c in enumerate(cases):
            while not (work / "y" / f"GO{n}.TXT").exists() and time.time() < deadline and box.poll() is None:
                time.sleep(0.1)
            if c.key:
                # A key typed while the shell still runs the batch may go
                # to the shell, so it is typed again until the run has
                # ended (the batch writes its ERRORLEVEL).
                time.sleep(c.wait)
                for _ in range(5):
                    type_keys(env, ["key", XDOTOOL_KEYS[c.key]])
                    ended = time.time() + 3
                    while not (work / "y" / f"EL{n}.TXT").exists() and time.time() < ended:
                        time.sleep(0.1)
                    if (work / "y" / f"EL{n}.TXT").exists():
                        break
            if c.typed:
                time.sleep(c.wait)
                type_keys(env, ["type", "--delay", "40", c.typed])
                type_keys(env, ["key", "Return"])
        try:
            box.wait(max(1, deadline - time.time()))
        except subprocess.TimeoutExpired:
            box.kill()
            return "DOSBox did not end in time"
    finally:
        xvfb.kill()
        xvfb.wait()
    return None


def typed_events(text):
    """Key events for a line of capitals and blanks, then Enter."""
    events = []
    for code in [ord(ch) for ch in text or ""] + ([257] if text else []):
        events += [(code, True), (code, False)]
    return events


def run_dosbox_x(work, cases, timeout, args, cpu=None):
    conf = emulator_conf(["ver=6.22", "lfn=false"], "y", end=())
    if cpu:
        conf = conf.replace("core=normal", f"core=normal\ncputype={cpu}")
    (work / "dosbox.conf").write_text(conf, encoding="latin-1")
    plan = [{"after": f"y/GO{n}.TXT", "wait_ms": int(c.wait * 1000),
             "keys": X_KEYS[c.key] if c.key else typed_events(c.typed)} for n, c in enumerate(cases)]
    plan_file = work.parent / (work.name + "-keys.json")
    plan_file.write_text(json.dumps(plan))
    cmd = [str(emulator_dosbox_x.node(args)), str(emulator_dosbox_x.RUNNER), str(emulator_dosbox_x.dist(args)),
           str(work), "y/DONE.TXT", str(timeout), str(plan_file)]
    done = subprocess.run(cmd, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=timeout + 60,
                          env=dict(os.environ, TZ="UTC"))
    return None if done.returncode == 0 else done.stderr.decode(errors="replace")[:400] or "DOSBox-X failed"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--kova-exe", required=True)
    ap.add_argument("--ktsr", required=True)
    ap.add_argument("--emulator", choices=("dosbox", "dosbox-x"), default="dosbox")
    ap.add_argument("--dosbox-x-dir", type=pathlib.Path, default=pathlib.Path("build/npm"))
    args = ap.parse_args()
    args.dosbox_x_dir = args.dosbox_x_dir.resolve()
    if args.emulator == "dosbox":
        missing = [t for t in ("dosbox", "Xvfb", "xdotool") if not shutil.which(t)]
        if missing:
            print(f"{', '.join(missing)} not installed: the DOS machine runs on DOSBox are skipped")
            return SKIPPED
    else:
        why = emulator_dosbox_x.unavailable(args)
        if why:
            print(f"{why}: the DOS machine runs on DOSBox-X are skipped")
            return SKIPPED
    keyed = [c for c in KEY_CASES if args.emulator in c.keys_on]
    for c in KEY_CASES:
        if c not in keyed:
            print(f"SKIP {c.name}: the emulator does not pass the key")
    starts = [("keys", keyed, None, None)]
    starts += [(f"memory {hole:X}", [c], hole, None) for hole, c in MEMORY_CASES]
    if args.emulator == "dosbox-x":
        starts.append(("286", [CPU_286], None, "286"))
    failed = 0
    root = pathlib.Path(tempfile.mkdtemp(prefix="kova-machine-", dir="/tmp"))
    for label, cases, hole, cpu in starts:
        work = root / label.replace(" ", "-")
        lay_out(work, cases, args.kova_exe, args.ktsr, hole)
        if args.emulator == "dosbox":
            broke = run_dosbox(work, cases, 120)
        else:
            broke = run_dosbox_x(work, cases, 120, args, cpu)
        for n, c in enumerate(cases):
            why = judge(work, n, c, args.emulator) + ([broke] if broke else [])
            print(("ok   " if not why else "FAIL ") + c.name + "".join(f"\n     {w}" for w in why))
            failed += bool(why)
    shutil.rmtree(root, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
