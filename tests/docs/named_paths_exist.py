#!/usr/bin/env python3
"""Every relative link and every file path of the source tree that the
README, DEVELOPERS.md and the pages of docs/ name exists, so that a file
moved or renamed cannot leave a page pointing at nothing.

Usage: named_paths_exist.py SOURCE_DIR

What counts as a named path:
- the target of a Markdown link or picture that is not a web address or
  an anchor, taken from the page's own folder (an anchor after it is
  dropped);
- a path that starts with a top folder of the tree (src/, tests/, docs/,
  ...), anywhere on the page, in code or in prose; a path without an
  ending names a unit of code by its stem (src/io/atomic_file for its .cpp
  and .h) and exists when a file of that stem or a folder of that name does;
- an include path of a layer's header (model/problem.h), which lies under
  src/LAYER/include/, its own headers src/LAYER/private/ or its seam for
  tests, src/LAYER/testing/ (app/version.h is made from src/app/version.h.in).

Paths into the build tree, the install prefix or the user's folders are
not the source tree's and are not checked. Exit code 0 when every path
exists; otherwise 1, after one line per missing path with its page and
line.
"""

import pathlib
import re
import sys

TOP_FOLDERS = ("src", "tests", "docs", "bench", "fuzz", "tools", "examples", ".ci")
LINK = re.compile(r"\]\(([^)\s]+)\)")
TREE_PATH = re.compile(r"(?<![\w./~-])((?:%s)/[\w./<>-]*)" % "|".join(re.escape(f) for f in TOP_FOLDERS))
INCLUDE_PATH = re.compile(r"(?<![\w./~-])([a-z]+)/([\w]+\.h)\b")
STEM_ENDINGS = (".cpp", ".h", ".py", ".sh", ".md", ".cmake", ".txt")


def pages(root):
    yield root / "README.md"
    yield root / "DEVELOPERS.md"
    yield from sorted((root / "docs").glob("*.md"))


def tree_path_exists(root, named):
    named = named.rstrip(".,:;")
    if "<" in named:  # a pattern such as include/<layer>/: its fixed part
        named = named[: named.index("<")]
    path = root / named
    return path.exists() or any(path.with_name(path.name + ending).exists() for ending in STEM_ENDINGS)


def include_path_exists(root, layer, header):
    folder = root / "src" / layer
    if not folder.is_dir():
        return True  # not a layer's include path (a word pair such as and/or.h)
    return any((folder / seen / layer / header).exists() for seen in ("include", "private", "testing")) or \
        (folder / (header + ".in")).exists()


def missing_paths(root):
    for page in pages(root):
        for number, line in enumerate(page.read_text(encoding="utf-8").splitlines(), start=1):
            where = f"{page.relative_to(root)}:{number}"
            for match in LINK.finditer(line):
                target = match.group(1)
                if re.match(r"[a-z][a-z0-9+.-]*:", target) or target.startswith("#"):
                    continue
                target = target.split("#")[0]
                if not (page.parent / target).exists():
                    yield f"{where}: the link {target} leads to nothing"
            for match in TREE_PATH.finditer(line):
                if not tree_path_exists(root, match.group(1)):
                    yield f"{where}: {match.group(1)} does not exist"
            for match in INCLUDE_PATH.finditer(line):
                if not include_path_exists(root, match.group(1), match.group(2)):
                    yield f"{where}: {match.group(1)}/{match.group(2)} is no header of src/{match.group(1)}"


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    missing = list(missing_paths(root))
    for line in missing:
        print(line)
    if missing:
        print(f"{len(missing)} named paths do not exist")
        return 1
    print("every named path exists")
    return 0


if __name__ == "__main__":
    sys.exit(main())
