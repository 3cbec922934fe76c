"""The page's explanations and its reach, for page_in_browser.py: what the
pointer finds on the picture, against the values of the same runs taken
from the Python module (psk1207m.run, the same model through another front
end) for seeds drawn afresh on every test run; the bands' accounts; the
text alternative; the keyboard; each control's sentence against --help's;
the seed's note; and the page at 390 px.

    check_explanations(page, psk, fail)
    check_reach(page, psk, program, fail)

`page` is page_in_browser.Page, `psk` the imported module psk1207m,
`program` the built psk1207m, `fail(message)` records a failure.
"""
import math
import random
import re
import subprocess

from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

# Values with echoes, noise through them, every M and a lone harmonic, so
# that the runs have errors, points off their bands and shared pixels.
CASES = [
    {"PhaseLevels": 8, "RandomSymbols": 1, "PhaseMode": 3, "NoiseLevel": 40, "EchoGain": 6, "EchoDelay": 9},
    {"PhaseLevels": 4, "RandomSymbols": 1, "WindowStart": 3, "EchoDelay": 12, "EchoGain": 12, "EchoExtraDelay": 5},
    {"PhaseLevels": 2, "RandomSymbols": 1, "NoiseLevel": 70, "EchoGain": 4},
    {"PhaseLevels": 4, "SingleHarmonic": 13, "NoiseLevel": 20, "EchoGain": 3},
    # The marks and their reasons under another rule than the picture's.
    {"PhaseLevels": 8, "RandomSymbols": 1, "PhaseMode": 3, "NoiseLevel": 40, "EchoGain": 6, "EchoDelay": 9,
     "decision": "nearest"},
]
SAMPLE = {"PhaseMode": 1, "FrameModulation": 1, "PhaseLevels": 4, "RandomSymbols": 0, "SingleHarmonic": 0,
          "NoiseLevel": 0, "WindowStart": 10, "EchoDelay": 5, "EchoGain": 0, "EchoExtraDelay": 0}
PLOT = 30  # the plot area's corner on screen


def address(values, seed):
    return "#" + "&".join(f"{k}={v}" for k, v in {**SAMPLE, **values}.items()) + f"&seed={seed}"


def drawn(x, y):
    """Whether plot-area point (x, y) is drawn: clipping keeps the plot area."""
    return 0 <= x <= 580 and 0 <= y <= 420


def point_at(page, px, py):
    """Rests the pointer on picture pixel (px, py) as the canvas is shown
    and gives the pixel the page found, with its lines."""
    driver = page.driver
    left, top, width, height = driver.execute_script(
        "const r = document.getElementById('picture').getBoundingClientRect();"
        "return [r.left, r.top, r.width, r.height]")
    # The first whole CSS pixel at or past the pixel's left and top edges;
    # away first, so that a pointer already there moves.
    actions = ActionBuilder(driver)
    actions.pointer_action.move_to_location(0, 0)
    actions.pointer_action.move_to_location(math.ceil(left + px * width / 640), math.ceil(top + py * height / 480))
    actions.perform()
    return driver.execute_script("""
        const panel = document.getElementById('point-explanation');
        if (panel.hidden) return null;
        return [Number(panel.dataset.x), Number(panel.dataset.y),
                Array.from(panel.querySelectorAll('li'), (li) => li.textContent)];""")


def degrees(value):
    """As the page writes a sent step: one place, trailing zeros dropped."""
    text = f"{value:.1f}".rstrip("0").rstrip(".")
    return "0" if text == "-0" else text


def decision_words(run, f, j):
    return {-1: "no decision", 0: ": correct", 1: ": error"}[int(run.decision[f, j])]


def expect_lines(what, found, target, fail):
    if found is None or (found[0], found[1]) != target:
        fail(f"{what}: the pointer on {target} found {found and found[:2]}")
        return None
    return found[2]


