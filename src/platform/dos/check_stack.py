#!/usr/bin/env python3
"""The worst stack chain of KOVA.EXE, checked against a budget.

KOVA.EXE keeps code, data and stack in one 64 KiB segment, and the stack
has only what the linker script leaves behind the data. Nothing checks it
at run time: a chain of calls that goes deeper overwrites the data. This
script bounds it from what the compiler knows about each object:

  * the .ci file GCC writes beside it with -fcallgraph-info=su: every
    function with the bytes of stack it takes (its frame, what it pushes
    for its calls, and the return address its caller pushed) and every
    call it makes;
  * the object itself: which functions have their address taken (the
    virtual functions in a vtable, a function in a table). The compiler
    cannot tell where a call through a pointer goes (the core reaches the
    platform only that way), so such a call counts as the deepest of them.

On top of the worst chain of frames come the word DOS leaves at the top of
the stack and an allowance for what no compiler sees: the INT frame, DOS
saving the caller's registers, the video and keyboard BIOS running on our
stack, and hardware interrupt handlers (resident programs hooked into them
included) arriving at the deepest point. Recursion, or a frame the compiler
could not bound, makes the chain unbounded and fails the check.

  check_stack.py --entry kova_main --budget BYTES [--allowance BYTES]
                 [--linker-script kova.ld] [--map KOVA.map]
                 [--source-root DIR] OBJECT.o ...

Each object's call graph is the .ci file beside it (x.cpp.o, x.cpp.ci); an
object without one (the assembly start-up) adds no functions. Prints the
worst chain frame by frame and the largest frames of the program.

Exit status: 0 within the budget, 1 over it or unbounded, 2 for bad
arguments, missing files or a budget larger than the linker keeps.
"""

import argparse
import pathlib
import re
import struct
import sys

START_WORD = 2  # DOS starts a flat image with SP = FFFEh above a zero word
SEGMENT = 0x10000
INDIRECT = "__indirect_call"

NODE = re.compile(r'^node: \{ title: "([^"]*)" label: "([^"]*)"')
EDGE = re.compile(r'^edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)"')
GRAPH = re.compile(r'^graph: \{ title: "([^"]*)"')
FRAME = re.compile(r"\\n(\d+) bytes \(([^)]*)\)$")


class Unbounded(Exception):
    """Some chain's stack cannot be bounded."""


class Function:
    def __init__(self, label):
        parts = label.split("\\n")
        self.name = parts[0]
        self.where = parts[1] if len(parts) > 1 else ""
        m = FRAME.search(label)
        self.bytes = int(m.group(1)) if m else None  # None: only mentioned here
        self.kind = m.group(2) if m else None  # static, dynamic,bounded, dynamic
        self.calls = []


# ---- the call graph -------------------------------------------------------

def read_graph(ci_file, functions):
    """Adds the functions and calls of one .ci file; returns its source file.
    A function the object does not define is titled by its symbol; one it
    keeps to itself, by the source file, a colon and the symbol."""
    source = None
    for line in ci_file.read_text(errors="replace").splitlines():
        if (m := GRAPH.match(line)) is not None:
            source = m.group(1)
        elif (m := NODE.match(line)) is not None:
            key, label = m.groups()
            f = Function(label)
            known = functions.get(key)
            # An inline function may be emitted by several objects: the
            # largest frame counts, and the calls of every copy.
            if known is None:
                functions[key] = f
            elif f.bytes is not None and (known.bytes is None or known.bytes < f.bytes):
                f.calls = known.calls
                functions[key] = f
        elif (m := EDGE.match(line)) is not None:
            caller, callee = m.groups()
            functions[caller].calls.append(callee)
    return source


# ---- what the object file adds ---------------------------------------------

SHT_SYMTAB, SHT_REL = 2, 9
SHF_EXECINSTR = 0x4
STT_FUNC, STT_SECTION = 2, 3
STB_LOCAL = 0
R_386_32, R_386_16 = 1, 20


