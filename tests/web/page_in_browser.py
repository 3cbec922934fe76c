#!/usr/bin/python3
"""The browser page in headless Chromium, compared with the program.

    page_in_browser.py PAGE.html PROGRAM SAMPLE.txt WORK_DIR [PYTHON_PACKAGE_DIR]

Opens the page from the file system (and once from a local web server) in
one headless Chromium session and checks that:
- the canvas holds, pixel for pixel, the program's picture of the same
  values and seed, for a table of cases, the picture drawn from the
  parameter file that the page's "Parameter file" writes;
- keys and controls change the values and lead to the program's picture of
  the changed values, and the address follows them;
- an address loads its state and comes back unchanged, and a value that is
  not accepted shows a note and its stand-in;
- "Save picture" downloads the program's PNG of the same run: a 4-bit
  palette image with the program's palette, pixels and text entries;
- the error count equals the program's sweep of the same runs;
- "Explain errors" names as many errors, and for each cause as many
  mended, as the program's sweep --explain of that run, colours the marks
  on its own canvas and leaves the picture's pixels as they were;
- the page logs no errors to the console, and stays within 150 kB;
- the page's Content-Security-Policy allows only the page itself, and a
  script put into it does not run;
- the pointer on the picture names what is drawn there with the run's
  own values, the bands' labels open their accounts, every control has a
  label and a place in the Tab order, and the page fits 390 px
  (page_explanations.py; the runs' values come from the Python module in
  PYTHON_PACKAGE_DIR, without which those checks are skipped, or fail with
  CI set).
- the curve, the stale marks and the guided experiments (lab_in_browser.py).
Exit code 0 when all of that holds; otherwise 1 with a line per failure.
"""
import base64
import csv
import functools
import hashlib
import http.server
import json
import pathlib
import re
import struct
import subprocess
import sys
import threading
import time
import urllib.parse
import zlib

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "window"))
from compare_picture import png_parts, read_png  # noqa: E402  (the PNG reader of the window tests)
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import page_explanations  # noqa: E402
from lab_in_browser import run_lab_checks  # noqa: E402

WIDTH, HEIGHT = 640, 480
MAX_PAGE_BYTES = 150000  # everything a first visit downloads
VALUE_LINES = {"PhaseMode": 20, "FrameModulation": 26, "PhaseLevels": 33, "RandomSymbols": 43,
               "SingleHarmonic": 52, "NoiseLevel": 56, "WindowStart": 61, "EchoDelay": 70,
               "EchoGain": 76, "EchoExtraDelay": 85}

# Values, EbN0 and seed: receiver noise, a single harmonic, partial
# windows, echoes, and runs whose decisions lie near the thresholds
# (eight levels under strong noise).
CASES = [
    {"seed": 1},
    {"PhaseLevels": 8, "EchoGain": 3, "NoiseLevel": 40, "seed": 12345},
    {"EbN0": "6", "seed": 7},
    {"PhaseLevels": 2, "EbN0": "-3.5", "seed": 99},
    {"SingleHarmonic": 13, "NoiseLevel": 20, "seed": 5},
    {"WindowStart": 33, "EchoDelay": 12, "EchoGain": 8, "EchoExtraDelay": 4, "seed": 2024},
    {"PhaseMode": 3, "FrameModulation": 0, "RandomSymbols": 1, "NoiseLevel": 99, "seed": 4294967295},
    {"PhaseLevels": 8, "NoiseLevel": 70, "EbN0": "10", "seed": 31337},
    {"PhaseMode": 2, "PhaseLevels": 2, "WindowStart": 0, "EchoDelay": 20, "EchoGain": 15,
     "EchoExtraDelay": 10, "seed": 0},
    {"PhaseLevels": 8, "RandomSymbols": 1, "SingleHarmonic": 29, "EbN0": "0.5", "WindowStart": 30,
     "seed": 777},
]