def check_run(page, run, values, fail):
    """A sample, a spectrum point, each subcarrier band, the most crowded
    phase-plane pixel and every error mark of one run."""
    seed = run.seed
    what = f"{address(values, seed)}"
    levels = values["PhaseLevels"]
    window = values.get("WindowStart", 10)
    scale = 1000 if values.get("SingleHarmonic", 0) else 400
    rng = random.Random(seed)
    # A received sample inside the window and one outside it, where drawn.
    for i, inside in ((window + 20, True), (window + 45 if window + 45 <= 70 else window - 3, False)):
        if i < 1:
            continue
        k = rng.randrange(1, 5)
        x, y = 2 * i + 10 + 140 * (k - 1), 100 - round(run.rx[k - 1, i - 1] * scale)
        if not drawn(x, y):
            continue
        lines = expect_lines(f"{what} sample {i} of frame {k}", point_at(page, x + PLOT, y + PLOT), (x + PLOT, y + PLOT), fail)
        want = f"signal, frame {k}, sample {i}: {run.rx[k - 1, i - 1]:.4f}, {'in' if inside else 'outside'} the correlation window"
        if lines is not None and not any(line.startswith(want) for line in lines):
            fail(f"{what}: sample {i} of frame {k} reads {lines}, not {want}…")
    # Every subcarrier's spectrum, cosine, sine and phase-plane point of one frame.
    k = rng.randrange(2, 5)
    f = k - 1
    for j in range(1, 13):
        h = 2 * j + 5
        x = 2 * h + 50 + 140 * (k - 1)
        amplitude = run.amplitude[f, j - 1]
        qc, qs = (int(v) for v in run.q[f, j - 1])
        dx, dy = (int(v) for v in run.dxy[f, j - 1])
        sent = math.degrees(run.phase_step[f, j - 1]) % 360
        name = f"subcarrier {j} (harmonic {h}), frame {k} against frame {k - 1}"
        decided = f"q_c {qc}, q_s {qs}; sent {degrees(sent)}\u00b0"
        points = [(f"spectrum, frame {k}, subcarrier {j} (harmonic {h}): amplitude {amplitude:.2f}", x,
                   210 - math.floor(amplitude + 0.5))]
        points += [(f"{band}, {name}: {decided}", px, py)
                   for band, px, py in (("cosine", x, 250 - qc), ("sine", x, 310 - qs),
                                        ("phase plane", 100 + dx, 320 - dy))]
        for want, px, py in points:
            if not drawn(px, py):
                continue
            lines = expect_lines(f"{what} {want[:40]}", point_at(page, px + PLOT, py + PLOT), (px + PLOT, py + PLOT), fail)
            if lines is None:
                continue
            mine = [line for line in lines if line.startswith(want)]
            if len(mine) != 1:
                fail(f"{what}: at ({px + PLOT}, {py + PLOT}) {lines} hold not one line of {want}")
            elif not want.startswith("spectrum") and decision_words(run, f, j - 1) not in mine[0]:
                fail(f"{what}: {mine[0]} does not say {decision_words(run, f, j - 1)!r}")
            elif not want.startswith("spectrum") and f"of {levels})" not in mine[0]:
                fail(f"{what}: {mine[0]} does not name M = {levels}")
    # The phase-plane pixel that most decisions share: every one, topmost first.
    shared = {}
    for f in range(1, 4):
        for j in range(12):
            dx, dy = (int(v) for v in run.dxy[f, j])
            if drawn(100 + dx, 320 - dy):
                shared.setdefault((100 + dx + PLOT, 320 - dy + PLOT), []).append((f + 1, j + 1))
    pixel, named = max(shared.items(), key=lambda item: len(item[1]))
    lines = expect_lines(f"{what} the shared pixel", point_at(page, *pixel), pixel, fail)
    if lines is not None:
        got = [tuple(int(n) for n in re.match(r"phase plane, subcarrier (\d+) .*?, frame (\d+) against", line).groups()[::-1])
               for line in lines if line.startswith("phase plane")]
        if got != named[::-1]:
            fail(f"{what}: the pixel {pixel} of {len(named)} phase-plane points names {got}, not {named[::-1]}")
    # Every error mark: which symbol failed and by how much.
    marks = 0
    for f in range(1, 4):
        for j in range(12):
            if run.decision[f, j] != 1:
                continue
            marks += 1
            target = (2 * (2 * j + 7) + 50 + 140 * f + PLOT, 375 + PLOT)
            lines = expect_lines(f"{what} the error mark of subcarrier {j + 1} in frame {f + 1}",
                                 point_at(page, *target), target, fail)
            want = f"error mark, subcarrier {j + 1} (harmonic {2 * j + 7}), frame {f + 1} against frame {f}: "
            beyond = r"off by [0-9.]+\u00b0, ([0-9.]+\u00b0 beyond the allowed|on the limit of)"
            if lines is not None and not any(line.startswith(want) and re.search(beyond, line) for line in lines):
                fail(f"{what}: the error mark reads {lines}, not {want}… off by …")
    return marks


