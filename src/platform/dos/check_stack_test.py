#!/usr/bin/env python3
"""Cases for check_stack.py: small programs built like KOVA.EXE, each with
the verdict and the text the check must give on it.

  check_stack_test.py --cxx g++ -- FLAG ...    (the flags KOVA.EXE is built with)
"""

import argparse
import pathlib
import subprocess
import sys
import tempfile

CHECK = pathlib.Path(__file__).with_name("check_stack.py")

# What the chains run through: an interface like the platform's, with a
# deep and a shallow implementation in a file of their own ("port"), and a
# function known only by a pointer in data ("table").
DECLARATIONS = r"""
struct Port {
    virtual void Deep() = 0;
    virtual void Shallow() = 0;
protected:
    ~Port() = default;
};
Port& ThePort();
extern void (*volatile g_hidden)();
void Fill(volatile char* b, int n);
"""
SUPPORT = {
    "port": r"""
void Fill(volatile char* b, int n) { for (int i = 0; i < n; ++i) b[i] = 0; }
struct Real final : Port {
    void Deep() override { volatile char b[1000]; Fill(b, 1000); }
    void Shallow() override {}
};
static Real g_real;
Port& ThePort() { return g_real; }
""",
    "table": r"""
static void Hidden() { volatile char b[1300]; Fill(b, 1300); }
void (*volatile g_hidden)() = Hidden;
""",
}

CASES = [
    # (about, entry source, objects beside it, budget, exit status, text
    # the output must hold)
    ("a call through the interface counts as its deepest implementation",
     'extern "C" void entry() { ThePort().Shallow(); }', ["port"], 4000, 0,
     "via a pointer: virtual void Real::Deep()"),
    ("a function known by a pointer in data counts as a target too",
     'extern "C" void entry() { ThePort().Shallow(); }', ["port", "table"], 4000, 0,
     "via a pointer: void Hidden()"),
    ("frames on one chain add up past the budget",
     "static void Mid() { volatile char b[1500]; Fill(b, 1); }\n"
     'extern "C" void entry() { volatile char b[1500]; Fill(b, 1); Mid(); }', ["port"], 3000, 1,
     "over its budget of 3000"),
    ("recursion cannot be bounded",
     "int Down(int n) { volatile char b[10]; Fill(b, 1); return n > 0 ? Down(n - 1) + b[0] : 0; }\n"
     'extern "C" void entry() { Down(3); }', ["port"], 4000, 1, "recursion: int Down(int) -> int Down(int)"),
    ("a frame of run-time size cannot be bounded",
     'extern "C" void entry(int n) { volatile char b[n]; Fill(b, n); }', ["port"], 4000, 1,
     "takes stack the compiler cannot bound"),
]


def build(work, name, source, cxx, flags):
    src = work / f"{name}.cpp"
    src.write_text(DECLARATIONS + source)
    obj = work / f"{name}.cpp.o"
    subprocess.run([cxx, "-std=c++20", *flags, "-fcallgraph-info=su", "-Wno-vla", "-c", str(src), "-o", str(obj)],
                   check=True, cwd=work)
    return obj


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cxx", required=True)
    p.add_argument("flags", nargs="*")
    args = p.parse_args()
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        work = pathlib.Path(tmp)
        support = {name: build(work, name, source, args.cxx, args.flags) for name, source in SUPPORT.items()}
        for i, (about, source, beside, budget, status, text) in enumerate(CASES):
            objects = [build(work, f"case{i}", source, args.cxx, args.flags)] + [support[n] for n in beside]
            run = subprocess.run([sys.executable, str(CHECK), "--entry", "entry", "--budget", str(budget),
                                  *map(str, objects)], capture_output=True, text=True)
            ok = run.returncode == status and text in run.stdout
            print(f"{'ok  ' if ok else 'FAIL'} {about}")
            if not ok:
                failed += 1
                print(f"     exit {run.returncode}, wanted {status} and {text!r} in:\n{run.stdout}{run.stderr}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