# Addresses the page cannot take whole, the notes it shows and the values
# it draws instead (None: not in the address). A note shows at most 40
# characters of what was given, never half of a character, and its
# control characters escaped; a value not taken is the sample's.
EBN0_ACCEPTED = "off, or -10 to 40 in steps of 0.1"
BAD_ADDRESSES = [
    ("#WindowStart=abc&seed=5", ["WindowStart=abc is not accepted (0 to 35): using 10"],
     {"WindowStart": "10", "seed": "5"}),
    ("#PhaseMode=x", ["PhaseMode=x is not accepted (0 to 3): using 1"], {"PhaseMode": "1"}),
    ("#FrameModulation=yes", ["FrameModulation=yes is not accepted (0 or 1): using 1"],
     {"FrameModulation": "1"}),
    ("#NoiseLevel=1e1&NoiseLevel=0x10&NoiseLevel=%205",
     [f"NoiseLevel={v} is not accepted (0 to 99): using 0" for v in ("1e1", "0x10", " 5")],
     {"NoiseLevel": "0"}),
    ("#SingleHarmonic=13x", ["SingleHarmonic=13x is not accepted (0 or an odd number from 7 to 29): using 0"],
     {"SingleHarmonic": "0"}),
    ("#WindowStart=20&WindowStart=", ["WindowStart= is not accepted (0 to 35): using 10"],
     {"WindowStart": "10"}),
    ("#EbN0=6%00junk&seed=8", [f"EbN0=6\\u0000junk is not accepted ({EBN0_ACCEPTED}): using off"],
     {"EbN0": None, "seed": "8"}),
    ("#EbN0=" + "1" * 1350000, [f"EbN0={'1' * 40}… is not accepted ({EBN0_ACCEPTED}): using off"],
     {"EbN0": None}),
    ("#" + "&x" * 130000, ["x is no value of the picture: left out"] * 20 + ["and 129980 more"], {}),
    ("#" + "a" * 39 + "%F0%9F%98%80b=1", ["a" * 39 + "\U0001F600… is no value of the picture: left out"], {}),
    ("#EbN0=6&EsN0=7.5&seed=3", ["EbN0 and EsN0 both set the receiver noise: using EsN0=7.5"],
     {"EbN0": None, "EsN0": "7.5", "seed": "3"}),
    ("#EbN0=6%E2%80%AE9&%E2%81%A6x%E2%80%8F%D8%9C=1&EchoGain=2",
     [f"EbN0=6\\u202E9 is not accepted ({EBN0_ACCEPTED}): using off",
      "\\u2066x\\u200F\\u061C is no value of the picture: left out"],
     {"EbN0": None, "EchoGain": "2"}),
]

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


def address(case):
    return "#" + "&".join(f"{k}={v}" for k, v in case.items())


class Page:
    def __init__(self, page, downloads):
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-default-apps", "--disable-extensions", "--disable-sync",
                     "--window-size=1400,1000", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"):
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.url = pathlib.Path(page).resolve().as_uri()
        self.downloads = downloads

    def open(self, state, url=None):
        # A new address of the same page is only a change of its hash:
        # load it afresh, as a link opened anew does.
        self.driver.get("about:blank")
        self.driver.get((url or self.url) + state)
        self.wait_ready()

    def wait_ready(self):
        WebDriverWait(self.driver, 20).until(
            lambda d: d.execute_script("return !!(window.psk1207mPage && window.psk1207mPage.ready)"))

    def pixels(self):
        encoded = self.driver.execute_script("""
            const data = document.getElementById('picture').getContext('2d')
                .getImageData(0, 0, 640, 480).data;
            let text = '';
            for (let i = 0; i < data.length; i += 0x8000)
                text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
            return btoa(text);""")
        rgba = base64.b64decode(encoded)
        return [tuple(rgba[i:i + 3]) for i in range(0, len(rgba), 4)]

    def hash(self):
        return urllib.parse.unquote(self.driver.execute_script("return location.hash"))

    def download(self, button, name_pattern):
        folder = self.downloads / f"d{time.monotonic_ns()}"
        folder.mkdir()
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": str(folder)})
        self.driver.find_element(By.ID, button).click()
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            done = [p for p in folder.iterdir() if not p.name.endswith(".crdownload")]
            if done:
                if not re.fullmatch(name_pattern, done[0].name):
                    fail(f"{button}: downloaded {done[0].name}, expected a name like {name_pattern}")
                return done[0].read_bytes()
            time.sleep(0.05)
        fail(f"{button}: nothing was downloaded")
        return None


