"""The files of the batch workflow that are not the programs' own: talquin's
outcome, the merge of range files and a matrix's line of summary.tsv.

The Snakefile imports it, and its jobs run it as a program, so that these
small jobs start a Python interpreter rather than a whole snakemake:

    batch_files.py merge <output> <job>
    batch_files.py summary_line <output> <job>

each job a JSON object (see merge and summary_line).
"""
import csv
import decimal
import json
import sys

SUMMARY_COLUMNS = ["matrix", "rows", "columns", "least_cost", "co_optimal_pairs",
                   "talquin_seconds", "vornish_seconds", "vornish_longest_shard_seconds",
                   "shards", "within_pairs", "status", "message"]


def read_outcome(path):
    """talquin's outcome, one line: "ok", or "refused", a tab and its
    message. None for "ok", else the message (bytes that are not UTF-8
    escaped)."""
    with open(path, encoding="utf-8", errors="backslashreplace") as f:
        status, _, message = f.readline().rstrip("\n").partition("\t")
    return None if status == "ok" else message


def solved_shape(modified):
    """The row and column counts of a solved matrix, from the header line
    of the modified matrix that talquin wrote ("rows columns")."""
    with open(modified) as f:
        rows, columns = f.readline().split()
    return int(rows), int(columns)


def merge(output, job):
    """Range files (each its "start end" header, then one line per row)
    into one, as a single run over every row writes it. job: "rows", and
    "parts", a list of [start, end, path] covering the rows in order."""
    last = job["rows"] - 1
    with open(output, "w") as merged:
        merged.write(f"0 {last}\n")
        for start, end, path in job["parts"]:
            with open(path) as part:
                lines = part.read().splitlines(keepends=True)
            if lines[:1] != [f"{start} {end}\n"] or len(lines) != end - start + 2:
                raise ValueError(f"{path} does not hold rows {start} to {end}")
            merged.writelines(lines[1:])


def best_table_cost(table):
    """The cost of rank 1 in the table that talquin --best writes beside
    its alignment file: a header line naming the columns ("rank cost gap
    ..."), then one line per rank."""
    with open(table) as f:
        header = f.readline().split()
        return f.readline().split()[header.index("cost")]


def seconds(benchmark):
    """The wall-clock seconds of a snakemake benchmark file."""
    with open(benchmark) as f:
        return float(next(csv.DictReader(f, delimiter="\t"))["s"])


def pair_count(pairs):
    """The entries of a pairs file, after its range line."""
    with open(pairs) as f:
        f.readline()
        return sum(len(line.split()) for line in f)


def co_optimal_count(pairs, regrets, aligned):
    """The pairs of a range file within a limit that are co-optimal: regret
    0, or the row's aligned column (listed by vornish without a limit)."""
    count = 0
    with open(pairs) as p, open(regrets) as r:
        start = int(p.readline().split()[0])
        r.readline()
        for row, (columns, values) in enumerate(zip(p, r), start):
            count += sum(1 for column, value in zip(columns.split(), values.split())
                         if decimal.Decimal(value) == 0 or int(column) == aligned[row])
    return count


def summary_fields(job):
    """A matrix's line of summary.tsv, as the list of SUMMARY_COLUMNS. job:
    "matrix", "outcome", "talquin_time"; for a solved matrix also
    "modified", "alignment", "pairs" (the merged file), "least_cost" (the
    table of talquin --best 1), "vornish_times", and with a limit
    "within_ranges", a list of [pairs, regrets] range files."""
    message = read_outcome(job["outcome"])
    talquin_seconds = f"{seconds(job['talquin_time']):.3f}"
    if message is not None:
        return [job["matrix"], "", "", "", "", talquin_seconds, "", "", "", "", "refused", message]
    rows, columns = solved_shape(job["modified"])
    pairs = pair_count(job["pairs"])
    co_optimal = pairs
    if "within_ranges" in job:
        with open(job["alignment"]) as f:
            aligned = [int(c) for c in f.read().split()[1:]]
        co_optimal = sum(co_optimal_count(part, regrets, aligned)
                         for part, regrets in job["within_ranges"])
    vornish = [seconds(path) for path in job["vornish_times"]]
    return [job["matrix"], rows, columns, best_table_cost(job["least_cost"]), co_optimal,
            talquin_seconds, f"{sum(vornish):.3f}", f"{max(vornish):.3f}", len(vornish), pairs,
            "ok", ""]


def summary_line(output, job):
    with open(output, "w") as out:
        out.write("\t".join(str(field) for field in summary_fields(job)) + "\n")


if __name__ == "__main__":
    task, output, job = sys.argv[1:]
    {"merge": merge, "summary_line": summary_line}[task](output, json.loads(job))
