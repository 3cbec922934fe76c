"""The page's lab in headless Chromium, against the program: part of
page_in_browser.py, which hands run_lab_checks its open page.

- "Sweep Eb/N0" gives, point for point, every column of the row that
  `psk1207m sweep` writes for the command the page shows (counts, rates,
  intervals and theory columns), for a table of cases; its marks carry the
  rates of the rows, and the Eb/N0 on screen is marked;
- a point opens the picture of its first run with a wrong decision: the
  program's sweep of the runs before it counts no error there, and that
  run one;
- a range the sweep refuses gives the program's message;
- the count and the curve are marked stale as soon as a value they were
  counted for changes, name those values, and are fresh again once the
  values are back; the curve does not depend on the Eb/N0 on screen;
- a curve being counted can be cancelled, and nothing of it comes after;
- every guided experiment opens in one click, before and after its
  change, with its values, no note, and the picture that the command of
  docs/teaching.md draws.
"""
import csv
import importlib.util
import json
import math
import pathlib
import shlex
import subprocess
import time

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

from compare_picture import read_png  # the PNG reader of the window tests, on page_in_browser.py's path

SOURCE = pathlib.Path(__file__).resolve().parent.parent.parent
BROWSER_DOC = (SOURCE / "docs/browser.md").read_text(encoding="utf-8")
_writer = importlib.util.spec_from_file_location("teaching_page", SOURCE / "tools/teaching_page.py")
teaching_page = importlib.util.module_from_spec(_writer)
_writer.loader.exec_module(teaching_page)

# States (with the decision rule), ranges and runs of curves: the theory of white noise
# with the bit columns, the static echo's theory over a list of values,
# a channel field's theory_approx column, and an Es/N0 on screen, which
# the curve leaves out (and marks as its Eb/N0, 1.2 dB for M = 8), and no
# receiver noise on screen, which the curve does not mark.
# The first is the curve of docs/browser.md, whose command it shows.
CURVES = [
    ("#PhaseLevels=4&RandomSymbols=1&EbN0=6&decision=nearest&seed=12345", ("0", "12", "1"), "10000"),
    ("#PhaseLevels=8&EchoGain=5&EchoDelay=5&WindowStart=10&EbN0=4.5&seed=7", ("2", "10", "4"), "1000"),
    ("#FrequencyOffset=0.05&PhaseLevels=2&EbN0=8&decision=exact&seed=3", ("6", "9", "0.5"), "1000"),
    ("#EsN0=6&PhaseLevels=8&decision=exact&seed=5", ("0", "6", "2"), "1000"),
    ("#PhaseLevels=2&seed=9", ("0", "4", "2"), "1000"),
]


def sweep_curve(page, span, runs, fail, what):
    """Sweeps with these inputs and waits for the curve; its rows, or None."""
    driver = page.driver
    for field, value in zip(("curve-from", "curve-to", "curve-step"), span):
        box = driver.find_element(By.ID, field)
        box.clear()
        box.send_keys(value)
    Select(driver.find_element(By.ID, "runs")).select_by_visible_text(runs)
    driver.find_element(By.ID, "curve-sweep").click()
    try:
        WebDriverWait(driver, 60).until(lambda d: curve_state(page) != "counting")
    except Exception:  # noqa: BLE001  (a timeout is reported as a failure)
        fail(f"{what}: the curve did not finish")
        return None
    if curve_state(page) != "done":
        fail(f"{what}: the curve ended {curve_state(page)}: {driver.find_element(By.ID, 'curve-status').text}")
        return None
    return json.loads(driver.execute_script("return document.getElementById('curve').dataset.rows"))


def curve_state(page):
    return page.driver.execute_script("return document.getElementById('curve').dataset.state")


def note_of(page, element_id):
    """The stale note beside a result: (stale, its text)."""
    return tuple(page.driver.execute_script(
        "const note = document.getElementById(arguments[0] + '-for');"
        "return [note.dataset.stale === 'true', note.textContent]", element_id))


