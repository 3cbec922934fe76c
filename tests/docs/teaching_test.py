#!/usr/bin/python3
"""The guided experiments of the page and docs/teaching.md, against the program.

    teaching_test.py PROGRAM SOURCE_DIR

- docs/teaching.md is what tools/teaching_page.py writes from
  src/web/page/experiments.json, the file the page shows;
- every state of every experiment is one the program draws: its picture
  command (the page's own values as --set, the seed) runs;
- every check of every experiment holds: the program's sweep at that
  state counts what the experiment says it shows.
Exit code 0 when all of that holds; otherwise 1 with a line per failure.
"""
import csv
import importlib.util
import json
import pathlib
import shlex
import subprocess
import sys
import tempfile

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


def sweep_rows(program, work, state, check):
    """The rows of the sweep that `check` asks for at `state`, as dicts of the CSV."""
    values = dict(pair.split("=", 1) for pair in state.split("&"))
    varied = check.get("vary", "").split("=")[0]
    command = [program, "sweep", "--runs", str(check["runs"]), "--seed", values.pop("seed")]
    for name, value in values.items():
        if name != varied:
            command += ["--set", f"{name}={value}"]
    if varied:
        command += ["--vary", check["vary"]]
    if check.get("by_subcarrier"):
        command.append("--by-subcarrier")
    rows = []
    for decision in check.get("decisions", [check.get("decision", "quantised")]):
        table = subprocess.run(command + ["--decision", decision], check=True, capture_output=True,
                               text=True, cwd=work).stdout
        rows.append(list(csv.DictReader(line for line in table.splitlines() if not line.startswith("#"))))
    return rows


def holds(check, rows):
    """Whether the sweep's rows (one list per decision) show what the check says."""
    first = rows[0]
    failed = [int(r["errors"]) + int(r["undecided"]) for r in first]
    rates = [float(r["error_rate"]) for r in first]
    kind = check["expect"]
    if kind == "no errors":
        return sum(failed) == 0
    if kind == "errors":
        return sum(failed) > 0
    if kind == "most errors on":
        by_harmonic = {int(r["harmonic"]): int(r["errors"]) for r in first}
        named = [by_harmonic[h] for h in check["harmonics"]]
        others = [n for h, n in by_harmonic.items() if h not in check["harmonics"]]
        return min(named) > max(others)
    if kind == "rate rises":
        return all(a < b for a, b in zip(rates, rates[1:]))
    if kind == "higher rate":
        decisions = check["decisions"]
        for point, higher in enumerate(check["higher"]):
            other = decisions[1 - decisions.index(higher)]
            if not float(rows[decisions.index(higher)][point]["error_rate"]) > \
                    float(rows[decisions.index(other)][point]["error_rate"]):
                return False
        return True
    if kind == "every symbol one step off":
        r = first[0]
        return int(r["errors"]) == int(r["symbols"]) and int(r["bit_errors"]) == int(r["errors"])
    if kind == "theory within interval":
        r = first[0]
        return float(r["error_rate_low"]) <= float(r["theory"]) <= float(r["error_rate_high"])
    if kind == "above theory":
        r = first[0]
        return float(r["error_rate_low"]) > float(r["theory"])
    raise ValueError(f"no such check: {kind}")


def main():
    program = str(pathlib.Path(sys.argv[1]).resolve())
    source = pathlib.Path(sys.argv[2]).resolve()
    found = importlib.util.spec_from_file_location("teaching_page", source / "tools/teaching_page.py")
    writer = importlib.util.module_from_spec(found)
    found.loader.exec_module(writer)
    experiments = json.loads((source / "src/web/page/experiments.json").read_text(encoding="utf-8"))
    if (source / "docs/teaching.md").read_text(encoding="utf-8") != writer.teaching_page(experiments):
        fail("docs/teaching.md is not what tools/teaching_page.py writes from experiments.json: run it")
    if not 6 <= len(experiments) <= 10:
        fail(f"{len(experiments)} experiments, not six to ten")
    with tempfile.TemporaryDirectory() as folder:
        work = pathlib.Path(folder)
        (work / "PSK1207m.txt").write_bytes((source / "PSK1207m.txt").read_bytes())
        for experiment in experiments:
            title = experiment["title"]
            for at in ("start", "then"):
                command = shlex.split(writer.picture_command(experiment[at]))[1:]
                drawn = subprocess.run([program, *command, "--no-wait", "--output", "picture.png"],
                                       capture_output=True, text=True, cwd=work)
                if drawn.returncode != 0:
                    fail(f"{title}: the program does not draw #{experiment[at]}: {drawn.stderr.strip()}")
            for check in experiment["checks"]:
                rows = sweep_rows(program, work, experiment[check["at"]], check)
                if not holds(check, rows):
                    fail(f"{title}: not so: {writer.check_words(check)} The sweep: {rows}"[:2000])
    if failures:
        print(f"{len(failures)} failures", flush=True)
        return 1
    print(f"all {len(experiments)} experiments show what they say", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
