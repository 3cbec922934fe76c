"""The readers of a sweep's table that the README and docs/*.md show,
taken from the Markdown as written and run on tables the program writes:
each must give every row with the header's columns and their values.

A snippet is an inline code span or a line of a code block that calls one
of the readers below. One whose tool (pandas, numpy, R) is missing is
skipped; the test then ends as skipped (exit 77) once the others passed,
or fails when CI is set.

Usage: table_readers_test.py PROGRAM SOURCE_DIR
"""

import csv
import io
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

READER_CALL = re.compile(r"\b(read_csv|genfromtxt|loadtxt|read\.csv|read\.table)\(")
INLINE_CODE = re.compile(r"`([^`\n]+)`")


def snippets(markdown):
    """(line number, code) of every reader call in the text."""
    found = []
    in_fence = False
    for number, line in enumerate(markdown.splitlines(), 1):
        if line.lstrip().startswith("```"):
            in_fence = not in_fence
            continue
        if in_fence or line.startswith("    "):
            if READER_CALL.search(line):
                found.append((number, line.strip()))
            continue
        for code in INLINE_CODE.findall(line):
            if READER_CALL.search(code):
                found.append((number, code))
    return found


def tool_of(code):
    if "pandas." in code:
        return "pandas"
    if "numpy." in code:
        return "numpy"
    return "R"


# Every snippet names the table f or "levels.csv": both are the table.
PYTHON_READ = """
import json, sys
import {module}
f = "levels.csv"
table = {code}
if "{module}" == "pandas":
    names, rows = list(table.columns), len(table)
    errors = [int(v) for v in table["errors"]]
else:
    names, rows = list(table.dtype.names), len(table)
    errors = [int(v) for v in table["errors"]]
print(json.dumps({{"names": names, "rows": rows, "errors": errors}}))
"""

R_READ = """
f <- "levels.csv"
table <- {code}
cat(nrow(table), "\\n", paste(names(table), collapse = ","), "\\n",
    paste(table$errors, collapse = ","), "\\n", sep = "")
"""


def read_with(tool, code, folder):
    """What the snippet read: names, rows and the errors column; None when
    the tool is missing."""
    if tool == "R":
        rscript = shutil.which("Rscript")
        if rscript is None:
            return None
        out = subprocess.run([rscript, "-e", R_READ.format(code=code)], cwd=folder,
                             capture_output=True, text=True)
        if out.returncode != 0:
            raise AssertionError(out.stderr)
        rows, names, errors = out.stdout.splitlines()
        return {"names": names.split(","), "rows": int(rows),
                "errors": [int(e) for e in errors.split(",")]}
    probe = subprocess.run([sys.executable, "-c", "import " + tool], capture_output=True)
    if probe.returncode != 0:
        return None
    out = subprocess.run([sys.executable, "-c", PYTHON_READ.format(module=tool, code=code)],
                         cwd=folder, capture_output=True, text=True)
    if out.returncode != 0:
        raise AssertionError(out.stderr)
    return json.loads(out.stdout)


def expected(table):
    lines = table.splitlines()
    assert lines[0].startswith("# psk1207m "), lines[0]
    rows = list(csv.DictReader(io.StringIO("\n".join(lines[1:]))))
    return {"names": lines[1].split(","), "rows": len(rows),
            "errors": [int(r["errors"]) for r in rows]}


def main():
    program, source = sys.argv[1], pathlib.Path(sys.argv[2])
    pages = [source / "README.md"] + sorted((source / "docs").glob("*.md"))
    found = [(page, number, code) for page in pages
             for number, code in snippets(page.read_text())]
    # The README and the sweep page both show readers: none found means the
    # extraction, not the docs, has changed.
    assert any(p.name == "README.md" for p, _, _ in found), "no reader found in README.md"
    assert any(p.name == "sweeps.md" for p, _, _ in found), "no reader found in sweeps.md"

    sample = (source / "PSK1207m.txt").read_bytes()
    # An echo (line 76) leaves the theory column empty, by subcarrier.
    echo = sample.replace(b"\r\n0 EchoGain", b"\r\n3 EchoGain")
    assert echo != sample
    sweeps = [
        ["--vary", "PhaseLevels=2..8", "--runs", "30", "--seed", "7"],
        ["--params", "echo.txt", "--vary", "EbN0=0,3", "--runs", "20", "--seed", "1",
         "--by-subcarrier"],
        # Several rules: the column decision holds names among the numbers.
        ["--vary", "EbN0=0,3", "--runs", "20", "--seed", "2",
         "--decision", "quantised,exact,nearest"],
    ]
    skipped = []
    with tempfile.TemporaryDirectory() as folder:
        pathlib.Path(folder, "PSK1207m.txt").write_bytes(sample)
        pathlib.Path(folder, "echo.txt").write_bytes(echo)
        for arguments in sweeps:
            table = subprocess.run([program, "sweep"] + arguments, cwd=folder, check=True,
                                   capture_output=True, text=True).stdout
            pathlib.Path(folder, "levels.csv").write_text(table)
            want = expected(table)
            for page, number, code in found:
                where = f"{page.relative_to(source)}:{number}: {code}"
                tool = tool_of(code)
                try:
                    got = read_with(tool, code, folder)
                except AssertionError as failed:
                    print(f"FAIL: {where} ({' '.join(arguments)})\n{failed}")
                    return 1
                if got is None:
                    skipped.append(f"{where} ({tool} is not installed)")
                    continue
                if got != want:
                    print(f"FAIL: {where} ({' '.join(arguments)})\n  read {got}\n  want {want}")
                    return 1
                print(f"ok: {where} ({' '.join(arguments)})")
    if skipped:
        for line in sorted(set(skipped)):
            print("SKIP:", line)
        if os.environ.get("CI"):
            print(f"FAIL: a reader's tool is not installed (CI={os.environ['CI']})")
            return 1
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
