#!/usr/bin/python3
"""Writes docs/teaching.md from the page's experiments, src/web/page/experiments.json.

    tools/teaching_page.py [SOURCE_DIR]

The page shows the same experiments behind its "Experiments" button; the
test docs_teaching_experiments checks that the committed page is what this
writes and that every experiment shows what it says.
"""
import json
import pathlib
import sys

INTRO = """# Guided experiments

Short experiments with the link, each a question, a state to open, what to
change and what to look for. The browser page shows them behind its
**Experiments** button, where each opens in one click; here each state is
a link of the page (append it to `psk1207m.html`) and the program's
command that draws the same picture. The page's **Count errors** and
**Sweep Eb/N0** ([browser.md](browser.md)) count what the experiments ask
about; `psk1207m sweep` counts the same ([sweeps.md](sweeps.md)).

Every experiment below is checked by the test `docs_teaching_experiments`,
which runs the program at each state and checks what the experiment says
it shows (listed under "Checked"), so that none goes stale when the model
changes. This page is written by `tools/teaching_page.py` from
`src/web/page/experiments.json`, the file the page reads too.
"""


def picture_command(state):
    """The program's command that draws the picture of a page's state."""
    parts = ["psk1207m"]
    for pair in state.split("&"):
        name, value = pair.split("=", 1)
        parts.append(f"--seed {value}" if name == "seed" else f"--set {name}={value}")
    return " ".join(parts)


def and_list(items):
    items = [str(item) for item in items]
    return items[0] if len(items) == 1 else ", ".join(items[:-1]) + " and " + items[-1]


def check_words(check):
    """What a check of experiments.json asserts, in words."""
    runs = f"{check['runs']} run" + ("s" if check["runs"] > 1 else "")
    decision = check.get("decision", "quantised")
    at = "the state opened" if check["at"] == "start" else "the state after the change"
    said = {
        "no errors": lambda: f"no symbol fails in {runs} of {at}",
        "errors": lambda: f"symbols fail in {runs} of {at}",
        "most errors on": lambda: f"harmonics {and_list(check['harmonics'])} fail more often than any other, "
                                  f"over {runs} of {at}",
        "rate rises": lambda: f"over {runs} of {at}, the rate rises with each of {check['vary']}",
        "higher rate": lambda: f"over {runs} of {at}, for {check['vary']} in turn the higher rate is that of "
                               f"the decision {and_list(check['higher'])}",
        "every symbol one step off": lambda: f"in {runs} of {at} every symbol is decided one step off: under "
                                             f"the {decision} decision as many errors as symbols, one bit error each",
        "theory within interval": lambda: f"over {runs} of {at}, the theory lies inside the {decision} "
                                          f"decision's 95 % interval",
        "above theory": lambda: f"over {runs} of {at}, the {decision} decision's whole interval lies above "
                                f"the theory",
    }[check["expect"]]()
    return said[0].upper() + said[1:] + "."


def teaching_page(experiments):
    lines = [INTRO]
    for number, experiment in enumerate(experiments, 1):
        lines += [f"## {number}. {experiment['title']}", "",
                  f"**{experiment['question']}**", "",
                  f"Open `#{experiment['start']}`", "",
                  f"    {picture_command(experiment['start'])}", "",
                  f"**Change:** {experiment['change']} After the change: `#{experiment['then']}`", "",
                  f"    {picture_command(experiment['then'])}", "",
                  f"**Look for:** {experiment['look']}", ""]
        lines += ["Checked: " + " ".join(check_words(check) for check in experiment["checks"]), ""]
    return "\n".join(lines)


def main():
    source = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    experiments = json.loads((source / "src/web/page/experiments.json").read_text(encoding="utf-8"))
    (source / "docs/teaching.md").write_text(teaching_page(experiments), encoding="utf-8")


if __name__ == "__main__":
    main()
