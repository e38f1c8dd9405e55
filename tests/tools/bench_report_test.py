"""The benchmark report: tools/bench_ratios.py (table) and tools/bench_chart.py (SVG) on a small
Google Benchmark JSON fixture with repetitions, a yardstick, option suffixes and broken names."""

import json
import os
import re
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "..", "tools")
sys.path.insert(0, TOOLS)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree

import bench_chart  # noqa: E402
import bench_ratios  # noqa: E402

with open(os.path.join(HERE, "bench_fixture.json")) as f:
    DOC = json.load(f)


def by_pair(rows):
    return {(r.case, r.peer): r for r in rows}


class Ratios(unittest.TestCase):
    def setUp(self):
        self.rows, self.lonely, self.misnamed, self.failed = bench_ratios.rows_of(DOC)
        self.pairs = by_pair(self.rows)

    def test_median_ratio_and_spread_over_repetitions(self):
        r = self.pairs[("int_u32_dec", "peer_fmt")]
        self.assertAlmostEqual(r.ratio, 2.0)  # 22 ns (0.022 us) over 11 ns
        self.assertAlmostEqual(r.lo, 20 / 12)  # fastest peer run over slowest tavo run
        self.assertAlmostEqual(r.hi, 24 / 10)
        single = self.pairs[("int_u32_dec", "peer_to_chars")]
        self.assertAlmostEqual(single.ratio, 0.5)
        self.assertIsNone(single.lo)  # one run of the peer: no spread

    def test_option_parts_are_not_part_of_the_case(self):
        self.assertAlmostEqual(self.pairs[("mutex_contended/threads:4", "peer_std")].ratio, 2.0)
        self.assertAlmostEqual(self.pairs[("fs_copy_1gib", "peer_std")].ratio, 1.5)

    def test_rows_sorted_by_group_unknown_last(self):
        self.assertEqual([(r.group, r.case) for r in self.rows], [
            ("fmt", "int_u32_dec"), ("fmt", "int_u32_dec"), ("str", "utf8_validate_ascii"),
            ("io", "fs_copy_1gib"),
            ("sync", "mutex_contended/threads:4"), ("other", "zebra_case")])

    def test_below_one_marked_yardsticks_not(self):
        below = [(r.case, r.peer) for r in self.rows if r.below]
        self.assertEqual(below, [("int_u32_dec", "peer_to_chars")])
        ref = self.pairs[("utf8_validate_ascii", "ref_memchr")]
        self.assertTrue(ref.is_ref)
        self.assertFalse(ref.below)
        text, _ = bench_ratios.table(DOC)
        marked = [line for line in text.splitlines() if line.endswith("<1")]
        self.assertEqual(len(marked), 1)
        self.assertIn("to_chars", marked[0])
        self.assertIn("memchr (ref)", text)
        self.assertIn("5 pairs, 1 below 1.0", text)
        # The yardstick counts in no geometric mean.
        self.assertNotIn("memchr 0.50", text)
        self.assertIn("std 1.73 (2)", text)

    def test_a_loss_never_shows_as_one(self):
        self.assertEqual(bench_ratios.fmt_ratio(0.998), "0.99")
        self.assertEqual(bench_ratios.fmt_ratio(1.004), "1.00")

    def test_problems_listed(self):
        self.assertEqual(self.lonely, ["lonely", "parse_u64", "sort_u64_random"])
        self.assertEqual(self.misnamed, ["BM_misnamed"])
        self.assertEqual(self.failed, [("parse_u64/tavo", "short read")])
        text, _ = bench_ratios.table(DOC)
        for needle in ("unpaired: lonely", "misnamed: BM_misnamed", "failed: parse_u64/tavo: short read",
                       "[other] cases in no group"):
            self.assertIn(needle, text)

    def test_cpu_time(self):
        rows, _, _, _ = bench_ratios.rows_of(DOC, "cpu_time")
        self.assertAlmostEqual(by_pair(rows)[("int_u32_dec", "peer_fmt")].ratio, 0.5)

    def test_markdown_bolds_rows_below_one(self):
        md = bench_ratios.markdown(DOC, context=["2026-12-21 07:00 UTC", "load average: 1 2 3"])
        self.assertIn("2026-12-21 07:00 UTC", md)
        self.assertIn("| `int_u32_dec` | to_chars | 11 ns | 5.5 ns | **0.50** | - |", md)
        self.assertIn("| `int_u32_dec` | fmt | 11 ns | 22 ns | 2.00 | 1.67-2.40 |", md)
        self.assertIn("## sync:", md)
        self.assertIn("- `int_u32_dec` beside to_chars: 0.50", md)

    def test_group_filter_selects_its_group(self):
        names = {"fmt": ["int_u32_dec/tavo", "float_f64_shortest/peer_fmt", "template3/tavo"],
                 "num": ["parse_u64/tavo"], "collections": ["sort_u64_random/tavo", "btree_find/tavo"]}
        for group, members in names.items():
            regex = bench_ratios.group_filter(group)
            for other, others in names.items():
                for name in others:
                    self.assertEqual(bool(re.search(regex, name)), other == group, (group, name))
        self.assertIsNone(bench_ratios.group_filter("nosuchgroup"))

    def test_command_line(self):
        script = os.path.join(TOOLS, "bench_ratios.py")
        run = subprocess.run([sys.executable, script, os.path.join(HERE, "bench_fixture.json")],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("peer/tavo", run.stdout)
        run = subprocess.run([sys.executable, script, "--group-filter", "nosuchgroup"], capture_output=True)
        self.assertEqual(run.returncode, 1)


class Chart(unittest.TestCase):
    def test_one_bar_per_pair_from_the_one_line(self):
        rows, _, _, _ = bench_ratios.rows_of(DOC)
        svg = ET.fromstring(bench_chart.chart(DOC, context=["a run"]))
        ns = "{http://www.w3.org/2000/svg}"
        bars = [e for e in svg.iter(ns + "rect") if "bar" in e.get("class", "").split()]
        self.assertEqual(len(bars), len(rows))
        one = None
        for line in svg.iter(ns + "line"):
            if line.get("stroke-width") == "1.5":
                one = float(line.get("x1"))
        self.assertIsNotNone(one, "no 1.0 line")
        for row, bar in zip(rows, bars):
            kind = bar.get("class").split()[1]
            self.assertEqual(kind, "ref" if row.is_ref else "slower" if row.below else "faster")
            left, width = float(bar.get("x")), float(bar.get("width"))
            # Log scale: a bar runs from the 1.0 line to its ratio, left for a loss.
            if row.ratio >= 1:
                self.assertAlmostEqual(left, one, delta=0.1)
            else:
                self.assertAlmostEqual(left + width, one, delta=0.1)
        by_ratio = {round(r.ratio, 2): float(b.get("width")) for r, b in zip(rows, bars)}
        self.assertAlmostEqual(by_ratio[2.0], by_ratio[0.5], delta=0.2)  # 2x and 1/2x: same length
        self.assertIn("a run", "".join(svg.itertext()))


if __name__ == "__main__":
    unittest.main()
