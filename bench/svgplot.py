"""A dependency-free SVG plot of the scaling benchmark.

Four log-log panels: expansion time and peak heap against the input size, for
a growing method body and for a growing number of methods. Each panel also
draws the line of exact proportionality through the smallest case, so a
linear cost shows as points on the dashed line.
"""

import math

WIDTH, HEIGHT = 1000, 720
PANEL_W, PANEL_H = 380, 250
MARGIN_L, MARGIN_T = 90, 60


def _ticks(lo, hi):
    """Powers of ten covering [lo, hi]."""
    first = math.floor(math.log10(lo))
    last = math.ceil(math.log10(hi))
    return [10 ** e for e in range(first, last + 1)]


def _fmt(v):
    if v >= 1e9:
        return f"{v / 1e9:g}G"
    if v >= 1e6:
        return f"{v / 1e6:g}M"
    if v >= 1e3:
        return f"{v / 1e3:g}k"
    return f"{v:g}"


def _panel(x0, y0, title, xlabel, ylabel, points, colour):
    """One panel: axes, grid, the proportional reference line and points."""
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    xt = _ticks(min(xs), max(xs))
    # The reference line reaches ys[0] * max(x) / min(x); keep it in range.
    ref_hi = ys[0] * max(xs) / xs[0]
    yt = _ticks(min(ys + [ref_hi]), max(ys + [ref_hi]))
    lx0, lx1 = math.log10(xt[0]), math.log10(xt[-1])
    ly0, ly1 = math.log10(yt[0]), math.log10(yt[-1])

    def px(x):
        return x0 + (math.log10(x) - lx0) / (lx1 - lx0) * PANEL_W

    def py(y):
        return y0 + PANEL_H - (math.log10(y) - ly0) / (ly1 - ly0) * PANEL_H

    out = [f'<text x="{x0 + PANEL_W / 2}" y="{y0 - 12}" text-anchor="middle" '
           f'font-size="14" font-weight="bold">{title}</text>',
           f'<rect x="{x0}" y="{y0}" width="{PANEL_W}" height="{PANEL_H}" fill="none" stroke="#444"/>']
    for t in xt:
        out.append(f'<line x1="{px(t):.1f}" y1="{y0}" x2="{px(t):.1f}" y2="{y0 + PANEL_H}" stroke="#ddd"/>')
        out.append(f'<text x="{px(t):.1f}" y="{y0 + PANEL_H + 16}" text-anchor="middle" '
                   f'font-size="11">{_fmt(t)}</text>')
    for t in yt:
        out.append(f'<line x1="{x0}" y1="{py(t):.1f}" x2="{x0 + PANEL_W}" y2="{py(t):.1f}" stroke="#ddd"/>')
        out.append(f'<text x="{x0 - 6}" y="{py(t) + 4:.1f}" text-anchor="end" font-size="11">{_fmt(t)}</text>')
    out.append(f'<text x="{x0 + PANEL_W / 2}" y="{y0 + PANEL_H + 36}" text-anchor="middle" '
               f'font-size="12">{xlabel}</text>')
    out.append(f'<text x="{x0 - 62}" y="{y0 + PANEL_H / 2}" text-anchor="middle" font-size="12" '
               f'transform="rotate(-90 {x0 - 62} {y0 + PANEL_H / 2})">{ylabel}</text>')
    out.append(f'<line x1="{px(xs[0]):.1f}" y1="{py(ys[0]):.1f}" x2="{px(xs[-1]):.1f}" '
               f'y2="{py(ref_hi):.1f}" stroke="#999" stroke-dasharray="6 4"/>')
    path = " ".join(f"{px(x):.1f},{py(y):.1f}" for x, y in points)
    out.append(f'<polyline points="{path}" fill="none" stroke="{colour}" stroke-width="2"/>')
    for x, y in points:
        out.append(f'<circle cx="{px(x):.1f}" cy="{py(y):.1f}" r="4" fill="{colour}"/>')
    return out


def write_scaling_plot(rows, path):
    body = [r for r in rows if r["kind"] == "body"]
    methods = [r for r in rows if r["kind"] == "methods"]
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{HEIGHT}" '
             f'font-family="sans-serif">',
             f'<rect width="{WIDTH}" height="{HEIGHT}" fill="white"/>',
             f'<text x="{WIDTH / 2}" y="24" text-anchor="middle" font-size="16">quorvel: one macro call '
             f'in-process (opt-level 3), against input tokens; dashed = proportional</text>']
    grid = [
        (MARGIN_L, MARGIN_T, "time, body 1x / 10x / 100x", "µs per call",
         [(r["tokens"], r["us"]) for r in body], "#1f77b4"),
        (MARGIN_L + PANEL_W + 100, MARGIN_T, "peak heap, body 1x / 10x / 100x", "peak heap bytes",
         [(r["tokens"], r["peak_bytes"]) for r in body], "#d62728"),
        (MARGIN_L, MARGIN_T + PANEL_H + 90, "time, 10 to 10,000 methods", "µs per call",
         [(r["tokens"], r["us"]) for r in methods], "#1f77b4"),
        (MARGIN_L + PANEL_W + 100, MARGIN_T + PANEL_H + 90, "peak heap, 10 to 10,000 methods",
         "peak heap bytes", [(r["tokens"], r["peak_bytes"]) for r in methods], "#d62728"),
    ]
    for x0, y0, title, ylabel, points, colour in grid:
        parts += _panel(x0, y0, title, "input tokens", ylabel, points, colour)
    parts.append("</svg>")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(parts) + "\n")