def program_table(program, work, command):
    words = shlex.split(command)
    if words[:2] != ["psk1207m", "sweep"]:
        raise ValueError(f"the page's command {command!r} is no sweep")
    table = subprocess.run([program, *words[1:]], check=True, capture_output=True, text=True, cwd=work).stdout
    return list(csv.DictReader(line for line in table.splitlines() if not line.startswith("#")))


def check_curves(page, program, work, fail):
    driver = page.driver
    for state, span, runs in CURVES:
        what = f"the curve of {state} over {span}"
        page.open(state)
        rows = sweep_curve(page, span, runs, fail, what)
        values = dict(pair.split("=") for pair in state[1:].split("&"))
        if rows is None:
            continue
        command = driver.find_element(By.ID, "curve-command").text
        if state == CURVES[0][0] and command not in " ".join(BROWSER_DOC.split()):
            fail(f"docs/browser.md does not show the command of its curve, {command!r}")
        expected = program_table(program, work, command)
        if len(rows) != len(expected):
            fail(f"{what}: {len(rows)} points, the sweep {len(expected)}")
            continue
        differ = [f"at EbN0 {native['EbN0']} {column} {row.get(column, 'missing')} (the sweep's {text!r})"
                  for row, native in zip(rows, expected) for column, text in native.items()
                  if (row.get(column, "missing") is None) != (text == "")
                  or (text != "" and row.get(column) != float(text))]
        if differ:
            fail(f"{what}: {len(differ)} cells differ from {command!r}: " + "; ".join(differ[:4]))
        marks = driver.execute_script(
            "return Array.from(document.querySelectorAll('#curve-plot .point'), (g) => Number(g.dataset.rate))")
        rates = [float(r["error_rate"]) for r in expected]
        if values.get("decision") == "nearest":
            rates += [float(r["bit_error_rate"]) for r in expected]
        if marks != rates:
            fail(f"{what}: the marks carry the rates {marks}, the table {rates}")
        at = (float(values["EbN0"]) if "EbN0" in values else
              float(values["EsN0"]) - 10 * math.log10(3) if "EsN0" in values else None)
        marked = driver.execute_script(
            "const now = document.getElementById('curve-now'); return now && Number(now.getAttribute('x1'))")
        low, high = float(span[0]), float(span[1])
        if at is None and marked is not None:
            fail(f"{what}: without receiver noise on screen the curve marks x {marked}")
        elif at is not None and (marked is None or abs(marked - (62 + (at - low) / (high - low) * (620 - 62))) > 0.01):
            fail(f"{what}: the Eb/N0 on screen, {at:.2f} dB, is marked at x {marked}")
    return command


def check_drill_down(page, program, work, fail):
    """The point at 6 dB of the first curve opens its first run with an error."""
    driver = page.driver
    state, span, runs = CURVES[0]
    page.open(state)
    rows = sweep_curve(page, span, runs, fail, "the curve to click")
    if rows is None:
        return
    at = next(i for i, row in enumerate(rows) if row["EbN0"] == 6)
    seeds = rows[at]["seeds"]
    if not seeds:
        fail(f"the point at 6 dB has no run with an error: {rows[at]}")
        return
    driver.find_elements(By.CSS_SELECTOR, "#curve-plot .point")[at].click()
    WebDriverWait(driver, 5).until(lambda d: page.hash().endswith(f"&seed={seeds[0]}"))
    values = dict(part.split("=", 1) for part in page.hash()[1:].split("&"))
    if (values.get("EbN0"), values.get("PhaseLevels"), values.get("RandomSymbols"),
            values.get("decision")) != ("6", "4", "1", "nearest"):
        fail(f"the point at 6 dB opened {page.hash()}")
    command = ["sweep", "--set", "PhaseLevels=4", "--set", "RandomSymbols=1", "--set", "EbN0=6",
               "--decision", "nearest"]

    def errors(first, count):
        table = subprocess.run([program, *command, "--seed", str(first), "--runs", str(count)], check=True,
                               capture_output=True, text=True, cwd=work).stdout
        row = next(csv.DictReader(line for line in table.splitlines() if not line.startswith("#")))
        return int(row["errors"])
    if errors(seeds[0], 1) == 0:
        fail(f"the run of seed {seeds[0]} that the point opened has no error")
    if seeds[0] > 12345 and errors(12345, seeds[0] - 12345) != 0:
        fail(f"the point opened seed {seeds[0]}, but an earlier run of the curve erred")
    if note_of(page, "curve-plot")[0]:
        fail("the curve is stale after opening one of its runs")