def check_policy(page_text):
    """The page's Content-Security-Policy allows nothing but the page itself:
    its own inline scripts and style by their hashes, the module compiled
    from the page's bytes, the worker made from the page's text and the
    empty icon."""
    found = re.search(r'<meta http-equiv="Content-Security-Policy" content="([^"]*)">', page_text)
    if not found:
        fail("the page declares no Content-Security-Policy")
        return
    if found.start() > page_text.find("<style"):
        fail("the Content-Security-Policy comes after the style, which it then does not cover")

    def digest(text):
        return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"
    scripts = [digest(body) for attributes, body in
               re.findall(r"<script([^>]*)>(.*?)</script>", page_text, re.S) if "text/plain" not in attributes]
    styles = [digest(body) for body in re.findall(r"<style>(.*?)</style>", page_text, re.S)]
    policy = {}
    for directive in found.group(1).split(";"):
        if directive.strip():
            name, *sources = directive.split()
            policy[name] = sorted(sources)
    expected = {"default-src": ["'none'"], "script-src": sorted(scripts + ["'wasm-unsafe-eval'"]),
                "style-src": sorted(styles), "worker-src": ["blob:"], "img-src": ["data:"],
                "base-uri": ["'none'"], "form-action": ["'none'"]}
    if policy != expected:
        fail(f"the Content-Security-Policy is {policy}, not {expected}")


def check_policy_enforced(page):
    """A script put into the page by anything but the page does not run."""
    page.open("#seed=1")
    ran = page.driver.execute_script("""
        const script = document.createElement('script');
        script.textContent = 'window.pskInjected = true';
        document.body.append(script);
        return window.pskInjected === true;""")
    refused = [e for e in page.driver.get_log("browser") if "Content Security Policy" in e["message"]]
    if ran or not refused:
        fail(f"a script put into the page ran ({ran}) or was refused without a word ({refused})")


def program_picture(program, params_file, seed, ebn0, work):
    out = work / "native.png"
    command = [program, "--params", str(params_file), "--seed", str(seed), "--no-wait",
               "--output", str(out)]
    if ebn0 is not None:
        command += ["--ebn0", ebn0]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, cwd=work)
    palette, rows = read_png(out)
    return [palette[i] for row in rows for i in row]


def parameter_file(sample, values):
    """The sample file with `values` on its value lines (as two digits where it has two)."""
    lines = sample.split(b"\r\n")
    for name, value in values.items():
        line = lines[VALUE_LINES[name] - 1]
        digits = re.match(rb"[0-9]+", line).group(0)
        lines[VALUE_LINES[name] - 1] = str(value).zfill(len(digits)).encode() + line[len(digits):]
    return b"\r\n".join(lines)


def file_values(text):
    lines = text.split(b"\r\n")
    return {name: int(re.match(rb"[0-9]+", lines[n - 1]).group(0)) for name, n in VALUE_LINES.items()}


def differ(what, got, expected):
    if got == expected:
        return False
    wrong = [i for i in range(len(expected)) if got[i] != expected[i]]
    first = wrong[0]
    fail(f"{what}: {len(wrong)} pixels differ, the first at ({first % WIDTH}, {first // WIDTH}): "
         f"{got[first]} instead of {expected[first]}")
    return True


def png_text(data):
    """The (key, text) of every tEXt chunk of a PNG, in the file's order;
    a chunk whose CRC does not hold is a failure."""
    entries, pos = [], 8
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if crc != zlib.crc32(kind + body):
            fail(f"the {kind.decode('latin-1')} chunk at byte {pos} has the CRC {crc:08x}, not {zlib.crc32(kind + body):08x}")
        if kind == b"tEXt":
            key, _, text = body.partition(b"\0")
            entries.append((key.decode("latin-1"), text.decode("latin-1")))
        pos += 12 + length
    return entries


def check_saved_picture(saved, program, sample, work, values, seed, ebn0):
    """The page's saved PNG against the program's file of the same run: the
    same header, palette, pixels and text entries (the compression may differ)."""
    params = work / "saved.txt"
    params.write_bytes(parameter_file(sample, values))
    native = work / "native-saved.png"
    command = [program, "--params", str(params), "--seed", str(seed), "--no-wait", "--output", str(native)]
    if ebn0 is not None:
        command += ["--ebn0", ebn0]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, cwd=work)
    expected = native.read_bytes()
    header, _, _ = png_parts(saved, "the saved picture")
    if header != png_parts(expected, "the program's picture")[0]:
        fail(f"the saved picture's header is {header}")
        return
    page_file = work / "page-saved.png"
    page_file.write_bytes(saved)
    palette, rows = read_png(page_file)
    native_palette, native_rows = read_png(native)
    if palette != native_palette:
        fail(f"the saved picture's palette is {palette}, the program's {native_palette}")
    if rows != native_rows:
        wrong = sum(a != b for row, native_row in zip(rows, native_rows) for a, b in zip(row, native_row))
        fail(f"the saved picture has {wrong} pixels other than the program's")
    if png_text(saved) != png_text(expected):
        fail(f"the saved picture's text entries are {png_text(saved)}, the program's {png_text(expected)}")


