#!/usr/bin/python3
"""A screenshot of the browser page from headless Chromium.

    tools/page_screenshot.py PAGE.html OUTPUT.png [ADDRESS] [--phone] [--explain]

Opens PAGE.html at ADDRESS (a state such as "#NoiseLevel=40&seed=12345"),
counts the errors of 1000 runs (with --explain: explains the picture's
errors instead), and writes the whole page as a PNG: 1500 pixels wide, or
with --phone as a phone 390 pixels wide at twice the pixels.
"""
import pathlib
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait


def main():
    args = [a for a in sys.argv[1:] if a not in ("--phone", "--explain")]
    phone, explain = "--phone" in sys.argv, "--explain" in sys.argv
    page, output = args[0], args[1]
    state = args[2] if len(args) > 2 else "#PhaseLevels=8&EchoGain=3&NoiseLevel=40&seed=12345"
    width, ratio = (390, 2) if phone else (1500, 1)
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                 f"--window-size={width},1000"):
        options.add_argument(flag)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        metrics = {"width": width, "height": 1000, "deviceScaleFactor": ratio, "mobile": phone}
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", metrics)
        driver.get(pathlib.Path(page).resolve().as_uri() + state)
        WebDriverWait(driver, 20).until(lambda d: d.execute_script("return !!window.psk1207mPage"))
        button, result, done = ("explain", "explain-answer", "data-errors") if explain else \
            ("count", "count-result", "data-decided")
        driver.find_element(By.ID, button).click()
        WebDriverWait(driver, 30).until(
            lambda d: d.find_element(By.ID, result).get_attribute(done))
        driver.find_element(By.ID, "picture").click()  # the focus back on the picture
        metrics["height"] = driver.execute_script(
            "return Math.ceil(document.querySelector('main').getBoundingClientRect().bottom)")
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", metrics)
        driver.execute_script("window.scrollTo(0, 0)")
        time.sleep(0.3)
        driver.save_screenshot(output)
    finally:
        driver.quit()


if __name__ == "__main__":
    main()
