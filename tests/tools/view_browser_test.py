#!/usr/bin/env python3
"""camhost view and the grab report in a real browser (Debian's chromium, headless, driven
through chromedriver): both tiles' frames advance; stop holds the frame number and start
moves it again; a feature set in the table is read back after a reload; the plots hold data
points; the snapshot downloads a 16-bit PNG of the tile's size; the report renders; no error
in the browser's console; a failed operation's message on its tile. Saves screenshots in the
output folder.

Every wait is a bounded poll for a condition in the page, never a fixed sleep.
"""
import argparse
import os
import queue
import signal
import struct
import subprocess
import sys
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

WAIT = 60  # seconds for any one condition, generous for a loaded 2-core machine


def fail(message):
    print(f"FAIL: {message}", flush=True)
    sys.exit(1)


def step(message):
    print(f"-- {message}", flush=True)


def wait_for(driver, what, condition, timeout=WAIT):
    try:
        return WebDriverWait(driver, timeout, poll_frequency=0.1).until(lambda d: condition(d))
    except Exception:
        fail(f"timed out waiting for {what}")


def js(driver, script, *args):
    return driver.execute_script(script, *args)


def frame_number(driver, camera):
    text = js(driver, f"return document.querySelector('#camera-{camera} .frame-number')?.textContent")
    return int(text) if text and text.isdigit() else None


def console_errors(driver):
    return [e for e in driver.get_log("browser") if e.get("level") == "SEVERE"]


def png_header(path):
    with open(path, "rb") as f:
        data = f.read(33)
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        fail(f"{path} is not a PNG file")
    width, height, bits, colour = struct.unpack(">IIBB", data[16:26])
    return width, height, bits, colour


