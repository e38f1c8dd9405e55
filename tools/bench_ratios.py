#!/usr/bin/env python3
"""The table of ratios from a Google Benchmark JSON file.

Benchmarks are named `<case>/<impl>[/<arg>...]`, where <impl> is `tavo` for
ours, `peer_<name>` for an equal doing the same work, and `ref_<name>` for a
yardstick that does less (a bare memchr beside validation, a direct call beside
catch_unwind): see bench/README.md. Each row shows peer_time / tavo_time, the
median over repetitions: above 1 means libtavo is faster. The spread is the
range the ratio takes over the repetitions (slowest peer run over fastest
tavo run, and the other way round). Rows are sorted by group (GROUPS below).

Usage: bench_ratios.py RESULTS.json [--cpu] [--markdown OUT.md] [--context LINE]...
       bench_ratios.py --group-filter NAME   (the benchmark regex of a group)
       bench_ratios.py --groups              (list the groups)
  --cpu         compare cpu_time instead of real_time
  --markdown    also write the table as Markdown, the --context lines above it
"""

import json
import math
import re
import statistics
import sys

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

# Groups in display order: (name, what it holds, regex matched at the start of a case name).
GROUPS = [
    ("fmt", "formatting", r"template3|format_|int_|digits_|routine_dec_|float_"),
    ("num", "number parsing", r"parse_"),
    ("str", "text and byte search, UTF-8, C strings", r"memchr|memrchr|find_|utf8_|c_string_|string_"),
    ("collections", "vectors, maps, sorting", r"vec_|btree_|hash_map_|sort_"),
    ("hash", "hashing, CPU features", r"hash_bytes|cpu_feature_"),
    ("io", "standard streams, buffers, files", r"print_lines_|bufwriter_|read_to_end|fs_"),
    ("sync", "locks, Once, thread-locals, threads, channels", r"mutex_|rwlock_|once_|local_key_|park_|thread_|channel_|scope_"),
    ("os", "environment, processes, time, paths", r"env_|process_|instant_|path_"),
    ("net", "addresses, sockets", r"addr_|tcp_"),
    ("panic", "panics, backtraces", r"catch_unwind_|panic_|resolve_|capture_"),
]
OTHER = "other"

# Name parts Google Benchmark adds for options (UseRealTime, Iterations(n), ...): not part of the case.
_OPTION_PART = re.compile(r"^(real_time|manual_time|process_time|iterations:\d+|min_time:.*|repeats:\d+)$")


def group_of(case):
    for name, _, regex in GROUPS:
        if re.match(f"(?:{regex})", case):
            return name
    return OTHER


def group_filter(name):
    """The --benchmark_filter regex running one group, or None for an unknown name."""
    for g, _, regex in GROUPS:
        if g == name:
            return f"^({regex})"
    return None


def split_name(name):
    """(case key, impl) for a conforming name, else None."""
    parts = [p for p in name.split("/") if not _OPTION_PART.match(p)]
    for i, p in enumerate(parts):
        if p == "tavo" or p.startswith("peer_") or p.startswith("ref_"):
            return "/".join(parts[:i] + parts[i + 1:]), p
    return None


class Times:
    """One benchmark's figures: the median and every repetition, in ns."""

    def __init__(self):
        self.median = None
        self.runs = []

    def value(self):
        if self.median is not None:
            return self.median
        return statistics.median(self.runs) if self.runs else None


def collect(doc, field):
    """({case: {impl: Times}}, misnamed names, failed (name, message))."""
    times, unmatched, failed = {}, [], []
    for r in doc.get("benchmarks", []):
        name = r.get("run_name", r["name"])
        if r.get("error_occurred"):
            failed.append((name, r.get("error_message", "")))
            continue
        kind = r.get("aggregate_name") if r.get("run_type") == "aggregate" else "run"
        if kind not in ("run", "median"):
            continue
        split = split_name(name)
        if split is None:
            if name not in unmatched:
                unmatched.append(name)
            continue
        case, impl = split
        ns = r[field] * UNIT_NS[r.get("time_unit", "ns")]
        t = times.setdefault(case, {}).setdefault(impl, Times())
        if kind == "median":
            t.median = ns
        else:
            t.runs.append(ns)
    return times, unmatched, sorted(set(failed))