def main():
    page_path, program, sample_path, work = sys.argv[1:5]
    program = str(pathlib.Path(program).resolve())
    work = pathlib.Path(work).resolve()
    work.mkdir(parents=True, exist_ok=True)
    sample = pathlib.Path(sample_path).read_bytes()
    downloads = work / "downloads"
    downloads.mkdir(exist_ok=True)
    size = pathlib.Path(page_path).stat().st_size
    if size > MAX_PAGE_BYTES:
        fail(f"the page has {size} bytes, more than {MAX_PAGE_BYTES}")
    check_policy(pathlib.Path(page_path).read_text(encoding="utf-8"))
    package = sys.argv[5] if len(sys.argv) > 5 else ""
    psk = None
    if package:
        sys.path.insert(0, package)
        import psk1207m as psk
    else:
        # A build without the Python module (the sanitizers' preset builds
        # none; where one is built, its own tests fail without it).
        print("skipped: the explanations' checks (the build has no Python module)", flush=True)
    page = Page(page_path, downloads)
    try:
        run_checks(page, program, sample, work)
        if psk is not None:
            page_explanations.check_explanations(page, psk, fail)
            page_explanations.check_reach(page, psk, program, fail)
        run_lab_checks(page, program, sample, work, fail)
        severe = [e for e in page.driver.get_log("browser") if e["level"] == "SEVERE"]
        for entry in severe:
            fail("console: " + entry["message"])
        check_policy_enforced(page)
    finally:
        page.driver.quit()
    if failures:
        print(f"{len(failures)} failures", flush=True)
        return 1
    print("all browser checks passed", flush=True)
    return 0


def expect_native(page, program, sample, work, values, seed, ebn0, what):
    params = work / "params.txt"
    params.write_bytes(parameter_file(sample, values))
    return not differ(what, page.pixels(), program_picture(program, params, seed, ebn0, work))


def error_marks(pixels):
    """White pixels of the error marks' row, inside the band's outline."""
    return sum(pixels[640 * 405 + x] == (255, 255, 255) for x in range(31, 610))