def start_browser(downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--disable-gpu", "--window-size=1440,2300", "--disable-dev-shm-usage"):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # chromium refuses to run as root with its sandbox
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def check_view(driver, url, out, downloads):
    step(f"loading {url}")
    driver.get(url)
    wait_for(driver, "two tiles", lambda d: js(d, "return document.querySelectorAll('.tile').length") == 2)

    step("both tiles' frame numbers advance by at least 10")
    first = {c: wait_for(driver, f"camera {c}'s first frame", lambda d, c=c: frame_number(d, c)) for c in (1, 2)}
    for c in (1, 2):
        wait_for(driver, f"camera {c} to advance 10 frames",
                 lambda d, c=c: (frame_number(d, c) or 0) >= first[c] + 10)

    step("stop holds the frame number, start moves it again")
    driver.find_element(By.CSS_SELECTOR, "#camera-1 button.stop").click()
    wait_for(driver, "camera 1 stopped",
             lambda d: js(d, "return document.querySelector('#camera-1 .state').textContent") == "stopped")
    held = frame_number(driver, 1)
    # Time passes while camera 2 streams 10 frames more; camera 1 must not move meanwhile.
    other = frame_number(driver, 2)
    wait_for(driver, "camera 2 to stream on", lambda d: (frame_number(d, 2) or 0) >= other + 10)
    wait_for(driver, "the frame after the stop to be shown", lambda d: frame_number(d, 1) is not None)
    stopped_at = frame_number(driver, 1)
    if stopped_at - held > 1:  # the last frame of the run may arrive as the stop is made
        fail(f"camera 1 moved from {held} to {stopped_at} while stopped")
    other = frame_number(driver, 2)
    wait_for(driver, "camera 2 to stream on", lambda d: (frame_number(d, 2) or 0) >= other + 5)
    if frame_number(driver, 1) != stopped_at:
        fail(f"camera 1 moved from {stopped_at} to {frame_number(driver, 1)} while stopped")
    driver.find_element(By.CSS_SELECTOR, "#camera-1 button.start").click()
    wait_for(driver, "camera 1 to move after the start", lambda d: (frame_number(d, 1) or 0) > stopped_at + 2)

    step("a failed operation shows its message on the tile, and the page keeps working")
    driver.find_element(By.CSS_SELECTOR, "#camera-2 button.resume").click()
    wait_for(driver, "camera 2's message", lambda d: "not paused" in
             js(d, "return document.querySelector('#camera-2 .error').textContent"))
    # The refusal (409) is the one console line the browser writes for it.
    unexpected = [e for e in console_errors(driver) if "/api/cameras/2/resume" not in e["message"]
                  or "409" not in e["message"]]
    if unexpected:
        fail(f"errors in the browser's console: {unexpected}")
    other = frame_number(driver, 2)
    wait_for(driver, "camera 2 to stream on", lambda d: (frame_number(d, 2) or 0) >= other + 5)

    step("a feature set in the table is read back after a reload")
    gain = "#camera-1 tr[data-feature='Gain'] input"
    field = wait_for(driver, "the Gain row", lambda d: d.find_elements(By.CSS_SELECTOR, gain))[0]
    before = field.get_attribute("value")
    wanted = "3.5" if before != "3.5" else "1.5"
    field.clear()
    field.send_keys(wanted)
    driver.find_element(By.CSS_SELECTOR, "#camera-1 tr[data-feature='Gain'] button").click()
    wait_for(driver, f"Gain read back as {wanted} after the set",
             lambda d: js(d, "return document.querySelector(\"#camera-1 tr[data-feature='Gain']\").dataset.readBack")
             == wanted)
    driver.refresh()
    wait_for(driver, f"Gain {wanted} after the reload",
             lambda d: [e.get_attribute("value") for e in d.find_elements(By.CSS_SELECTOR, gain)] == [wanted])

    step("the plots hold data points")
    for c in (1, 2):
        for plot in ("fps", "mbps", "intervals", "intensity"):
            wait_for(driver, f"camera {c}'s {plot} plot to hold data points",
                     lambda d, c=c, p=plot: int(js(d, f"return document.querySelector('#camera-{c} .plot-{p}')"
                                                     f"?.dataset.points || 0")) > 0)
    wait_for(driver, "camera 2's resource tree", lambda d: d.find_elements(By.CSS_SELECTOR, "#camera-2 .resources td"))

    step("the snapshot downloads a 16-bit PNG of the tile's size")
    driver.find_element(By.CSS_SELECTOR, "#camera-1 a.snapshot").click()

    def downloaded(_):
        names = [n for n in os.listdir(downloads) if n.endswith(".png")]
        return names[0] if names and not any(n.endswith(".crdownload") for n in os.listdir(downloads)) else None

    name = wait_for(driver, "the snapshot's download", downloaded)
    width, height, bits, colour = png_header(os.path.join(downloads, name))
    size = js(driver, "return document.querySelector('#camera-1 .format').textContent")
    if f"{width} x {height}" not in size or bits != 16 or colour != 0:
        fail(f"snapshot {name}: {width} x {height}, {bits}-bit colour type {colour}; the tile shows {size}")
    print(f"snapshot {name}: {width} x {height}, 16-bit greyscale", flush=True)

    driver.save_screenshot(os.path.join(out, "view.png"))
    errors = console_errors(driver)
    if errors:
        fail(f"errors in the browser's console: {errors}")


def check_report(driver, args, out):
    step("a grab report renders without console errors")
    report = os.path.join(out, "report.html")
    pictures = os.path.join(out, "pictures")
    env = dict(os.environ, EURESYS_GRABLINK_GENTL64_CTI=args.cti)
    grab = subprocess.run([args.camhost, "grab", "1", "2", "--frames", "40", "--save", pictures, "--every", "20",
                           "--report", report], env=env, capture_output=True, text=True, timeout=120)
    if grab.returncode != 0 or "report written to" not in grab.stdout:
        fail(f"grab --report: exit status {grab.returncode}\n{grab.stdout}{grab.stderr}")
    driver.get("file://" + report)
    wait_for(driver, "the report's two cameras", lambda d: js(d, "return document.querySelectorAll('.tile').length") == 2)
    points = js(driver, "return [...document.querySelectorAll('svg.plot')].map(s => +(s.dataset.points || 0))")
    if len(points) != 6 or min(points) == 0:
        fail(f"the report's plots hold {points} data points")
    thumbnails = js(driver, "return [...document.querySelectorAll('.thumbs img')].filter(i => i.naturalWidth > 0).length")
    if thumbnails != 4:
        fail(f"the report shows {thumbnails} thumbnails, not 4")
    driver.save_screenshot(os.path.join(out, "report.png"))
    errors = console_errors(driver)
    if errors:
        fail(f"errors in the browser's console on the report: {errors}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--camhost", required=True)
    parser.add_argument("--cti", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    downloads = os.path.join(out, "downloads")
    os.makedirs(downloads, exist_ok=True)
    for name in os.listdir(downloads):
        os.remove(os.path.join(downloads, name))

    env = dict(os.environ, EURESYS_GRABLINK_GENTL64_CTI=args.cti)
    view = subprocess.Popen([args.camhost, "view", "1", "2", "--port", "0", "--seconds", "60"], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    lines = queue.Queue()
    threading.Thread(target=lambda: [lines.put(line) for line in view.stdout] and None, daemon=True).start()
    stderr = []
    threading.Thread(target=lambda: stderr.extend(view.stderr), daemon=True).start()
    driver = None
    try:
        try:
            url = lines.get(timeout=WAIT).strip()
        except queue.Empty:
            fail("camhost view printed no URL")
        if not url.startswith("http://127.0.0.1:"):
            fail(f"the first line is not the URL: {url}")
        driver = start_browser(downloads)
        check_view(driver, url, out, downloads)
        driver.get("about:blank")  # the page would fail its requests once the viewer ends
        driver.get_log("browser")
        step("Ctrl-C ends the viewer cleanly with exit status 130")
        view.send_signal(signal.SIGINT)
        try:
            status = view.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            fail("camhost view did not end after Ctrl-C")
        if status != 130:
            fail(f"camhost view ended with {status} after Ctrl-C, not 130")
        rest = []
        while not lines.empty():
            rest.append(lines.get())
        if not any("interrupted; every camera stopped and closed" in line for line in rest):
            fail(f"no closing line after Ctrl-C: {rest}")
        check_report(driver, args, out)
    finally:
        if driver is not None:
            driver.quit()
        if view.poll() is None:
            view.kill()
            view.wait()
    print(f"screenshots: {out}/view.png, {out}/report.png", flush=True)
    print("PASS", flush=True)


if __name__ == "__main__":
    main()
