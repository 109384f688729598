#!/usr/bin/python3
"""Figures from the tables bench/run.sh writes (its TSV, one line per matrix).

    /usr/bin/python3 bench/figures.py <run.tsv> <folder>
    /usr/bin/python3 bench/figures.py <scale.tsv> <folder>   # bench/scale.sh's table

Draws, for the square matrices of each cost kind, on log-log axes:
  solve_time.png   the solve alone against n: talquin's default, --fast and
                   scipy's linear_sum_assignment (when the table has it);
  peak_memory.png  the peak memory of the whole talquin run, talquin --fast
                   and vornish over every row, with the matrix's own
                   doubles (8 n^2 bytes) for scale; from the scale table
                   also the regrets of a tenth of the rows.
Wide shapes are left out (their n is not comparable). Needs matplotlib
(Debian: python3-matplotlib); installs nothing.
"""

import csv
import math
import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import matplotlib.ticker  # noqa: E402

KIND_NAMES = {
    "real": "reals [0, 1)",
    "decimal": "decimals (2 places)",
    "int100": "integers 0-99",
    "int100000": "integers 0-99999",
    "euclid": "Euclidean distances",
    "machol": "Machol-Wien",
}
SOLVES = [("solve", "talquin (default)", "tab:blue"), ("fast", "talquin --fast", "tab:orange"),
          ("scipy", "scipy", "tab:gray")]
MEMORIES = [("talquin_kb", "talquin", "tab:blue"), ("fastrun_kb", "talquin --fast", "tab:orange"),
            ("vornish_kb", "vornish, all rows", "tab:green"),
            ("regrets_kb", "regrets of a tenth", "tab:red")]


def number(text):
    try:
        value = float(text)
    except ValueError:
        return None
    return value if value > 0 and math.isfinite(value) else None


def read_table(path):
    """{kind: [row, ...]} of the square matrices, rows sorted by n."""
    by_kind = {}
    with open(path) as f:
        for row in csv.DictReader(f, delimiter="\t"):
            if "n" in row:  # the scale table: square matrices, scipy's solve by name
                row["rows"] = row["columns"] = row["n"]
                row["scipy"] = row["scipy_solve"]
            if row["rows"] != row["columns"]:
                continue
            row["n"] = int(row["rows"])
            by_kind.setdefault(row["kind"], []).append(row)
    for rows in by_kind.values():
        rows.sort(key=lambda r: r["n"])
    return by_kind


def panels(count):
    columns = min(count, 3)
    lines = math.ceil(count / columns)
    figure, axes = plt.subplots(lines, columns, figsize=(4.2 * columns, 3.4 * lines),
                                squeeze=False)
    for extra in axes.flat[count:]:
        extra.set_visible(False)
    return figure, axes.flat


def plot_series(ax, rows, series, scale=1.0):
    for field, label, colour in series:
        points = [(r["n"], number(r.get(field, ""))) for r in rows]
        points = [(n, v * scale) for n, v in points if v is not None]
        if points:
            ax.plot(*zip(*points), marker="o", markersize=3.5, label=label, color=colour)


def style(ax, title, ylabel, ns):
    ax.set_xscale("log")
    ax.set_yscale("log")
    # The measured sizes as plain numbers on the n axis.
    ax.set_xticks(ns)
    ax.xaxis.set_major_formatter(matplotlib.ticker.ScalarFormatter())
    ax.xaxis.set_minor_locator(matplotlib.ticker.NullLocator())
    ax.set_title(title, fontsize=10)
    ax.set_xlabel("n (n x n matrix)", fontsize=9)
    ax.set_ylabel(ylabel, fontsize=9)
    ax.tick_params(labelsize=8)
    ax.grid(True, which="both", linewidth=0.3, alpha=0.6)


def kinds_in(by_kind):
    return [k for k in KIND_NAMES if k in by_kind] + [k for k in by_kind if k not in KIND_NAMES]


def solve_time_figure(by_kind, out):
    kinds = kinds_in(by_kind)
    figure, axes = panels(len(kinds))
    for ax, kind in zip(axes, kinds):
        plot_series(ax, by_kind[kind], SOLVES)
        style(ax, KIND_NAMES.get(kind, kind), "solve time (s)", [r["n"] for r in by_kind[kind]])
        ax.legend(fontsize=7)
    figure.suptitle("Solve time against n (log-log)", fontsize=11)
    figure.tight_layout()
    figure.savefig(out, dpi=90)
    plt.close(figure)


def peak_memory_figure(by_kind, out):
    kinds = kinds_in(by_kind)
    figure, axes = panels(len(kinds))
    for ax, kind in zip(axes, kinds):
        rows = by_kind[kind]
        plot_series(ax, rows, MEMORIES, scale=1.0 / 1024)
        ns = [r["n"] for r in rows]
        ax.plot(ns, [8 * n * n / 2**20 for n in ns], linestyle="--", color="black",
                linewidth=0.8, label="the matrix's doubles")
        style(ax, KIND_NAMES.get(kind, kind), "peak memory (MiB)", ns)
        ax.legend(fontsize=7)
    figure.suptitle("Peak memory of whole runs against n (log-log)", fontsize=11)
    figure.tight_layout()
    figure.savefig(out, dpi=90)
    plt.close(figure)


def main():
    if len(sys.argv) != 3:
        sys.exit(f"usage: {sys.argv[0]} <run.tsv> <folder>")
    by_kind = read_table(sys.argv[1])
    if not by_kind:
        sys.exit(f"{sys.argv[1]} holds no square matrix")
    folder = pathlib.Path(sys.argv[2])
    folder.mkdir(parents=True, exist_ok=True)
    solve_time_figure(by_kind, folder / "solve_time.png")
    peak_memory_figure(by_kind, folder / "peak_memory.png")
    print(f"{folder / 'solve_time.png'}, {folder / 'peak_memory.png'}")


if __name__ == "__main__":
    main()
