#!/usr/bin/env python3
"""Draws the regrets of a cost matrix as a heat map: each cell is how much
more than the least total cost the cheapest assignment giving that row that
column costs; the optimal alignment is framed and the pairs within DELTA
are dotted.

    PYTHONPATH=build/release/python /usr/bin/python3 examples/regrets_heatmap.py \
        examples/near.txt 0.2 examples/regrets.png

Needs the module coopt (built with the project) and matplotlib (Debian:
python3-matplotlib).
"""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import coopt  # noqa: E402


def main(matrix_path, delta, out_path):
    cost = coopt.read_matrix(matrix_path)
    alignment, reduced = coopt.solve(cost)
    regrets = coopt.regrets(cost, alignment=alignment, reduced=reduced)
    rows, columns = regrets.shape
    figure, axes = plt.subplots(figsize=(1.1 * columns + 1.6, 1.0 * rows + 1.2), dpi=110)
    image = axes.imshow(regrets, cmap="viridis_r")
    figure.colorbar(image, ax=axes, label="regret")
    for i in range(rows):
        for j in range(columns):
            axes.text(j, i, f"{regrets[i, j]:g}\n({cost[i, j]:g})", ha="center", va="center",
                      fontsize=8, color="white" if regrets[i, j] > regrets.max() / 2 else "black")
            if regrets[i, j] <= delta and j != alignment[i]:
                axes.plot(j, i - 0.32, "o", color="tab:red", markersize=5)
        axes.add_patch(plt.Rectangle((alignment[i] - 0.5, i - 0.5), 1, 1, fill=False,
                                     edgecolor="tab:red", linewidth=2.5))
    axes.set_xticks(range(columns))
    axes.set_yticks(range(rows))
    axes.set_xlabel("column")
    axes.set_ylabel("row")
    axes.set_title(f"regrets (cost); framed: the optimal alignment, dotted: within {delta:g}",
                   fontsize=9)
    figure.tight_layout()
    figure.savefig(out_path)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: regrets_heatmap.py <matrix> <delta> <out.png>")
    main(sys.argv[1], float(sys.argv[2]), sys.argv[3])
