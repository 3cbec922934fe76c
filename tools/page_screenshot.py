#!/usr/bin/python3
"""A screenshot of the browser page from headless Chromium.

    tools/page_screenshot.py PAGE.html OUTPUT.png [ADDRESS] [--phone]
                             [--band LABEL] [--point X,Y]
    tools/page_screenshot.py PAGE.html OUTPUT.png [ADDRESS] --curve

Opens PAGE.html at ADDRESS (a state such as "#NoiseLevel=40&seed=12345"),
counts the errors of 1000 runs, and writes the whole page as a PNG: 1500
pixels wide, or with --phone as a phone 390 pixels wide at twice the
pixels. --band opens the account of the band whose label in the picture
reads LABEL ("Phase plane"); --point rests the pointer on picture pixel
(X, Y), so that the page says what is drawn there. With --curve it sweeps
Eb/N0 from 0 to 12 dB instead, 10000 runs a point with the nearest
decision, and writes the curve alone.
"""
import pathlib
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait


def main():
    args, band, point = [], None, None
    given = iter(sys.argv[1:])
    for arg in given:
        if arg == "--band":
            band = next(given)
        elif arg == "--point":
            point = [int(n) for n in next(given).split(",")]
        elif arg not in ("--phone", "--curve"):
            args.append(arg)
    phone, curve = "--phone" in sys.argv, "--curve" in sys.argv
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
        if curve:
            Select(driver.find_element(By.ID, "runs")).select_by_visible_text("10000")
            Select(driver.find_element(By.ID, "decision")).select_by_visible_text("nearest")
            driver.find_element(By.ID, "curve-sweep").click()
            WebDriverWait(driver, 120).until(
                lambda d: d.find_element(By.ID, "curve").get_attribute("data-state") == "done")
            metrics["height"] = 2400
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", metrics)
            driver.find_element(By.ID, "curve").screenshot(output)
            return
        driver.find_element(By.ID, "count").click()
        WebDriverWait(driver, 30).until(
            lambda d: d.find_element(By.ID, "count-result").get_attribute("data-decided"))
        driver.find_element(By.ID, "picture").click()  # the focus back on the picture
        metrics["height"] = driver.execute_script(
            "return Math.ceil(document.querySelector('main').getBoundingClientRect().bottom)")
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", metrics)
        driver.execute_script("window.scrollTo(0, 0)")
        if band:
            driver.find_element(By.XPATH, f"//button[@class='band-label' and text()='{band}']").click()
        if point:
            rect = driver.execute_script(
                "const r = document.getElementById('picture').getBoundingClientRect();"
                "return [r.left, r.top, r.width / 640, r.height / 480]")
            actions = ActionBuilder(driver)
            actions.pointer_action.move_to_location(round(rect[0] + (point[0] + 0.5) * rect[2]),
                                                    round(rect[1] + (point[1] + 0.5) * rect[3]))
            actions.perform()
        time.sleep(0.3)
        driver.save_screenshot(output)
    finally:
        driver.quit()


if __name__ == "__main__":
    main()