class Row:
    def __init__(self, group, case, peer, ours, theirs, lo, hi):
        self.group, self.case, self.peer = group, case, peer
        self.ours, self.theirs = ours, theirs
        self.ratio = theirs / ours if ours > 0 else math.inf
        self.lo, self.hi = lo, hi
        self.is_ref = peer.startswith("ref_")
        self.peer_name = peer.split("_", 1)[1]

    @property
    def below(self):
        return not self.is_ref and self.ratio < 1.0


def rows_of(doc, field="real_time"):
    """(rows sorted by group then case then peer, unpaired cases, misnamed names, failures)."""
    times, unmatched, failed = collect(doc, field)
    order = {g[0]: i for i, g in enumerate(GROUPS)}
    rows, lonely = [], []
    for case, impls in times.items():
        peers = sorted(i for i in impls if i != "tavo")
        ours = impls.get("tavo")
        if ours is None or ours.value() is None or not peers:
            lonely.append(case)
            continue
        for peer in peers:
            theirs = impls[peer]
            if theirs.value() is None:
                continue
            lo = hi = None
            if len(ours.runs) > 1 and len(theirs.runs) > 1 and min(ours.runs) > 0:
                lo = min(theirs.runs) / max(ours.runs)
                hi = max(theirs.runs) / min(ours.runs)
            rows.append(Row(group_of(case), case, peer, ours.value(), theirs.value(), lo, hi))
    rows.sort(key=lambda r: (order.get(r.group, len(order)), r.case, r.is_ref, r.peer))
    return rows, sorted(lonely), unmatched, failed