def check_error_seeds(page, program, sample, work):
    """Next error and E take the seeds the program's sweep lists as the
    runs that erred; the decision rule (the list, D) redraws the marks of
    that rule and nothing else, is part of the address, and counts."""
    values = {"NoiseLevel": 30, "EchoGain": 3}
    params = work / "seeds.txt"
    params.write_bytes(parameter_file(sample, values))

    def sweep(*options, of=params):
        return subprocess.run([program, "sweep", "--params", str(of), *options], check=True,
                              capture_output=True, text=True, cwd=work).stdout

    def error_seeds(start, decision, of=params):
        table = json.loads(sweep("--runs", "2000", "--seed", str(start), "--format", "json",
                                 "--keep-error-seeds", "2", "--decision", decision, of=of))
        return table["rows"][0]["error_seeds"]

    def wrong(seed, decision, of):
        return int(sweep("--runs", "1", "--seed", str(seed), "--decision", decision, of=of)
                   .splitlines()[2].split(",")[4])

    driver = page.driver
    page.open("#NoiseLevel=30&EchoGain=3&seed=1")
    first, second = error_seeds(2, "quantised")
    driver.find_element(By.ID, "next-error").click()
    expect_native(page, program, sample, work, values, first, None, "Next error")
    driver.find_element(By.ID, "picture").send_keys("e")
    expect_native(page, program, sample, work, values, second, None, "E after Next error")
    if not page.hash().endswith(f"&seed={second}") or "decision" in page.hash():
        fail(f"after E the address reads {page.hash()}")

    # The rule: the marks of its wrong decisions, every other pixel the
    # picture's, on a busy link and a seed where the rules disagree.
    busy = {"PhaseLevels": 8, "NoiseLevel": 40, "EchoGain": 7}
    busy_params = work / "busy.txt"
    busy_params.write_bytes(parameter_file(sample, busy))
    seed = next(s for s in range(1, 50)
                if wrong(s, "exact", busy_params) != wrong(s, "quantised", busy_params))
    page.open("#PhaseLevels=8&NoiseLevel=40&EchoGain=7&seed=" + str(seed))
    own = program_picture(program, busy_params, seed, None, work)
    marked = set()
    for name in ("exact", "nearest"):
        Select(driver.find_element(By.ID, "decision")).select_by_visible_text(name)
        shown = page.pixels()
        marked.add(tuple(shown[640 * 405:640 * 406]) != tuple(own[640 * 405:640 * 406]))
        others = [i for i in range(640 * 480) if shown[i] != own[i] and not 640 * 405 <= i < 640 * 406]
        if others:
            fail(f"the {name} rule changed pixels off the error marks' row, first at {others[0]}")
        if error_marks(shown) != wrong(seed, name, busy_params):
            fail(f"the {name} rule marks {error_marks(shown)} errors, its sweep counts "
                 f"{wrong(seed, name, busy_params)}")
        if f"&decision={name}&seed={seed}" not in page.hash():
            fail(f"the {name} rule's address reads {page.hash()}")
    if True not in marked:
        fail("no rule marks other errors than the picture's own: no check of the marks")
    # Next error under the rule, then D back to the picture's own rule.
    page.open("#NoiseLevel=30&EchoGain=3&decision=nearest&seed=" + str(second))
    driver.find_element(By.ID, "next-error").click()
    nearest = error_seeds(second + 1, "nearest")[0]
    if not page.hash().endswith(f"&decision=nearest&seed={nearest}"):
        fail(f"Next error under the nearest rule went to {page.hash()}, the sweep lists {nearest}")
    driver.find_element(By.ID, "picture").send_keys("d")
    expect_native(page, program, sample, work, values, nearest, None, "D back to the picture's rule")
    if Select(driver.find_element(By.ID, "decision")).first_selected_option.text != "quantised":
        fail("after D the decision list does not show quantised")

    # The rule from the address, and the count under it.
    page.open("#NoiseLevel=30&EchoGain=3&decision=exact&seed=100")
    if Select(driver.find_element(By.ID, "decision")).first_selected_option.text != "exact":
        fail("the address's decision=exact is not shown")
    driver.find_element(By.ID, "count").click()
    result = driver.find_element(By.ID, "count-result")
    WebDriverWait(driver, 30).until(lambda d: result.get_attribute("data-decided") is not None)
    row = next(csv.DictReader(line for line in sweep("--runs", str(
        Select(driver.find_element(By.ID, "runs")).first_selected_option.text), "--seed", "100",
        "--decision", "exact").splitlines() if not line.startswith("#")))
    if (result.get_attribute("data-decided"), result.get_attribute("data-errors")) != (row["decided"], row["errors"]):
        fail(f"the count under the exact rule gave {result.get_attribute('data-errors')} errors, "
             f"the sweep {row['errors']}")
    page.open("#decision=closest&seed=3")
    note = driver.find_element(By.ID, "notes").text
    if note != "decision=closest is not accepted (quantised, exact or nearest): using quantised":
        fail(f"the note of a bad decision reads {note!r}")
    # No error within reach: the seed stays, and a note says so.
    page.open("#seed=5")
    driver.find_element(By.ID, "next-error").click()
    note = driver.find_element(By.ID, "notes").text
    if note != "no run with a wrong decision under the quantised rule in the 10000 seeds after 5: the seed stays" \
            or not page.hash().endswith("&seed=5"):
        fail(f"Next error without errors: note {note!r}, address {page.hash()}")