def check_refused_range(page, program, work, fail):
    page.open("#EbN0=6&seed=1")
    driver = page.driver
    for field, value in zip(("curve-from", "curve-to", "curve-step"), ("0", "45", "1")):
        box = driver.find_element(By.ID, field)
        box.clear()
        box.send_keys(value)
    driver.find_element(By.ID, "curve-sweep").click()
    WebDriverWait(driver, 10).until(lambda d: curve_state(page) == "refused")
    said = driver.find_element(By.ID, "curve-status").text
    native = subprocess.run([program, "sweep", "--vary", "EbN0=0..45:1"], capture_output=True, text=True, cwd=work)
    if native.returncode != 2 or not said or said not in native.stderr:
        fail(f"the refused range says {said!r}, the program {native.stderr.strip()!r}")


def check_stale(page, fail):
    driver = page.driver
    state, span, runs = CURVES[0]
    page.open(state)
    driver.find_element(By.ID, "count").click()
    result = driver.find_element(By.ID, "count-result")
    WebDriverWait(driver, 30).until(lambda d: result.get_attribute("data-decided") is not None)
    if sweep_curve(page, span, runs, fail, "the curve to make stale") is None:
        return
    others = ", decision=nearest, the others as in PSK1207m.txt; runs from seed 12345"
    expected = {"count-result": "for RandomSymbols=1, EbN0=6" + others, "curve-plot": "for RandomSymbols=1" + others}
    for element, text in expected.items():
        if note_of(page, element) != (False, text):
            fail(f"fresh, the note of {element} reads {note_of(page, element)}, not {text!r}")
    # The Eb/N0 on screen changes the count, not the curve.
    driver.find_element(By.ID, "value-EbN0").send_keys(Keys.ARROW_RIGHT)
    text = "stale: counted for RandomSymbols=1, EbN0=6" + others + "; changed since: EbN0 6 \u2192 6.1"
    if note_of(page, "count-result") != (True, text):
        fail(f"after EbN0 changed the count's note reads {note_of(page, 'count-result')}, not {text!r}")
    if note_of(page, "curve-plot") != (False, expected["curve-plot"]):
        fail(f"after the Eb/N0 on screen changed the curve's note reads {note_of(page, 'curve-plot')}")
    Select(driver.find_element(By.ID, "value-PhaseLevels")).select_by_visible_text("8")
    text = "stale: counted for RandomSymbols=1" + others + "; changed since: PhaseLevels 4 \u2192 8"
    if note_of(page, "curve-plot") != (True, text):
        fail(f"after PhaseLevels changed the curve's note reads {note_of(page, 'curve-plot')}, not {text!r}")
    classes = driver.execute_script("return document.getElementById('curve-plot').getAttribute('class')")
    if "stale" not in (classes or ""):
        fail(f"the stale curve is drawn as before (class {classes!r})")
    # Back to the values counted: fresh again; the decision rule is one of them.
    Select(driver.find_element(By.ID, "value-PhaseLevels")).select_by_visible_text("4")
    if note_of(page, "curve-plot")[0]:
        fail("the curve is still stale with its own values back")
    Select(driver.find_element(By.ID, "decision")).select_by_visible_text("exact")
    text = "stale: counted for RandomSymbols=1" + others + "; changed since: decision nearest \u2192 exact"
    if note_of(page, "curve-plot") != (True, text):
        fail(f"after the decision changed the curve's note reads {note_of(page, 'curve-plot')}, not {text!r}")


