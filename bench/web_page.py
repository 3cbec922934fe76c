#!/usr/bin/python3
"""Times the browser page in headless Chromium.

    bench/web_page.py PAGE.html [CHANGES]

Prints the page's size; the time from opening the page to its first
picture (its module inflated, compiled and run), median over 15 loads; the
time from a change of a value to its new frame
(the control's input event handled: the run redone, drawn and put into the
canvas), median and 90th percentile over CHANGES changes (default 400)
that alternate a slider between two values; and the error-rate worker's
runs per second over 100 000 runs.
"""
import pathlib
import statistics
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "web"))
from page_in_browser import Page  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import Select, WebDriverWait  # noqa: E402


def main():
    page_path = sys.argv[1]
    changes = int(sys.argv[2]) if len(sys.argv) > 2 else 400
    print(f"page: {pathlib.Path(page_path).stat().st_size} bytes")
    page = Page(page_path, pathlib.Path("/tmp"))
    try:
        opened = []
        for _ in range(15):
            page.driver.get("about:blank")
            page.driver.get(page.url + "#seed=1")
            # Polled every millisecond from the page's own clock, whose zero
            # is the start of the navigation.
            opened.append(page.driver.execute_async_script("""
                const done = arguments[0];
                (function poll() {
                  if (window.psk1207mPage && window.psk1207mPage.ready) done(performance.now());
                  else setTimeout(poll, 1);
                })();"""))
        print(f"opening to first picture: median {statistics.median(opened):.0f} ms "
              f"(from {min(opened):.0f} to {max(opened):.0f} ms) over 15 loads")
        page.open("#NoiseLevel=40&PhaseLevels=8&EchoGain=3&seed=12345")
        times = page.driver.execute_script("""
            const slider = document.getElementById('value-NoiseLevel');
            const times = [];
            for (let i = 0; i < arguments[0]; ++i) {
                slider.value = i % 2 ? 40 : 41;
                const started = performance.now();
                slider.dispatchEvent(new Event('input'));
                times.push(performance.now() - started);
            }
            return times;""", changes)
        times.sort()
        print(f"change to frame: median {statistics.median(times):.3f} ms, "
              f"90th percentile {times[int(0.9 * len(times))]:.3f} ms over {changes} changes")
        Select(page.driver.find_element(By.ID, "runs")).select_by_visible_text("100000")
        page.driver.find_element(By.ID, "count").click()
        result = page.driver.find_element(By.ID, "count-result")
        WebDriverWait(page.driver, 120).until(lambda d: result.get_attribute("data-runs-per-second"))
        print(f"error-rate worker: {float(result.get_attribute('data-runs-per-second')):.0f} runs/s "
              "(100000 runs, NoiseLevel 40, PhaseLevels 8, EchoGain 3)")
    finally:
        page.driver.quit()


if __name__ == "__main__":
    main()
