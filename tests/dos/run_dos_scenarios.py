#!/usr/bin/env python3
"""Runs KOVA.EXE under a DOS emulator on kova-sim scenarios and compares the two.

For each scenario file (a bare scenario, or a case file whose "scenario"
part is used; a case file's "expect" part must be what kova-sim gives for
the scenario, so that a fault of the core shared by both fails here too)
the harness builds a DOS drive that matches it: a host
directory mounted with the scenario's geometry (mount -size), holding its
files with their names, sizes, stamps and read-only bits, or a FAT image
made with mtools (fat_image.py). It runs KOVA.EXE with the scenario's
command tail, many scenarios per emulator start, and compares what DOS
produced with what kova-sim prints for the same scenario: every byte
written to standard output, the exit code, the files left, and the text
screen and cursor after the run.

Each scenario runs once where DOS has memory to lend the engine and once
where it has none (KTSR.COM M), when the engine makes its passes; a case
file with "blocks_when_memory_in_pieces": N runs a third time after
HOLES.COM has left DOS's free memory in pieces, where the engine's block
must move as it grows, and DOS must grant that run at least N blocks.

KTSR.COM, a resident helper of ours, plays the user: it puts the scenario's
keys into the keyboard BIOS one at a time by the key-arrival rule of the
scenario format, records what the program writes to handle 1 (so console
runs are compared byte for byte too), and dumps the return code, the text
screen and the cursor after the run.

Two emulators, one per invocation (--emulator): DOSBox (emulator_dosbox.py)
and DOSBox-X (emulator_dosbox_x.py). Each is not DOS in a few ways; where
that changes a scenario's outcome the harness says so and compares with
kova-sim run on the scenario as that emulator presents it, and where the
emulator cannot present it at all the scenario is skipped and counted with
its reason. Scenarios no emulator can set up (an invalid drive, a failing
current directory, injected failures, an empty program path, lower-case
names, ...) are skipped by both.

Exit status: 0 when every run scenario matched, 1 otherwise (a failed or
crashed emulator start included), 77 when the emulator cannot be had here
(CTest counts that as skipped), 2 for bad arguments.
"""

import argparse
import concurrent.futures
import copy
import json
import os
import pathlib
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
import emulator_dosbox  # noqa: E402
import emulator_dosbox_x  # noqa: E402
from dos_run import BATCH_SIZE, Run, compare  # noqa: E402
from dos_scenario import (SKIPPED_EXIT, Skip, check_can_set_up, dos_tail, run_sim, unmet_expectations,  # noqa: E402
                          with_defaults)

EMULATORS = {"dosbox": emulator_dosbox, "dosbox-x": emulator_dosbox_x}
DEFAULT_DOSBOX_X_DIR = pathlib.Path(__file__).resolve().parents[2] / "build" / "npm"


def load(paths, kova_sim):
    """The scenarios of the files, as (source, scenario), and the files that
    cannot be run, or whose kova-sim result is not the one they expect, as
    (source, why); a help run on the default screen is run once more from a
    graphics screen, which start-up must replace by 80 x 25 text (the same
    result, the cursor starting at the top left)."""
    loaded, refused = [], []
    pieces = {}  # source: blocks DOS must grant a run with its free memory in pieces
    for p in paths:
        try:
            data = json.loads(pathlib.Path(p).read_text())
            raw = data["scenario"] if isinstance(data, dict) and "scenario" in data else data
            result = run_sim(kova_sim, raw)  # kova-sim names what is wrong with a scenario
            scenario = with_defaults(raw)
        except (OSError, ValueError, RuntimeError) as why:
            refused.append((p, f"not a scenario file: {why}"))
            continue
        unmet = unmet_expectations(result, data["expect"]) if "expect" in data else []
        if unmet:
            refused.append((p, "kova-sim does not give the expected result:\n     " + "\n     ".join(unmet)))
        loaded.append((p, scenario))
        if isinstance(data, dict) and data.get("blocks_when_memory_in_pieces"):
            pieces[p] = data["blocks_when_memory_in_pieces"]
        if (not dos_tail(scenario["tail"]).split() and scenario["screen"] == {"rows": 25, "cursor": [1, 1]}
                and not scenario["typeahead"]):
            loaded.append((p + " (started on a graphics screen)", dict(copy.deepcopy(scenario), graphics=True)))
    return loaded, refused, pieces


def plan(emulator, r, kova_sim, staging):
    """Works out what the DOS run must give, or raises Skip."""
    s = r.scenario
    check_can_set_up(s)
    emulator.plan(r, kova_sim, staging, run_sim(kova_sim, s))
    if s["stdout"] == "pipe":
        r.notes.append("pipe: output to a file, which the program takes the same way")
    if s["stdout"] == "printer":
        r.notes.append("printer: output to NUL, a character device that is not the console, as PRN is")


