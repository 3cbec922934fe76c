#!/usr/bin/python3
"""A screenshot of the program's window, picture and status strip, at scale 1.

    tools/window_screenshot.py PROGRAM OUTPUT.png [KEY...]

Starts a virtual X server (Xvfb) of its own, small enough that the window
opens at scale 1, runs PROGRAM (the built psk1207m) with the sample file
and seed 1 from a fresh folder, sends it the keys KEY... (X key names, as
tests/window/window_events.py takes them), dumps its window with xwd and
writes it as an RGB PNG, pixel for pixel. docs/window-exploring.png is

    tools/window_screenshot.py build/dev/psk1207m docs/window-exploring.png \\
        Down Down Down Down Down Down Right Right Right
"""
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "window"))
from compare_picture import Shot  # noqa: E402  (the window tests' reader of xwd dumps)


def write_rgb_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + \
            struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + row for row in rows)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) + \
        chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    pathlib.Path(path).write_bytes(data)


def wait_for(what, test, seconds=10):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = test()
        if value:
            return value
        time.sleep(0.1)
    raise SystemExit(f"window_screenshot: {what} did not happen within {seconds} s")


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    program, output, keys = pathlib.Path(sys.argv[1]).resolve(), sys.argv[2], sys.argv[3:]
    work = pathlib.Path(tempfile.mkdtemp(prefix="window-screenshot-"))
    server = run = None
    try:
        read_end, write_end = os.pipe()
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", "1000x700x24"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as number:
            display = ":" + number.readline().strip()
        shutil.copy(ROOT / "PSK1207m.txt", work / "PSK1207m.txt")
        environment = dict(os.environ, DISPLAY=display)
        environment.pop("WAYLAND_DISPLAY", None)
        run = subprocess.Popen([str(program), "--seed", "1"], cwd=work, env=environment,
                               stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)

        def window():
            found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                                    str(run.pid), "--name", "^psk1207m - "],
                                   env=environment, capture_output=True, text=True)
            return found.stdout.split()[0] if found.stdout.split() else None
        window_id = wait_for("the window's opening", window)
        events = ROOT / "tests" / "window" / "window_events.py"
        if keys:
            subprocess.run([sys.executable, str(events), window_id, "keys", *keys],
                           env=environment, check=True)
        time.sleep(0.5)  # the server draws asynchronously
        dump = work / "shot.xwd"
        with open(dump, "wb") as out:
            subprocess.run(["xwd", "-id", window_id, "-silent"], env=environment, stdout=out,
                           check=True)
        shot = Shot(dump)
        rows = [b"".join(bytes(shot.pixel(x, y)) for x in range(shot.width))
                for y in range(shot.height)]
        write_rgb_png(output, shot.width, shot.height, rows)
        subprocess.run([sys.executable, str(events), window_id, "press", "Return"],
                       env=environment, check=True)
        run.wait(timeout=10)
        print(f"{output}: {shot.width} x {shot.height}")
        return 0
    finally:
        for process in (run, server):
            if process is not None and process.poll() is None:
                process.terminate()
                process.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