def read_object(obj_file):
    """From a 32-bit ELF object: the functions (symbol, local or not) that an
    absolute relocation points at, by their symbol or by a code section and
    the offset where they start (the jump tables of a switch point inside
    a function instead); and the groups of symbols that name one function's
    code (the complete and base forms of a constructor)."""
    data = obj_file.read_bytes()
    if data[:4] != b"\x7fELF" or data[4:6] != b"\x01\x01":
        raise ValueError(f"{obj_file}: not a 32-bit little-endian ELF object")
    shoff, = struct.unpack_from("<I", data, 0x20)
    shentsize, shnum = struct.unpack_from("<HH", data, 0x2E)
    # name, type, flags, addr, offset, size, link, info, align, entsize
    sections = [struct.unpack_from("<10I", data, shoff + i * shentsize) for i in range(shnum)]
    symtab = next((s for s in sections if s[1] == SHT_SYMTAB), None)
    if symtab is None:
        return set(), []
    strings = sections[symtab[6]][4]

    symbols = []
    for i in range(symtab[5] // 16):
        name, value, _, info, _, shndx = struct.unpack_from("<IIIBBH", data, symtab[4] + i * 16)
        name = data[strings + name:data.index(b"\0", strings + name)].decode()
        symbols.append((name, value, info & 0xF, (info >> 4) == STB_LOCAL, shndx))
    starts = {}
    for name, value, typ, local, shndx in symbols:
        if typ == STT_FUNC:
            starts.setdefault((shndx, value), []).append((name, local))

    def is_code(shndx):
        return shndx < len(sections) and sections[shndx][2] & SHF_EXECINSTR

    taken = set()
    for rel in (s for s in sections if s[1] == SHT_REL):
        patched = sections[rel[7]]
        for i in range(rel[5] // 8):
            offset, info = struct.unpack_from("<II", data, rel[4] + i * 8)
            kind, index = info & 0xFF, info >> 8
            if kind not in (R_386_32, R_386_16):
                continue
            name, _, typ, local, shndx = symbols[index]
            if typ == STT_SECTION and is_code(shndx):
                addend, = struct.unpack_from("<I" if kind == R_386_32 else "<H", data, patched[4] + offset)
                taken.update(starts.get((shndx, addend), []))
            elif typ == STT_FUNC or (shndx == 0 and name):
                taken.add((name, local))
    return taken, [group for group in starts.values() if len(group) > 1]


def load(objects):
    """The functions of all objects, the aliases among their names, and the
    functions a call through a pointer may reach."""
    functions, alias_of, taken = {}, {}, set()
    for obj in objects:
        ci = obj.with_suffix(".ci")
        if not ci.exists():
            continue
        source = read_graph(ci, functions)
        taken_here, groups = read_object(obj)

        def key(name, local):
            own = f"{source}:{name}"
            return own if local or own in functions else name

        for group in groups:
            forms = [form for name, _ in group for form in (f"{source}:{name}", name)]
            real = next((k for k in forms if k in functions and functions[k].bytes is not None), None)
            for form in forms:
                if real is not None and (form not in functions or functions[form].bytes is None):
                    alias_of[form] = real
        taken.update(key(name, local) for name, local in taken_here)
    # Taken code without a frame is the interrupt entries of the start-up
    # stub, which no C++ code calls: the allowance covers them.
    taken = {alias_of.get(k, k) for k in taken}
    taken = sorted(k for k in taken if k in functions and functions[k].bytes is not None)
    return functions, alias_of, taken


# ---- the worst chain --------------------------------------------------------

class Chains:
    def __init__(self, functions, alias_of, indirect_targets):
        self.functions = functions
        self.alias_of = alias_of
        self.indirect_targets = indirect_targets
        self.best = {}  # key -> (bytes, [key, ...]) of its worst chain
        self.open = []  # the chain being explored, to see recursion

    def worst(self, key):
        key = self.alias_of.get(key, key)
        if key in self.best:
            return self.best[key]
        if key in self.open:
            cycle = self.open[self.open.index(key):] + [key]
            raise Unbounded("recursion: " + " -> ".join(self.name(k) for k in cycle))
        self.open.append(key)
        own, callees = self.frame(key)
        deepest = (0, [])
        for callee in callees:
            below = self.worst(callee)
            if below[0] > deepest[0]:
                deepest = below
        self.open.pop()
        self.best[key] = (own + deepest[0], [key] + deepest[1])
        return self.best[key]

    def frame(self, key):
        if key == INDIRECT:
            return 0, self.indirect_targets
        f = self.functions.get(key)
        if f is None or f.bytes is None:
            raise Unbounded(f"no stack figure for {self.name(key)} (not compiled with -fcallgraph-info=su?)")
        if f.kind not in ("static", "dynamic,bounded"):
            raise Unbounded(f"{f.name} ({f.where}) takes stack the compiler cannot bound ({f.kind})")
        return f.bytes, f.calls

    def name(self, key):
        if key == INDIRECT:
            return "a call through a pointer"
        f = self.functions.get(key)
        return f.name if f is not None else key


# ---- the limits ---------------------------------------------------------------

def linker_room(script):
    """The least room the linker script keeps for the stack: the top of the
    segment less the limit its ASSERT puts on the end of the data."""
    m = re.search(r"__bss_end\s*<=\s*(0x[0-9A-Fa-f]+|\d+)", script.read_text())
    return None if m is None else SEGMENT - START_WORD - int(m.group(1), 0)


def map_room(map_file):
    """The room behind the data of this very image."""
    m = re.search(r"^\s+0x([0-9a-fA-F]+)\s+__bss_end = \.", map_file.read_text(), re.MULTILINE)
    return None if m is None else SEGMENT - START_WORD - int(m.group(1), 16)


def report(functions, chain, args, used):
    def where(f):
        return f.where.removeprefix(args.source_root) if args.source_root else f.where

    print(f"KOVA.EXE stack: {used} bytes at most, budget {args.budget}")
    print(f"Worst chain from {args.entry} (bytes, where, function):")
    through_pointer = False
    for key in chain:
        if key == INDIRECT:
            through_pointer = True
            continue
        f = functions[key]
        mark = "via a pointer: " if through_pointer else ""
        print(f"{f.bytes:7}  {where(f):<44} {mark}{f.name}")
        through_pointer = False
    print(f"{START_WORD:7}  {'':<44} the word DOS leaves at the top of the stack")
    print(f"{args.allowance:7}  {'':<44} allowance for interrupts, DOS and the BIOS")
    frames = sorted((f for f in functions.values() if f.bytes is not None), key=lambda f: -f.bytes)
    print(f"Largest frames:")
    for f in frames[: args.top]:
        print(f"{f.bytes:7}  {where(f):<44} {f.name}")


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("objects", nargs="+", type=pathlib.Path, help="the objects linked into the image")
    p.add_argument("--entry", required=True, help="symbol the chain starts from")
    p.add_argument("--budget", required=True, type=int, help="bytes the stack may take at most")
    p.add_argument("--allowance", type=int, default=0, help="bytes kept for interrupts")
    p.add_argument("--linker-script", type=pathlib.Path, help="for the least room the stack is kept")
    p.add_argument("--map", type=pathlib.Path, help="linker map, for the room this image leaves")
    p.add_argument("--source-root", default="", help="prefix left off the file names shown")
    p.add_argument("--top", type=int, default=8, help="how many of the largest frames to list")
    args = p.parse_args()

    for path in args.objects + [x for x in (args.linker_script, args.map) if x is not None]:
        if not path.exists():
            print(f"check_stack: {path} is missing", file=sys.stderr)
            return 2
    if args.linker_script is not None:
        kept = linker_room(args.linker_script)
        if kept is not None and args.budget > kept:
            print(f"check_stack: a budget of {args.budget} is more than the {kept} bytes the linker keeps",
                  file=sys.stderr)
            return 2
    try:
        functions, alias_of, taken = load(args.objects)
    except (ValueError, struct.error, IndexError) as e:
        print(f"check_stack: {e}", file=sys.stderr)
        return 2
    if args.entry not in functions:
        print(f"check_stack: entry {args.entry} not found", file=sys.stderr)
        return 2
    try:
        frames, chain = Chains(functions, alias_of, taken).worst(args.entry)
    except Unbounded as e:
        print(f"KOVA.EXE stack: cannot be bounded: {e}")
        return 1

    used = frames + START_WORD + args.allowance
    report(functions, chain, args, used)
    room = map_room(args.map) if args.map is not None else None
    if room is not None:
        print(f"This image leaves {room} bytes behind its data.")
        if used > room:
            print(f"KOVA.EXE stack: {used} bytes do not fit the {room} bytes behind the data")
            return 1
    if used > args.budget:
        print(f"KOVA.EXE stack: {used} bytes, over its budget of {args.budget}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