def run_all(emulator, ready, work, args):
    """Runs the planned scenarios, a batch per emulator start, several
    starts at a time; returns the starts that went wrong, with the reason."""
    batches = []
    # An emulator start either has memory to lend or not, and may have it in pieces.
    for kind in ((True, False), (False, False), (True, True)):
        group = [r for r in ready if (r.lends, bool(r.pieces_blocks)) == kind]
        batches += [group[i:i + BATCH_SIZE] for i in range(0, len(group), BATCH_SIZE)]
    workers = min(os.cpu_count() or 1, getattr(emulator, "PARALLEL_STARTS", os.cpu_count() or 1))

    def one(numbered):
        n, runs = numbered
        why = emulator.run_batch(runs, work / f"b{n}", args.kova_exe, args.ktsr, args)
        for r in runs:
            r.emulator_failure = why
        return (n, runs, why) if why else None

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, workers)) as pool:
        return [x for x in pool.map(one, enumerate(batches)) if x]


def report(emulator, passed, failed, skipped, broken, total):
    for r, why in skipped:
        print(f"SKIP {r.source}: {why}")
    for r, _ in passed:
        print(f"ok   {r.source}" + "".join(f"\n     note: {n}" for n in r.notes))
    for r, diffs in failed:
        print(f"FAIL {r.source}" + "".join(f"\n     note: {n}" for n in r.notes) +
              "".join(f"\n     {d}" for d in diffs))
    for n, runs, why in broken:
        print(f"FAIL emulator start b{n} ({runs[0].tag} to {runs[-1].tag}): {why}")
    print(f"\nDOS runs on {emulator.NAME}: {len(passed)} matched kova-sim, {len(failed)} failed, "
          f"{len(skipped)} skipped (the emulator cannot set them up), {total} in all")
    reasons = {}
    for _, why in skipped:
        reasons[why] = reasons.get(why, 0) + 1
    for why, n in sorted(reasons.items()):
        print(f"  skipped {n}: {why}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--kova-exe", required=True)
    ap.add_argument("--kova-sim", required=True)
    ap.add_argument("--ktsr", required=True, help="the resident helper KTSR.COM")
    ap.add_argument("--emulator", choices=sorted(EMULATORS), default="dosbox")
    ap.add_argument("--dosbox-x-dir", type=pathlib.Path, default=DEFAULT_DOSBOX_X_DIR,
                    help="where tools/install-deps put the npm packages for DOSBox-X "
                         "(default: build/npm of the source tree)")
    ap.add_argument("--keep", action="store_true", help="keep the work directory")
    ap.add_argument("scenarios", nargs="+")
    args = ap.parse_args()
    # The emulator starts in a work directory of its own: a relative path
    # given here means one from where the harness was started.
    args.dosbox_x_dir = args.dosbox_x_dir.resolve()
    for what, path in (("--kova-exe", args.kova_exe), ("--kova-sim", args.kova_sim), ("--ktsr", args.ktsr)):
        if not os.path.isfile(path):
            print(f"{what}: {path} does not exist (build the project first)")
            return 2
    emulator = EMULATORS[args.emulator]
    why_not = emulator.unavailable(args)
    if why_not:
        print(f"{why_not}: the DOS tests on {emulator.NAME} are skipped")
        return SKIPPED_EXIT
    loaded, refused, pieces = load(args.scenarios, args.kova_sim)
    # Each scenario twice: with memory from DOS for the engine's one read of
    # the directory, and without, where the engine makes its passes (and a
    # third time where asked, with the memory in pieces).
    runs = []
    for source, scenario in loaded:
        runs.append(Run(len(runs) + 1, source, scenario))
        runs.append(Run(len(runs) + 1, source + " (no memory to lend: the passes)", copy.deepcopy(scenario),
                        lends=False))
        if source in pieces:  # and once more where the engine's block must move as it grows
            runs.append(Run(len(runs) + 1, source + " (memory in pieces: the block moves)", copy.deepcopy(scenario),
                            pieces_blocks=pieces[source]))
    for source, why in refused:
        print(f"FAIL {source}: {why}")
    skipped, failed, passed, ready = [], [], [], []
    # As root DOSBox runs as nobody, who must reach the work directory.
    work = pathlib.Path(tempfile.mkdtemp(prefix="kova-dos-", dir="/tmp" if os.geteuid() == 0 else None))
    os.chmod(work, 0o777)
    for r in runs:
        try:
            plan(emulator, r, args.kova_sim, work / "images" / r.tag)
            ready.append(r)
        except Skip as why:
            skipped.append((r, str(why)))
        except RuntimeError as why:
            failed.append((r, [str(why)]))
    broken = run_all(emulator, ready, work, args)
    hung = getattr(emulator, "HUNG", None)
    again = [r for _, rs, why in broken if hung and why.startswith(hung) for r in rs]
    if again:
        print(f"note: an emulator start hung; its {len(again)} runs are laid out afresh and made once more")
        for r in again:
            plan(emulator, r, args.kova_sim, work / "again" / "images" / r.tag)
        broken = [b for b in broken if not b[2].startswith(hung)] + run_all(emulator, again, work / "again", args)
    for r in ready:
        diffs = compare(r)
        (failed if diffs else passed).append((r, diffs))
    report(emulator, passed, failed, skipped, broken, len(runs))
    if args.keep:
        print(f"work directory kept: {work}")
    else:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed or refused or broken else 0


if __name__ == "__main__":
    sys.exit(main())