def run_checks(page, program, sample, work):
    # Pixels: each case's canvas against the program's picture drawn from
    # the page's own parameter file.
    for case in CASES:
        page.open(address(case))
        values = {k: v for k, v in case.items() if k in VALUE_LINES}
        written = page.download("parameter-file", r"PSK1207m\.txt")
        if written is None:
            continue
        if b"\n" in written.replace(b"\r\n", b""):
            fail(f"{address(case)}: the parameter file has a line end other than CR LF")
        expected_values = file_values(parameter_file(sample, values))
        if file_values(written) != expected_values:
            fail(f"{address(case)}: the parameter file holds {file_values(written)}")
        params = work / "written.txt"
        params.write_bytes(written)
        native = program_picture(program, params, case["seed"], case.get("EbN0"), work)
        differ(f"picture of {address(case)}", page.pixels(), native)

    # The address: a state loads and comes back in the canonical form.
    state = ("#PhaseMode=2&FrameModulation=0&PhaseLevels=8&RandomSymbols=1&SingleHarmonic=0"
             "&NoiseLevel=40&WindowStart=12&EchoDelay=7&EchoGain=3&EchoExtraDelay=2&EbN0=12.5&seed=12345")
    page.open(state)
    if page.hash() != state:
        fail(f"address {state} came back as {page.hash()}")
    shown = {
        "PhaseLevels": Select(page.driver.find_element(By.ID, "value-PhaseLevels")).first_selected_option.text,
        "RandomSymbols": page.driver.find_element(By.ID, "value-RandomSymbols").is_selected(),
        "NoiseLevel": page.driver.find_element(By.ID, "value-NoiseLevel").get_attribute("value"),
        "EbN0": page.driver.find_element(By.ID, "value-EbN0-on").is_selected(),
        "seed": page.driver.find_element(By.ID, "seed").get_attribute("value"),
    }
    if shown != {"PhaseLevels": "8", "RandomSymbols": True, "NoiseLevel": "40", "EbN0": True, "seed": "12345"}:
        fail(f"the controls of {state} show {shown}")
    # A short address: the others keep the sample's values.
    page.open("#PhaseLevels=8&EchoGain=3&NoiseLevel=40&seed=12345")
    expect_native(page, program, sample, work, {"PhaseLevels": 8, "EchoGain": 3, "NoiseLevel": 40}, 12345, None,
                  "the short address")
    if "PhaseMode=1&" not in page.hash() or not page.hash().endswith("&seed=12345"):
        fail(f"the short address became {page.hash()}")

    # An address changed on the open page, as by editing it.
    page.driver.execute_script("location.hash = arguments[0]", "#EchoGain=5&seed=77")
    WebDriverWait(page.driver, 5).until(lambda d: page.hash().startswith("#PhaseMode="))
    expect_native(page, program, sample, work, {"EchoGain": 5}, 77, None, "the address changed in place")

    # Values not accepted: a note each, the stand-in used, the page alive.
    page.open("#EchoGain=99&PhaseLevels=3&EbN0=41&Colour=2&NoiseLevel=7&seed=3")
    notes = page.driver.find_element(By.ID, "notes").text.splitlines()
    expected_notes = ["EchoGain=99 is not accepted (0 to 15): using 0",
                      "PhaseLevels=3 is not accepted (2, 4 or 8): using 4",
                      "EbN0=41 is not accepted (off, or -10 to 40 in steps of 0.1): using off",
                      "Colour is no value of the picture: left out"]
    if notes != expected_notes:
        fail(f"the notes of bad values read {notes}")
    expect_native(page, program, sample, work, {"NoiseLevel": 7}, 3, None, "the address with bad values")
    for state, expected, kept in BAD_ADDRESSES:
        try:
            page.open(state)
        except TimeoutException:
            errors = [e["message"][:200] for e in page.driver.get_log("browser") if e["level"] == "SEVERE"]
            fail(f"the page of {state[:60]} did not come up: {errors}")
            continue
        # As JSON, which keeps half a character (a lone surrogate) visible.
        notes = json.loads(page.driver.execute_script(
            "return JSON.stringify(Array.from(document.getElementById('notes').children, (p) => p.textContent))"))
        if notes != expected:
            fail(f"the notes of {state[:60]} read {ascii(notes[:22])}")
        values = dict(part.split("=", 1) for part in page.hash()[1:].split("&"))
        for name, value in kept.items():
            if values.get(name) != value:
                fail(f"{state[:60]} drew {name}={values.get(name)}, not {value}")
    page.open("#seed=x4&NoiseLevel=5")
    note = page.driver.find_element(By.ID, "notes").text
    if not re.fullmatch(r"seed=x4 is not accepted \(0 to 4294967295\): using [0-9]+", note):
        fail(f"the note of a bad seed reads {note!r}")

    # Keys on the picture, as in the window.
    page.open("#seed=500")
    canvas = page.driver.find_element(By.ID, "picture")
    canvas.send_keys(Keys.ARROW_DOWN, Keys.ARROW_DOWN, Keys.ARROW_RIGHT)   # PhaseLevels 4 -> 8
    expect_native(page, program, sample, work, {"PhaseLevels": 8}, 500, None, "Down Down Right")
    canvas.send_keys(Keys.ARROW_DOWN, Keys.ARROW_DOWN, Keys.ARROW_DOWN, Keys.ARROW_DOWN,
                     Keys.PAGE_DOWN, Keys.SPACE)                             # WindowStart 10 -> 20, seed 501
    values = {"PhaseLevels": 8, "WindowStart": 20}
    expect_native(page, program, sample, work, values, 501, None, "Down x4, Page Down, Space")
    # Up wraps past the channel's five fields and EsN0 to EbN0: off -> -9.
    canvas.send_keys(*([Keys.ARROW_UP] * 13), Keys.ARROW_RIGHT, Keys.ARROW_RIGHT)
    expect_native(page, program, sample, work, values, 501, "-9", "Up x13 to EbN0, Right Right")
    if page.hash() != ("#PhaseMode=1&FrameModulation=1&PhaseLevels=8&RandomSymbols=0&SingleHarmonic=0"
                       "&NoiseLevel=0&WindowStart=20&EchoDelay=5&EchoGain=0&EchoExtraDelay=0&EbN0=-9&seed=501"):
        fail(f"after the keys the address reads {page.hash()}")
    canvas.send_keys(Keys.PAGE_UP, Keys.PAGE_UP)  # back to off
    expect_native(page, program, sample, work, values, 501, None, "Page Up Page Up to EbN0 off")

    # The controls.
    page.open("#seed=42")
    driver = page.driver
    Select(driver.find_element(By.ID, "value-PhaseMode")).select_by_visible_text("3")
    Select(driver.find_element(By.ID, "value-SingleHarmonic")).select_by_visible_text("9")
    driver.find_element(By.ID, "value-RandomSymbols").click()
    driver.find_element(By.ID, "value-NoiseLevel").send_keys(Keys.ARROW_RIGHT, Keys.ARROW_RIGHT)
    driver.find_element(By.ID, "value-EchoGain").send_keys(Keys.END)
    values = {"PhaseMode": 3, "SingleHarmonic": 9, "RandomSymbols": 1, "NoiseLevel": 2, "EchoGain": 15}
    expect_native(page, program, sample, work, values, 42, None, "selects, check box and sliders")
    seed = driver.find_element(By.ID, "seed")
    seed.send_keys(Keys.CONTROL, "a")
    seed.send_keys("4000000000")
    expect_native(page, program, sample, work, values, 4000000000, None, "the seed field")
    driver.find_element(By.ID, "new-seed").click()
    driver.find_element(By.ID, "value-EbN0-on").click()  # on at the slider's value
    driver.find_element(By.ID, "value-EbN0").send_keys(Keys.END)
    expect_native(page, program, sample, work, values, 4000000001, "40", "new seed, EbN0 on and at 40")
    if not page.hash().endswith("&EbN0=40&seed=4000000001"):
        fail(f"after the controls the address reads {page.hash()}")

    # Save picture: the program's picture, named with the values and seed.
    saved = page.download("save-picture", r"PSK1207m_PhaseMode3_.*_EbN040_seed4000000001\.png")
    if saved is not None:
        check_saved_picture(saved, program, sample, work, values, 4000000001, "40")
    # And once without receiver noise, whose entry is then left out.
    page.open("#PhaseLevels=8&NoiseLevel=30&EchoGain=4&seed=17")
    saved = page.download("save-picture", r"PSK1207m_.*_seed17\.png")
    if saved is not None:
        check_saved_picture(saved, program, sample, work, {"PhaseLevels": 8, "NoiseLevel": 30, "EchoGain": 4},
                            17, None)

    # The error count against the program's sweep.
    page.open("#EbN0=4&PhaseLevels=8&seed=100")
    Select(driver.find_element(By.ID, "runs")).select_by_visible_text("10000")
    driver.find_element(By.ID, "count").click()
    result = driver.find_element(By.ID, "count-result")
    WebDriverWait(driver, 30).until(lambda d: result.get_attribute("data-decided") is not None)
    params = work / "sweep.txt"
    params.write_bytes(parameter_file(sample, {"PhaseLevels": 8}))
    table = subprocess.run([program, "sweep", "--runs", "10000", "--seed", "100", "--params", str(params),
                            "--ebn0", "4"], check=True, capture_output=True, text=True, cwd=work).stdout
    row = next(csv.DictReader(line for line in table.splitlines() if not line.startswith("#")))
    got = (result.get_attribute("data-decided"), result.get_attribute("data-errors"))
    if got != (row["decided"], row["errors"]):
        fail(f"the count gave decided, errors {got}, the sweep {row['decided']}, {row['errors']}")
    text = result.text
    for column in ("error_rate", "error_rate_low", "error_rate_high"):
        if row[column] not in text:
            fail(f"the count's text {text!r} lacks the sweep's {column} {row[column]}")

    # "Explain errors" against the program's sweep --explain of the same
    # run: the same errors, each cause mending as many; the picture's own
    # pixels stay, the marks are coloured on the overlay, and a new run
    # takes the answer away.
    explained = {"PhaseMode": 3, "RandomSymbols": 1, "PhaseLevels": 8, "NoiseLevel": 40,
                 "WindowStart": 3, "EchoGain": 3}
    page.open(address({**explained, "EbN0": "14", "seed": 12345}))
    before = page.pixels()
    driver.find_element(By.ID, "explain").click()
    answer = driver.find_element(By.ID, "explain-answer")
    WebDriverWait(driver, 10).until(lambda d: answer.get_attribute("data-errors") is not None)
    causes = driver.execute_script("""
        return Array.from(document.querySelectorAll('#explain-answer p[data-cause]'))
            .map((p) => [p.dataset.cause, p.dataset.present, p.dataset.mended]);""")
    params = work / "explain.txt"
    params.write_bytes(parameter_file(sample, explained))
    table = subprocess.run([program, "sweep", "--runs", "1", "--seed", "12345", "--params", str(params),
                            "--ebn0", "14", "--explain"], check=True, capture_output=True, text=True,
                           cwd=work).stdout
    row = next(csv.DictReader(line for line in table.splitlines() if not line.startswith("#")))
    columns = ["explain_receiver_noise", "explain_echo", "explain_echo_noise", "explain_decision",
               "explain_window"]
    if answer.get_attribute("data-errors") != row["errors"] or int(row["errors"]) == 0:
        fail(f"Explain errors found {answer.get_attribute('data-errors')} errors, the sweep {row['errors']}")
    if [c[2] for c in causes] != [row[c] for c in columns] or [c[1] for c in causes] != ["1"] * 5:
        fail(f"Explain errors says {causes}, the sweep {[row[c] for c in columns]}")
    if page.pixels() != before:
        fail("Explain errors changed the picture's own pixels")
    marked = driver.execute_script("""
        const data = document.getElementById('explain-overlay').getContext('2d')
            .getImageData(0, 0, 640, 480).data;
        const rows = new Set();
        let count = 0;
        for (let i = 3; i < data.length; i += 4)
            if (data[i] > 0) { ++count; rows.add(Math.floor((i >> 2) / 640)); }
        return [count, Math.min(...rows), Math.max(...rows)];""")
    # Each error's squares (3 x 3, one per cause that mends it) stand above
    # its mark on row 405; none elsewhere.
    if marked[0] < 9 * int(row["errors"]) or marked[1] < 405 - 3 - 4 * 5 or marked[2] > 408:
        fail(f"the overlay's marks: {marked[0]} pixels on rows {marked[1]} to {marked[2]}")
    if "mends" not in answer.text:
        fail(f"Explain errors' answer reads {answer.text!r}")
    driver.find_element(By.ID, "new-seed").click()
    if answer.text or answer.get_attribute("data-errors") is not None:
        fail(f"after a new seed the old answer stays: {answer.text!r}")

    check_error_seeds(page, program, sample, work)

    # From a web server: the same page, the same picture.
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass
    handler = functools.partial(Quiet, directory=str(pathlib.Path(sys.argv[1]).resolve().parent))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        name = pathlib.Path(sys.argv[1]).name
        page.open("#NoiseLevel=30&seed=9", f"http://127.0.0.1:{server.server_port}/{name}")
        expect_native(page, program, sample, work, {"NoiseLevel": 30}, 9, None, "the page from a web server")
    finally:
        server.shutdown()


if __name__ == "__main__":
    sys.exit(main())