def check_cancel(page, fail):
    driver = page.driver
    page.open("#PhaseLevels=8&EbN0=4&seed=1")
    for field, value in zip(("curve-from", "curve-to", "curve-step"), ("-10", "40", "0.1")):
        box = driver.find_element(By.ID, field)
        box.clear()
        box.send_keys(value)
    Select(driver.find_element(By.ID, "runs")).select_by_visible_text("100000")
    driver.find_element(By.ID, "curve-sweep").click()
    progress = driver.find_element(By.ID, "curve-progress")
    WebDriverWait(driver, 30).until(lambda d: float(progress.get_attribute("value")) > 0)
    driver.find_element(By.ID, "curve-cancel").click()
    at = progress.get_attribute("value")
    time.sleep(1)
    if (curve_state(page) != "cancelled" or driver.find_element(By.ID, "curve-status").text != "cancelled"
            or progress.get_attribute("value") != at or progress.is_displayed()
            or not driver.find_element(By.ID, "curve-sweep").is_enabled()):
        fail(f"after Cancel the curve is {curve_state(page)}, progress {at} then "
             f"{progress.get_attribute('value')}")
    # And the next curve counts.
    if sweep_curve(page, ("0", "2", "1"), "1000", fail, "the curve after a cancel") is None:
        fail("no curve after a cancelled one")


def check_experiments(page, program, work, fail):
    experiments = json.loads((SOURCE / "src/web/page/experiments.json").read_text(encoding="utf-8"))
    page.open("#seed=1")
    driver = page.driver
    box = driver.find_element(By.ID, "experiments")
    driver.find_element(By.ID, "experiments-button").click()
    if not box.is_displayed():
        fail("the Experiments button shows no experiments")
        return
    items = box.find_elements(By.CSS_SELECTOR, "li")
    if [i.find_element(By.TAG_NAME, "strong").text for i in items] != [e["title"] for e in experiments]:
        fail(f"the page lists {len(items)} experiments, not those of experiments.json")
        return
    for number, experiment in enumerate(experiments):
        for link, at in ((0, "start"), (1, "then")):
            item = driver.find_element(By.ID, "experiments").find_elements(By.CSS_SELECTOR, "li")[number]
            item.find_elements(By.CSS_SELECTOR, "a.open")[link].click()
            wanted = experiment[at].split("&")
            try:
                WebDriverWait(driver, 5).until(
                    lambda d: all(pair in page.hash()[1:].split("&") for pair in wanted))
            except Exception:  # noqa: BLE001
                fail(f"{experiment['title']}: its {at} link opened {page.hash()}, not #{experiment[at]}")
                continue
            notes = driver.find_element(By.ID, "notes").text
            if notes:
                fail(f"{experiment['title']}: its {at} state gives the note {notes!r}")
            command = shlex.split(teaching_page.picture_command(experiment[at]))[1:]
            subprocess.run([program, *command, "--no-wait", "--output", "experiment.png"], check=True,
                           stdout=subprocess.DEVNULL, cwd=work)
            palette, rows = read_png(work / "experiment.png")
            if page.pixels() != [palette[i] for row in rows for i in row]:
                fail(f"{experiment['title']}: its {at} state draws another picture than {' '.join(command)}")


def run_lab_checks(page, program, sample, work, fail):
    work = work / "lab"
    work.mkdir(exist_ok=True)
    (work / "PSK1207m.txt").write_bytes(sample)
    check_curves(page, program, work, fail)
    check_drill_down(page, program, work, fail)
    check_refused_range(page, program, work, fail)
    check_stale(page, fail)
    check_cancel(page, fail)
    check_experiments(page, program, work, fail)
