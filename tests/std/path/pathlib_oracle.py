#!/usr/bin/env python3
"""Answers path questions with pathlib.PurePosixPath, for the path tests.

Each input line is a request, tab-separated:
    Q <path>            -> parts, parent parts, name, stem, suffix, absolute, parents, with_name(x),
                           with_suffix(.x)
    P <path> <base>     -> relative_to result (or !), comparison (-1/0/1)
A list of parts is joined with '|'; the parents, each marked with '#', with ';'. A raising call gives '!'.
"""
import sys
from pathlib import PurePosixPath


def parts(p):
    return "|".join(p.parts)


def attempt(f):
    try:
        return parts(f())
    except ValueError:
        return "!"


for line in sys.stdin:
    fields = line.rstrip("\n").split("\t")
    if fields[0] == "Q":
        p = PurePosixPath(fields[1])
        out = [
            parts(p),
            parts(p.parent),
            p.name,
            p.stem,
            p.suffix,
            "1" if p.is_absolute() else "0",
            ";".join("#" + parts(a) for a in p.parents),
            attempt(lambda: p.with_name("x")),
            attempt(lambda: p.with_suffix(".x")),
        ]
    else:
        a, b = PurePosixPath(fields[1]), PurePosixPath(fields[2])
        rel = attempt(lambda: a.relative_to(b))
        cmp = -1 if a < b else (1 if a > b else 0)
        out = [rel, str(cmp)]
    print("\t".join(out))
