#!/usr/bin/env python3
"""Prints a corpus of byte strings with Python's strict and lossy UTF-8 decoding of each.

One line per case: hex bytes, then the strict result ("ok", or valid_up_to and error_len with
"-" for an input that ends inside a sequence), then the hex of bytes.decode('utf-8', 'replace')
re-encoded. The corpus: every lead byte alone, followed by each kind of second byte and cut at
every length; surrogates, overlongs, values above U+10FFFF; and seeded random strings biased
towards UTF-8-like bytes, some long enough for the word and vector loops."""

import random
import sys

SEED = 20241


def cases():
    conts = [0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF]
    others = [0x00, 0x41, 0x7F, 0xC0, 0xC2, 0xE0, 0xF0, 0xFF]
    for lead in range(256):
        yield bytes([lead])
        for b in conts + others:
            yield bytes([lead, b])
            for c in (0x80, 0xBF, 0x41, 0xC3):
                yield bytes([lead, b, c])
                yield bytes([lead, b, c, 0x80])
                yield bytes([lead, b, c, 0x41])
    hand = [
        b"", b"a\xc3", b"a\x80b", b"\xe0\x80\x80", b"\xed\xa0\x80", b"\xed\x9f\xbf",
        b"\xf4\x90\x80\x80", b"\xf4\x8f\xbf\xbf", b"\xe2\x82\x41", b"\xf0\x9f\x98\x41",
        b"a\xe2\x82A", b"\xc0\x80", b"\xc1\xbf", b"\xf5\x80\x80\x80", b"\xf8\x88\x80\x80\x80",
        b"\xef\xbf\xbd", b"\xf0\x90\x80\x80", b"\xf0\x8f\xbf\xbf", b"\xe0\x9f\xbf",
        b"\xe0\xa0\x80", b"\xed\xbf\xbf", "é€😀".encode(), "é€😀".encode()[:-1],
    ]
    yield from hand
    rnd = random.Random(SEED)
    pieces = [b"a", b"Zq9 ", "é".encode(), "Ω".encode(), "€".encode(), "中文".encode(),
              "😀".encode(), "\U0010ffff".encode(), b"\x80", b"\xc3", b"\xe2\x82", b"\xf0\x9f\x98",
              b"\xed\xa0\x80", b"\xc0\xaf", b"\xf4\x90\x80\x80", b"\xff", b"\xe0\x80"]
    for n in range(600):
        if n % 3 == 0:
            yield bytes(rnd.randrange(256) for _ in range(rnd.randrange(1, 40)))
        else:
            # Long ASCII stretches let the word and vector loops engage before the bytes.
            k = rnd.choice([1, 5, 40, 100, 300])
            s = b"".join(rnd.choice(pieces[:8]) for _ in range(k))
            for _ in range(rnd.randrange(0, 3)):
                at = rnd.randrange(len(s) + 1)
                s = s[:at] + rnd.choice(pieces) + s[at:]
            yield s


def strict(b):
    try:
        b.decode("utf-8")
        return "ok"
    except UnicodeDecodeError as e:
        if e.reason == "unexpected end of data":
            return f"{e.start} -"
        return f"{e.start} {e.end - e.start}"


def main():
    out = sys.stdout
    for b in cases():
        lossy = b.decode("utf-8", "replace").encode("utf-8")
        out.write(f"{b.hex() or '-'} {strict(b)} {lossy.hex() or '-'}\n")


main()