def check_explanations(page, psk, fail):
    seeds = random.SystemRandom()
    marks = 0
    for values in CASES:
        seed = seeds.randrange(2 ** 32)
        page.open(address(values, seed))
        fields = {k: v for k, v in values.items() if k != "decision"}
        run = psk.run(psk.Parameters(**{**SAMPLE, **fields}), seed, values.get("decision", "quantised"))
        print(f"explaining {address(values, seed)}", flush=True)
        marks += check_run(page, run, values, fail)
        # The text alternative names the values and the count of the marks.
        label = page.driver.find_element(By.ID, "picture").get_attribute("aria-label")
        errors = int((run.decision == 1).sum())
        want = f": {errors} error mark{'' if errors == 1 else 's'}"
        if not label.endswith(want) or any(f"{k} {v}" not in label for k, v in values.items()) or f"seed {seed}" not in label:
            fail(f"the picture's text alternative reads {label!r}, not the values, seed and {want!r}")
    if marks == 0:
        fail("no run of the explanations' cases had an error mark to explain")
    # Escape takes the explanation away; a tap keeps it there.
    page.open(address({}, 1))
    point_at(page, 130, 362)
    page.driver.find_element(By.ID, "picture").send_keys(Keys.ESCAPE)
    if page.driver.find_element(By.ID, "point-explanation").is_displayed():
        fail("Escape leaves the explanation shown")


def check_bands(page, fail):
    """Each band's label, reached with Tab and opened with Enter, gives its account."""
    driver = page.driver
    page.open(address({}, 3))
    labels = driver.find_elements(By.CSS_SELECTOR, ".band-label")
    titles = [b.get_attribute("aria-label") for b in labels]
    if len(labels) != 6:
        fail(f"the picture has {len(labels)} band labels to open: {titles}")
    driver.find_element(By.ID, "picture").click()
    reached = {}
    for _ in range(60):
        driver.switch_to.active_element.send_keys(Keys.TAB)
        active = driver.switch_to.active_element
        if "band-label" in (active.get_attribute("class") or ""):
            reached[active.get_attribute("aria-label")] = active
    for title in titles:
        if title not in reached:
            fail(f"Tab never reaches the band label {title!r}")
            continue
        reached[title].send_keys(Keys.ENTER)
        panel = driver.find_element(By.ID, "band-help")
        heading = title.split(":")[0]
        if reached[title].get_attribute("aria-expanded") != "true" or not panel.is_displayed() \
                or not panel.text.startswith(heading + "\n") or len(panel.text) < 150:
            fail(f"Enter on {title!r} shows {panel.text[:80]!r}")
    plane = reached.get("Phase plane: what this band shows")
    if plane is not None:
        plane.click()
        account = driver.find_element(By.ID, "band-help").text
        if not all(word in account for word in ("circle", "spokes", "M = 4")):
            fail(f"the phase plane's account says nothing of its circle and spokes: {account[:80]!r}")


def help_sentences(program):
    """Each field's sentence as `psk1207m --help` lists it, by name."""
    text = subprocess.run([program, "--help"], check=True, capture_output=True, text=True).stdout
    fields = text[text.index("\nFields"):].splitlines()[1:]
    sentences, name = {}, None
    for line in fields:
        entry = re.match(r"  (\w+) \(", line)
        if entry:
            name = entry.group(1)
            sentences[name] = ""
        elif name and line.startswith("      "):
            sentences[name] = (sentences[name] + " " + line.strip()).strip()
    return sentences


