#!/usr/bin/env python3
"""Writes the trampolines through which a shared library calls libraries it
loads only when it first needs them (Linux, x86-64).

Every symbol the archive's objects import that one of the given libraries
defines gets a hidden definition of the same name: a function becomes a
trampoline that jumps through a slot, filled on its first call by
lazy_bind_resolver.cpp; a variable becomes a copy of the same size, which the
resolver fills from the library's after each call of one of the listed init
functions (which take their arguments in registers and return an integer or
nothing), whose values the libraries set. Since the objects then find every such symbol in the
library being linked, --as-needed drops the libraries from its NEEDED list.

  lazy_bind.py --nm NM --objdump OBJDUMP --archive LIB.a --out FILE.S
               [--init NAME]... LIBRARY.so...

A function's address taken in the objects is its trampoline's: calling it
calls the function, but it compares unequal to the address the libraries
hold, so the objects must not hand one to a library that compares it.

A variable the objects import with no init function listed fails the build,
and so does a symbol of the libraries that is neither function nor variable.
"""

import argparse
import os
import re
import subprocess
import sys

FUNCTION_TYPES = set("TtWiI")
DATA_TYPES = set("DdBbRrVvGgSs")


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def soname(objdump, path):
    for line in run(objdump, "-p", path).splitlines():
        fields = line.split()
        if len(fields) == 2 and fields[0] == "SONAME":
            return fields[1]
    return os.path.basename(path)


def defined(nm, path):
    """name -> (type letter, size) of the library's dynamic definitions."""
    out = {}
    for line in run(nm, "-D", "--defined-only", "-S", path).splitlines():
        fields = line.split()
        if len(fields) == 4:
            _, size, kind, name = fields
        elif len(fields) == 3:
            _, kind, name = fields
            size = "0"
        else:
            continue
        name = name.split("@")[0]
        out.setdefault(name, (kind, int(size, 16)))
    return out


