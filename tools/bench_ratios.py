#!/usr/bin/env python3
"""Print the table of ratios from a Google Benchmark JSON file.

Benchmarks are named `<case>/<impl>[/<arg>...]`, where <impl> is `tavo` for
ours and `peer_<name>` for what we measure against (see bench/README.md).
Each peer row shows peer_time / tavo_time: above 1 means libtavo is faster.

Usage: bench_ratios.py RESULTS.json [--cpu]   (--cpu: compare cpu_time)
       bench_ratios.py --self-test
"""

import json
import math
import sys

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def split_name(name):
    """(case key, impl) for a conforming name, else None."""
    parts = name.split("/")
    for i, p in enumerate(parts):
        if p == "tavo" or p.startswith("peer_"):
            return "/".join(parts[:i] + parts[i + 1:]), p
    return None


def collect(doc, field):
    """{case: {impl: ns}}, preferring the median when repetitions were run."""
    times, unmatched = {}, []
    rows = doc.get("benchmarks", [])
    has_median = any(r.get("aggregate_name") == "median" for r in rows)
    for r in rows:
        if r.get("error_occurred"):
            continue
        if has_median:
            if r.get("aggregate_name") != "median":
                continue
        elif r.get("run_type") == "aggregate":
            continue
        name = r.get("run_name", r["name"])
        split = split_name(name)
        if split is None:
            unmatched.append(name)
            continue
        case, impl = split
        ns = r[field] * UNIT_NS[r.get("time_unit", "ns")]
        times.setdefault(case, {})[impl] = ns
    return times, unmatched


def fmt_ns(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def table(doc, field="real_time"):
    times, unmatched = collect(doc, field)
    rows, by_peer, lonely = [], {}, []
    for case in sorted(times):
        impls = times[case]
        peers = sorted(i for i in impls if i != "tavo")
        if "tavo" not in impls or not peers:
            lonely.append(case)
            continue
        ours = impls["tavo"]
        for peer in peers:
            ratio = impls[peer] / ours if ours > 0 else math.inf
            rows.append((case, fmt_ns(ours), peer[len("peer_"):], fmt_ns(impls[peer]), ratio))
            by_peer.setdefault(peer[len("peer_"):], []).append(ratio)
    out = []
    head = ("case", "tavo", "peer", "peer time", "peer/tavo")
    if rows:
        cells = [head] + [(c, t, p, pt, f"{r:.2f}") for c, t, p, pt, r in rows]
        widths = [max(len(row[i]) for row in cells) for i in range(len(head))]
        line = lambda row: "  ".join(
            v.ljust(w) if i < 4 else v.rjust(w) for i, (v, w) in enumerate(zip(row, widths)))
        out.append(line(cells[0]))
        out.append("  ".join("-" * w for w in widths))
        out.extend(line(row) for row in cells[1:])
        out.append("")
        for peer in sorted(by_peer):
            rs = [r for r in by_peer[peer] if 0 < r < math.inf]
            if rs:
                gm = math.exp(sum(math.log(r) for r in rs) / len(rs))
                out.append(f"geometric mean vs {peer}: {gm:.2f} over {len(rs)} case(s)")
    else:
        out.append("no benchmark pairs found")
    for case in lonely:
        out.append(f"unpaired: {case} (needs both /tavo and /peer_<name>)")
    for name in unmatched:
        out.append(f"misnamed: {name} (no /tavo or /peer_<name> component)")
    return "\n".join(out), rows


def self_test():
    doc = {"benchmarks": [
        {"name": "fmt_int/tavo/64", "run_type": "iteration", "real_time": 10.0,
         "cpu_time": 10.0, "time_unit": "ns"},
        {"name": "fmt_int/peer_fmt/64", "run_type": "iteration", "real_time": 25.0,
         "cpu_time": 5.0, "time_unit": "ns"},
        {"name": "fmt_int/peer_printf/64", "run_type": "iteration", "real_time": 0.005,
         "cpu_time": 0.005, "time_unit": "us"},
        {"name": "sort/tavo", "run_type": "iteration", "real_time": 2.0,
         "cpu_time": 2.0, "time_unit": "ms"},
        {"name": "lonely/tavo", "run_type": "iteration", "real_time": 1.0,
         "cpu_time": 1.0, "time_unit": "ns"},
        {"name": "BM_misnamed", "run_type": "iteration", "real_time": 1.0,
         "cpu_time": 1.0, "time_unit": "ns"},
    ]}
    failures = []
    text, rows = table(doc)
    got = {(c, p): round(r, 6) for c, _, p, _, r in rows}
    want = {("fmt_int/64", "fmt"): 2.5, ("fmt_int/64", "printf"): 0.5}
    if got != want:
        failures.append(f"real_time ratios {got}, want {want}")
    _, rows = table(doc, "cpu_time")
    if [round(r[4], 6) for r in rows if r[2] == "fmt"] != [0.5]:
        failures.append("cpu_time not used with --cpu")
    for needle in ("unpaired: lonely", "unpaired: sort", "misnamed: BM_misnamed"):
        if needle not in text:
            failures.append(f"missing {needle!r} in:\n{text}")
    # With repetitions, the median aggregate is the figure, not the runs.
    reps = {"benchmarks": [
        {"name": "x/tavo", "run_name": "x/tavo", "run_type": "iteration",
         "real_time": 100.0, "cpu_time": 1, "time_unit": "ns"},
        {"name": "x/tavo_median", "run_name": "x/tavo", "run_type": "aggregate",
         "aggregate_name": "median", "real_time": 4.0, "cpu_time": 1, "time_unit": "ns"},
        {"name": "x/tavo_mean", "run_name": "x/tavo", "run_type": "aggregate",
         "aggregate_name": "mean", "real_time": 50.0, "cpu_time": 1, "time_unit": "ns"},
        {"name": "x/peer_std_median", "run_name": "x/peer_std", "run_type": "aggregate",
         "aggregate_name": "median", "real_time": 12.0, "cpu_time": 1, "time_unit": "ns"},
    ]}
    _, rows = table(reps)
    if [round(r[4], 6) for r in rows] != [3.0]:
        failures.append(f"median aggregates: rows {rows}")
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


def main(argv):
    args = argv[1:]
    if args == ["--self-test"]:
        return self_test()
    field = "cpu_time" if "--cpu" in args else "real_time"
    files = [a for a in args if not a.startswith("--")]
    if len(files) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    with open(files[0]) as f:
        doc = json.load(f)
    text, rows = table(doc, field)
    print(text)
    return 0 if rows else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