def check_controls(page, program, fail):
    """Every control has a label a screen reader reads and a place in the
    Tab order, and beside it the sentence of what it does that --help
    gives; the seed field says why it refuses what it refuses."""
    driver = page.driver
    page.open(address({}, 5))
    shown = dict(driver.execute_script("""
        return Array.from(document.querySelectorAll('#rows .row'), (row) => {
            const control = document.getElementById(row.querySelector('label').htmlFor);
            const described = (control.getAttribute('aria-describedby') || '').split(' ');
            const sentence = document.getElementById(control.id + '-description');
            return [control.id.replace(/^value-/, ''),
                    described.includes(sentence.id) ? sentence.textContent : '(not described)'];
        });"""))
    sentences = help_sentences(program)
    if shown != sentences:
        wrong = {name: (shown.get(name), sentences.get(name)) for name in set(shown) | set(sentences)
                 if shown.get(name) != sentences.get(name)}
        fail(f"the controls' sentences differ from --help's (page, --help): {wrong}")
    unnamed = driver.execute_script("""
        const named = (e) => (e.labels && e.labels.length > 0 && e.labels[0].textContent.trim() !== '') ||
            (e.getAttribute('aria-label') || '').trim() !== '' ||
            (e.tagName === 'BUTTON' && e.textContent.trim() !== '');
        return Array.from(document.querySelectorAll('input, select, button, progress'))
            .filter((e) => !e.hidden && !named(e)).map((e) => e.id || e.outerHTML.slice(0, 60));""")
    if unnamed:
        fail(f"controls without a label: {unnamed}")
    wanted = set(driver.execute_script(
        "return Array.from(document.querySelectorAll('main input, main select, main button'))"
        ".filter((e) => !e.hidden && !e.disabled).map((e) => e.id || e.getAttribute('aria-label'))"))
    driver.find_element(By.TAG_NAME, "h1").click()
    reached = set()
    for _ in range(120):
        driver.switch_to.active_element.send_keys(Keys.TAB)
        active = driver.switch_to.active_element
        reached.add(active.get_attribute("id") or active.get_attribute("aria-label"))
    if wanted - reached:
        fail(f"Tab never reaches {sorted(wanted - reached)}")
    seed = driver.find_element(By.ID, "seed")
    seed.send_keys(Keys.CONTROL, "a")
    seed.send_keys("12x")  # 1 and 12 are seeds: the picture is of 12
    note = driver.find_element(By.ID, "seed-note")
    described = seed.get_attribute("aria-describedby").split()
    if seed.get_attribute("aria-invalid") != "true" or not note.is_displayed() or "seed-note" not in described \
            or note.text != "12x is no seed: a whole number from 0 to 4294967295; the picture keeps seed 12":
        fail(f"the seed field refusing 12x says {note.text!r} (shown {note.is_displayed()}, described by {described})")
    seed.send_keys(Keys.BACKSPACE)
    if note.is_displayed() or seed.get_attribute("aria-invalid") == "true":
        fail("the seed field keeps its note once it holds a seed again")


def check_narrow(page, psk, fail):
    """At 390 px: nothing wider than the page, the picture scaled down with
    its 640 x 480 pixels, and the pointer mapped back to them."""
    driver = page.driver
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 390, "height": 844, "deviceScaleFactor": 2, "mobile": True})
    try:
        values = {"PhaseLevels": 8, "RandomSymbols": 1}
        seed = random.SystemRandom().randrange(2 ** 32)
        page.open(address(values, seed))

        def overflow(when):
            wide = driver.execute_script("""
                const room = document.documentElement.clientWidth;
                if (document.documentElement.scrollWidth <= room) return [];
                return Array.from(document.querySelectorAll('body *'))
                    .filter((e) => e.getBoundingClientRect().right > room + 0.5)
                    .map((e) => e.tagName + '#' + e.id + '.' + e.className).slice(0, 8);""")
            if wide:
                fail(f"at 390 px {when} the page is wider than the screen: {wide}")
        overflow("")
        size = driver.execute_script("const c = document.getElementById('picture');"
                                     "return [c.width, c.height, c.getBoundingClientRect().width]")
        if size[:2] != [640, 480] or not 200 < size[2] <= 390:
            fail(f"at 390 px the canvas is {size[0]} x {size[1]} pixels shown {size[2]} px wide")
        # Random symbols on a clean link: the phase-plane points of M = 8
        # lie on eight pixels 4 or more apart, so a pointer that lands a
        # pixel off still finds the one meant.
        run = psk.run(psk.Parameters(**{**SAMPLE, **values}), seed)
        shared = {}
        for f in range(1, 4):
            for j in range(12):
                dx, dy = (int(v) for v in run.dxy[f, j])
                shared.setdefault((100 + dx + PLOT, 320 - dy + PLOT), []).append((f + 1, j + 1))
        pixel, named = max(shared.items(), key=lambda item: len(item[1]))
        lines = expect_lines("at 390 px the shared phase-plane pixel", point_at(page, *pixel), pixel, fail)
        if lines is not None:
            got = [tuple(int(n) for n in re.match(r"phase plane, subcarrier (\d+) .*?, frame (\d+) against",
                                                  line).groups()[::-1]) for line in lines]
            if got != named[::-1]:
                fail(f"at 390 px the pixel {pixel} names {got}, not {named[::-1]}")
        driver.find_element(By.CSS_SELECTOR, ".band-label").click()
        overflow("with a band's account open")
    finally:
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def check_reach(page, psk, program, fail):
    check_bands(page, fail)
    check_controls(page, program, fail)
    check_narrow(page, psk, fail)