def imported(nm, archive):
    """The symbols the archive's objects use and none of them defines."""
    undefined, own = set(), set()
    for line in run(nm, "-P", archive).splitlines():
        fields = line.split()
        if len(fields) < 2:
            continue  # a member's heading
        name, kind = fields[0], fields[1]
        if kind == "U":
            undefined.add(name)
        elif kind not in "wv":
            own.add(name)
    return undefined - own


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--nm", required=True)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--archive", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--init", action="append", default=[])
    parser.add_argument("libraries", nargs="+")
    args = parser.parse_args()

    libraries = [(soname(args.objdump, path), defined(args.nm, path)) for path in args.libraries]

    def owner(name):
        for index, (_, symbols) in enumerate(libraries):
            if name in symbols:
                return index, symbols[name]
        return None

    functions, data = [], []
    wanted = imported(args.nm, args.archive)
    for name in sorted(wanted | set(args.init)):
        found = owner(name)
        if found is None:
            if name in args.init:
                sys.exit(f"lazy_bind: {name} is in none of the libraries")
            continue
        index, (kind, size) = found
        if kind in FUNCTION_TYPES:
            functions.append((name, index))
        elif kind in DATA_TYPES:
            if size == 0:
                sys.exit(f"lazy_bind: {name} is a variable of unknown size")
            data.append((name, index, size))
        else:
            sys.exit(f"lazy_bind: {name} is a symbol of kind {kind}, neither function nor variable")
    if data and not args.init:
        sys.exit("lazy_bind: " + ", ".join(name for name, _, _ in data) +
                 " imported, but no init function is named to fill them")

    def label(name):
        return f"halvix_lazy_real_{name}" if name in args.init else name

    lines = [
        "# Written by cmake/lazy_bind/lazy_bind.py: do not edit.",
        '\t.section .note.GNU-stack,"",@progbits',
        "\t.text",
    ]
    for number, (name, _) in enumerate(functions):
        symbol = label(name)
        lines += [
            f"\t.globl {symbol}",
            f"\t.hidden {symbol}",
            f"\t.type {symbol}, @function",
            "\t.p2align 4",
            f"{symbol}:",
            "\tendbr64",
            f"\tmovq halvix_lazy_slots+{8 * number}(%rip), %r11",
            "\ttestq %r11, %r11",
            "\tjz 1f",
            "\tjmp *%r11",
            f"1:\tmovl ${number}, %r11d",
            "\tjmp halvix_lazy_enter",
            f"\t.size {symbol}, .-{symbol}",
        ]
    # The first call of any trampoline: every argument register is kept
    # (%al counts the vector registers of a variadic call), the resolver
    # loads and binds, and the call goes on to the real function with the
    # stack as the caller left it.
    # An init function runs the real one, then copies the variables; its
    # integer result is kept.
    for init in args.init:
        lines += [
            f"\t.globl {init}",
            f"\t.hidden {init}",
            f"\t.type {init}, @function",
            "\t.p2align 4",
            f"{init}:",
            "\t.cfi_startproc",
            "\tendbr64",
            "\tpushq %rbp",
            "\t.cfi_def_cfa_offset 16",
            "\t.cfi_offset %rbp, -16",
            "\tmovq %rsp, %rbp",
            "\t.cfi_def_cfa_register %rbp",
            f"\tcall {label(init)}",
            "\tpushq %rax",
            "\tpushq %rdx",
            "\tcall halvix_lazy_copy_variables",
            "\tpopq %rdx",
            "\tpopq %rax",
            "\tpopq %rbp",
            "\t.cfi_def_cfa %rsp, 8",
            "\tret",
            "\t.cfi_endproc",
            f"\t.size {init}, .-{init}",
        ]
    lines += [
        "\t.p2align 4",
        "\t.type halvix_lazy_enter, @function",
        "halvix_lazy_enter:",
        "\t.cfi_startproc",
        "\tpushq %rbp",
        "\t.cfi_def_cfa_offset 16",
        "\t.cfi_offset %rbp, -16",
        "\tmovq %rsp, %rbp",
        "\t.cfi_def_cfa_register %rbp",
        "\tpushq %rdi", "\tpushq %rsi", "\tpushq %rdx", "\tpushq %rcx",
        "\tpushq %r8", "\tpushq %r9", "\tpushq %rax", "\tpushq %r10",
        "\tsubq $128, %rsp",
    ]
    lines += [f"\tmovaps %xmm{i}, {16 * i}(%rsp)" for i in range(8)]
    lines += [
        "\tmovl %r11d, %edi",
        "\tcall halvix_lazy_resolve",
        "\tmovq %rax, %r11",
    ]
    lines += [f"\tmovaps {16 * i}(%rsp), %xmm{i}" for i in range(8)]
    lines += [
        "\taddq $128, %rsp",
        "\tpopq %r10", "\tpopq %rax", "\tpopq %r9", "\tpopq %r8",
        "\tpopq %rcx", "\tpopq %rdx", "\tpopq %rsi", "\tpopq %rdi",
        "\tpopq %rbp",
        "\t.cfi_def_cfa %rsp, 8",
        "\tjmp *%r11",
        "\t.cfi_endproc",
        "\t.size halvix_lazy_enter, .-halvix_lazy_enter",
    ]

    def table(name, directive, values, section=".data.rel.ro"):
        out = [f"\t.section {section},\"aw\"", "\t.p2align 3", f"\t.globl {name}", f"\t.hidden {name}", f"{name}:"]
        out += [f"\t{directive} {value}" for value in values] or ["\t.quad 0"]
        return out

    lines += ["\t.bss", "\t.p2align 3", "\t.globl halvix_lazy_slots", "\t.hidden halvix_lazy_slots",
              "halvix_lazy_slots:", f"\t.zero {8 * max(1, len(functions))}"]
    for name, _, size in data:
        lines += [f"\t.globl {name}", f"\t.hidden {name}", f"\t.type {name}, @object", "\t.p2align 3",
                  f"{name}:", f"\t.zero {size}", f"\t.size {name}, {size}"]

    strings = ["\t.section .rodata.str1.1,\"aMS\",@progbits,1"]
    def string(kind, number, text):
        strings.extend([f".Lname_{kind}{number}:", f'\t.asciz "{text}"'])
        return f".Lname_{kind}{number}"

    lines += table("halvix_lazy_counts", ".long", [len(functions), len(libraries), len(data)])
    lines += table("halvix_lazy_sonames", ".quad", [string("l", i, so) for i, (so, _) in enumerate(libraries)])
    lines += table("halvix_lazy_names", ".quad", [string("f", i, name) for i, (name, _) in enumerate(functions)])
    lines += table("halvix_lazy_library_of", ".long", [library for _, library in functions])
    lines += table("halvix_lazy_data_names", ".quad", [string("d", i, name) for i, (name, _, _) in enumerate(data)])
    lines += table("halvix_lazy_data_library_of", ".long", [library for _, library, _ in data])
    lines += table("halvix_lazy_data", ".quad", [name for name, _, _ in data])
    lines += table("halvix_lazy_data_sizes", ".quad", [size for _, _, size in data])
    lines += strings

    text = "\n".join(lines) + "\n"
    try:
        with open(args.out) as current:
            if current.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(args.out, "w") as out:
        out.write(text)


if __name__ == "__main__":
    main()