def fmt_ns(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def fmt_ratio(r):
    if r == math.inf:
        return "inf"
    # Rounded down below 1, so that a loss never shows as 1.00.
    return f"{math.floor(r * 100) / 100:.2f}" if r < 1 else f"{r:.2f}"


def spread(row):
    return "-" if row.lo is None else f"{row.lo:.2f}-{row.hi:.2f}"


def peer_label(row):
    return row.peer_name + (" (ref)" if row.is_ref else "")


def counts(rows):
    pairs = [r for r in rows if not r.is_ref]
    return (f"{len(pairs)} pairs, {sum(r.below for r in pairs)} below 1.0 (marked <1); "
            f"{len(rows) - len(pairs)} yardstick rows (ref) beside them")


def geometric_means(rows):
    """["peer mean (pairs)", ...] over the pairs, yardsticks left out."""
    by_peer = {}
    for r in rows:
        if not r.is_ref and 0 < r.ratio < math.inf:
            by_peer.setdefault(r.peer_name, []).append(r.ratio)
    means = []
    for peer in sorted(by_peer):
        rs = by_peer[peer]
        gm = math.exp(sum(math.log(x) for x in rs) / len(rs))
        means.append(f"{peer} {gm:.2f} ({len(rs)})")
    return means


def summary(rows):
    """Closing lines: the count of pairs below 1.0 and a geometric mean per peer."""
    out = [counts(rows)]
    means = geometric_means(rows)
    line = "geometric mean per peer (pairs):"
    for m in means:
        if len(line) + len(m) > 98:
            out.append(line.rstrip(","))
            line = "   "
        line += f" {m},"
    if means:
        out.append(line.rstrip(","))
    return out


def problems(lonely, unmatched, failed):
    out = [f"unpaired: {c} (needs both /tavo and /peer_<name>)" for c in lonely]
    out += [f"misnamed: {n} (no /tavo, /peer_<name> or /ref_<name> component)" for n in unmatched]
    out += [f"failed: {n}: {m}" for n, m in failed]
    return out


def table(doc, field="real_time"):
    """(text of the table, rows)."""
    rows, lonely, unmatched, failed = rows_of(doc, field)
    if not rows:
        return "\n".join(["no benchmark pairs found"] + problems(lonely, unmatched, failed)), rows
    head = ("pair", "peer", "tavo", "peer time", "peer/tavo", "spread", "")
    cells = {}
    for r in rows:
        cells.setdefault(r.group, []).append(
            (r.case, peer_label(r), fmt_ns(r.ours), fmt_ns(r.theirs), fmt_ratio(r.ratio), spread(r),
             "<1" if r.below else ""))
    everything = [head] + [c for g in cells.values() for c in g]
    widths = [max(len(c[i]) for c in everything) for i in range(len(head))]

    def line(c):
        return "  ".join(v.ljust(w) if i < 2 or i == 6 else v.rjust(w)
                         for i, (v, w) in enumerate(zip(c, widths))).rstrip()

    out = [line(head), "  ".join("-" * w for w in widths[:-1])]
    titles = {g[0]: g[1] for g in GROUPS}
    for group, group_cells in cells.items():
        out.append(f"[{group}] {titles.get(group, 'cases in no group: add them to GROUPS in tools/bench_ratios.py')}")
        last_case = None
        for c in group_cells:
            shown = c if c[0] != last_case else ("",) + c[1:]
            out.append(line(shown))
            last_case = c[0]
    out.append("")
    out += summary(rows)
    out += problems(lonely, unmatched, failed)
    return "\n".join(out), rows


def markdown(doc, field="real_time", context=()):
    rows, lonely, unmatched, failed = rows_of(doc, field)
    out = ["# Benchmark ratios", ""]
    out += [f"{c}  " for c in context]
    out += ["", "peer time / tavo time, the median of the repetitions: above 1 means libtavo is faster. "
            "The spread is the range of the ratio over the repetitions; ratios in **bold** are below "
            "1.0; *(ref)* rows are yardsticks that do less than the operation (not counted as pairs).",
            "", counts(rows).replace(" (marked <1)", "") + ".", "",
            "Geometric mean per peer (pairs): " + ", ".join(geometric_means(rows)) + "."]
    titles = {g[0]: g[1] for g in GROUPS}
    group = None
    for r in rows:
        if r.group != group:
            group = r.group
            out += ["", f"## {group}: {titles.get(group, 'cases in no group')}", "",
                    "| pair | peer | tavo | peer time | peer/tavo | spread |",
                    "| --- | --- | ---: | ---: | ---: | ---: |"]
        ratio = fmt_ratio(r.ratio)
        peer = f"{r.peer_name} *(ref)*" if r.is_ref else r.peer_name
        cells = [f"`{r.case}`", peer, fmt_ns(r.ours), fmt_ns(r.theirs), ratio, spread(r)]
        if r.below:
            cells[4] = f"**{ratio}**"
        out.append("| " + " | ".join(cells) + " |")
    below = [r for r in rows if r.below]
    if below:
        out += ["", "## Below 1.0", ""]
        out += [f"- `{r.case}` beside {r.peer_name}: {fmt_ratio(r.ratio)}" for r in below]
    issues = problems(lonely, unmatched, failed)
    if issues:
        out += ["", "## Not measured", ""] + [f"- {p}" for p in issues]
    return "\n".join(out).rstrip() + "\n"


def main(argv):
    args = argv[1:]
    if args[:1] == ["--groups"]:
        for name, what, _ in GROUPS:
            print(f"{name:12} {what}")
        return 0
    if args[:1] == ["--group-filter"] and len(args) == 2:
        regex = group_filter(args[1])
        if regex is None:
            return 1
        print(regex)
        return 0
    field, files, md, context = "real_time", [], None, []
    it = iter(args)
    for a in it:
        if a == "--cpu":
            field = "cpu_time"
        elif a == "--markdown":
            md = next(it, None)
        elif a == "--context":
            context.append(next(it, ""))
        elif a.startswith("--"):
            files = []
            break
        else:
            files.append(a)
    if len(files) != 1 or (md is None and "--markdown" in args):
        print(__doc__, file=sys.stderr)
        return 2
    with open(files[0]) as f:
        doc = json.load(f)
    text, rows = table(doc, field)
    print(text)
    if md:
        with open(md, "w") as f:
            f.write(markdown(doc, field, context))
    return 0 if rows else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
