#!/usr/bin/env python3
"""A bar chart of the benchmark ratios, as an SVG file (no plotting library needed).

One bar per pair, grouped as in the table of tools/bench_ratios.py, on a log
scale around the 1.0 line: a bar to the right means libtavo is faster, to the
left the peer is. Bars below 1.0 have their own colour, yardsticks (ref_) are
grey, and a thin line over each bar spans its spread over the repetitions.

Usage: bench_chart.py RESULTS.json OUT.svg [MORE.svg...] [--cpu] [--context LINE]
"""

import json
import math
import sys
from xml.sax.saxutils import escape

import bench_ratios

WIDTH = 980
LABEL_RIGHT = 360  # labels end here, the plot starts a little after
PLOT_LEFT, PLOT_RIGHT = 372, WIDTH - 70
ROW = 16
BAR = 11
FONT = "font-family:DejaVu Sans Mono,Menlo,Consolas,monospace;font-size:11px"
COLOURS = {"faster": "#3a78c2", "slower": "#d9502e", "ref": "#a6a6a6"}


def scale(rows):
    """(lowest, highest) powers of two shown, always around 1/2 .. 2."""
    values = [v for r in rows for v in (r.ratio, r.lo, r.hi) if v is not None and 0 < v < math.inf]
    lo = min(values + [0.5])
    hi = max(values + [2.0])
    return math.floor(math.log2(lo)), math.ceil(math.log2(hi))


def tick_label(p):
    return f"{2.0 ** p:g}"


def chart(doc, field="real_time", context=()):
    rows, _, _, _ = bench_ratios.rows_of(doc, field)
    lo_p, hi_p = scale(rows)
    span = hi_p - lo_p

    def x(v):
        v = min(max(v, 2.0 ** lo_p), 2.0 ** hi_p)
        return PLOT_LEFT + (math.log2(v) - lo_p) / span * (PLOT_RIGHT - PLOT_LEFT)

    titles = {g[0]: g[1] for g in bench_ratios.GROUPS}
    top = 62 + 15 * len(context)
    body, y, group, last_case = [], top + 22, None, None
    for r in rows:
        if r.group != group:
            group = r.group
            y += 6
            body.append(f'<rect x="0" y="{y}" width="{WIDTH}" height="{ROW + 2}" fill="#eef1f5"/>')
            body.append(f'<text x="10" y="{y + 13}" style="{FONT};font-weight:bold">'
                        f'{escape(group)} <tspan style="font-weight:normal" fill="#555">'
                        f'{escape(titles.get(group, "cases in no group"))}</tspan></text>')
            y += ROW + 4
        kind = "ref" if r.is_ref else "slower" if r.below else "faster"
        label = f"{r.case}  {bench_ratios.peer_label(r)}"
        x0, x1 = x(1.0), x(r.ratio)
        left, width = min(x0, x1), max(abs(x1 - x0), 1.0)
        # A case with several peers: its name is greyed after the first row, the peer stands out.
        case_colour = "#999" if r.case == last_case else "#222"
        last_case = r.case
        body.append(f'<text x="{LABEL_RIGHT}" y="{y + 10}" text-anchor="end" style="{FONT}">'
                    f'<tspan fill="{case_colour}">{escape(r.case)}</tspan>  '
                    f'<tspan fill="#1d3f6e" font-weight="bold">{escape(bench_ratios.peer_label(r))}</tspan>'
                    f'</text>')
        body.append(f'<rect class="bar {kind}" x="{left:.1f}" y="{y + (ROW - BAR) / 2:.1f}" '
                    f'width="{width:.1f}" height="{BAR}" fill="{COLOURS[kind]}">'
                    f'<title>{escape(label)}: {bench_ratios.fmt_ratio(r.ratio)}</title></rect>')
        if r.lo is not None:
            body.append(f'<line x1="{x(r.lo):.1f}" x2="{x(r.hi):.1f}" y1="{y + ROW / 2:.1f}" '
                        f'y2="{y + ROW / 2:.1f}" stroke="#222" stroke-opacity="0.55"/>')
        weight = ";font-weight:bold" if r.below else ""
        body.append(f'<text x="{WIDTH - 12}" y="{y + 10}" text-anchor="end" style="{FONT}{weight}" '
                    f'fill="{COLOURS["slower"] if r.below else "#222"}">{bench_ratios.fmt_ratio(r.ratio)}</text>')
        y += ROW
    bottom = y + 8
    height = bottom + 26

    axis = []
    for p in range(lo_p, hi_p + 1):
        xp = x(2.0 ** p)
        axis.append(f'<line x1="{xp:.1f}" x2="{xp:.1f}" y1="{top + 14}" y2="{bottom}" '
                    f'stroke="{"#222" if p == 0 else "#ddd"}" stroke-width="{1.5 if p == 0 else 1}"/>')
        if span > 10 and p % 2:
            continue  # every line, every other label
        for ty in (top + 10, bottom + 16):
            axis.append(f'<text x="{xp:.1f}" y="{ty}" text-anchor="middle" style="{FONT}" '
                        f'fill="#444">{tick_label(p)}</text>')

    pairs = [r for r in rows if not r.is_ref]
    below = sum(r.below for r in pairs)
    head = [
        f'<text x="10" y="22" style="{FONT};font-size:15px;font-weight:bold">'
        f'libtavo beside its peers: peer time / tavo time</text>',
        f'<text x="10" y="40" style="{FONT}" fill="#444">log scale; right of 1 = libtavo faster; '
        f'{len(pairs)} pairs, {below} below 1.0; the line over a bar is its spread</text>',
    ]
    for i, c in enumerate(context):
        head.append(f'<text x="10" y="{56 + 15 * i}" style="{FONT}" fill="#444">{escape(c)}</text>')
    legend_x = WIDTH - 400
    for i, (kind, text) in enumerate((("faster", "libtavo faster"), ("slower", "peer faster"),
                                      ("ref", "yardstick (ref)"))):
        lx = legend_x + 132 * i
        head.append(f'<rect x="{lx}" y="12" width="12" height="11" fill="{COLOURS[kind]}"/>')
        head.append(f'<text x="{lx + 16}" y="22" style="{FONT}">{text}</text>')

    return "\n".join([
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{height}" '
        f'viewBox="0 0 {WIDTH} {height}">',
        f'<rect width="{WIDTH}" height="{height}" fill="white"/>',
        *head, *body, *axis, "</svg>", ""])


def main(argv):
    args = argv[1:]
    field, files, context = "real_time", [], []
    it = iter(args)
    for a in it:
        if a == "--cpu":
            field = "cpu_time"
        elif a == "--context":
            context.append(next(it, ""))
        elif a.startswith("--"):
            print(__doc__, file=sys.stderr)
            return 2
        else:
            files.append(a)
    if len(files) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(files[0]) as f:
        svg = chart(json.load(f), field, context)
    for out in files[1:]:
        with open(out, "w") as f:
            f.write(svg)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
