#!/usr/bin/env python3
"""Sends one X window the events a user's keys and close button would.

    window_events.py WINDOW_ID keys KEY...    each key pressed and released
    window_events.py WINDOW_ID press KEY      only pressed
    window_events.py WINDOW_ID close          the close button
    window_events.py WINDOW_ID point X Y      the mouse moved onto pixel (X, Y)
                                              of the contents (640 x 533)

KEY is an X key name (Return, KP_Enter, Up, Next, space, s, S, ...); a name
that needs Shift on its key is sent with Shift held. Only pressing is for a
key that ends the run: a release sent to a window that is gone would be an
X error.

Every event is sent to the window itself (XSendEvent), whichever window has
the input focus: several tests share one X server, and a key that went to
the focused window (as faked input does) could end another test's run.
Closing sends the WM_DELETE_WINDOW client message of the WM_PROTOCOLS
convention: without a window manager nothing else would deliver it, and
destroying the window from outside is not what a user's close does.
Talks to libX11 through ctypes, so that no X binding for Python is needed.
"""
import ctypes
import ctypes.util
import sys
import time

KEY_PRESS, KEY_RELEASE, MOTION_NOTIFY, CLIENT_MESSAGE = 2, 3, 6, 33  # X event types
KEY_PRESS_MASK, KEY_RELEASE_MASK, POINTER_MOTION_MASK = 1 << 0, 1 << 1, 1 << 6
CONTENT_WIDTH, CONTENT_HEIGHT = 640, 533  # the picture and the strip below it
SHIFT_MASK = 1 << 0
NO_SYMBOL = 0
# Between two events, so that a release and the next press of the same key
# are not taken for a held key's repeat.
EVENT_GAP_S = 0.012


# What Xlib's key and motion events begin with.
POINTER_EVENT_HEAD = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                      ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                      ("window", ctypes.c_ulong), ("root", ctypes.c_ulong),
                      ("subwindow", ctypes.c_ulong), ("time", ctypes.c_ulong),
                      ("x", ctypes.c_int), ("y", ctypes.c_int),
                      ("x_root", ctypes.c_int), ("y_root", ctypes.c_int),
                      ("state", ctypes.c_uint)]


class KeyEvent(ctypes.Structure):
    _fields_ = POINTER_EVENT_HEAD + [("keycode", ctypes.c_uint), ("same_screen", ctypes.c_int)]


class ClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class MotionEvent(ctypes.Structure):
    _fields_ = POINTER_EVENT_HEAD + [("is_hint", ctypes.c_char), ("same_screen", ctypes.c_int)]


class Event(ctypes.Union):
    # Xlib's XEvent is 24 longs, whatever member is used.
    _fields_ = [("key", KeyEvent), ("client", ClientMessageEvent), ("motion", MotionEvent),
                ("pad", ctypes.c_long * 24)]


def load_x11():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XkbKeycodeToKeysym.restype = ctypes.c_ulong
    x11.XkbKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int,
                                       ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(Event)]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + \
        [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


def key_of(x11, display, name):
    """(keycode, modifier state) that type the key named `name`."""
    symbol = x11.XStringToKeysym(name.encode())
    code = x11.XKeysymToKeycode(display, symbol) if symbol != NO_SYMBOL else 0
    if code == 0:
        raise ValueError(f"no key {name!r} on this display's keyboard")
    shifted = x11.XkbKeycodeToKeysym(display, code, 0, 0) != symbol
    return code, SHIFT_MASK if shifted else 0


def send(x11, display, window, event, mask):
    if not x11.XSendEvent(display, window, 0, mask, ctypes.byref(event)):
        raise RuntimeError("the X server did not take the event")
    # Synchronously, so that an error (a window that is gone) shows here.
    x11.XSync(display, 0)


def send_key(x11, display, window, name, release):
    code, state = key_of(x11, display, name)
    event = Event()
    key = event.key
    key.window = window
    key.root = x11.XDefaultRootWindow(display)
    key.state = state
    key.keycode = code
    key.same_screen = 1
    for kind, mask in ((KEY_PRESS, KEY_PRESS_MASK), (KEY_RELEASE, KEY_RELEASE_MASK)):
        if kind == KEY_RELEASE and not release:
            break
        key.type = kind
        send(x11, display, window, event, mask)
        time.sleep(EVENT_GAP_S)


def send_close(x11, display, window):
    event = Event()
    event.client.type = CLIENT_MESSAGE
    event.client.window = window
    event.client.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.client.data[1] = 0  # CurrentTime
    send(x11, display, window, event, 0)


def send_point(x11, display, window, x, y):
    """The mouse onto contents pixel (x, y): the window shows its contents
    at a whole scale, centred, so the pixel's middle lies at the same place
    in the window."""
    root, left, top = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
    width, height, border, depth = (ctypes.c_uint() for _ in range(4))
    if not x11.XGetGeometry(display, window, ctypes.byref(root), ctypes.byref(left), ctypes.byref(top),
                            ctypes.byref(width), ctypes.byref(height), ctypes.byref(border), ctypes.byref(depth)):
        raise RuntimeError("the window has no geometry")
    scale = max(1, min(width.value // CONTENT_WIDTH, height.value // CONTENT_HEIGHT))
    event = Event()
    motion = event.motion
    motion.type = MOTION_NOTIFY
    motion.window = window
    motion.root = root.value
    motion.x = (width.value - CONTENT_WIDTH * scale) // 2 + x * scale + scale // 2
    motion.y = (height.value - CONTENT_HEIGHT * scale) // 2 + y * scale + scale // 2
    motion.same_screen = 1
    send(x11, display, window, event, POINTER_MOTION_MASK)


def main():
    args = sys.argv[1:]
    valid = len(args) >= 2 and (
        (args[1] == "keys" and len(args) >= 3) or
        (args[1] == "press" and len(args) == 3) or
        (args[1] == "close" and len(args) == 2) or
        (args[1] == "point" and len(args) == 4))
    if not valid:
        print("\n".join(line.strip() for line in __doc__.splitlines()[2:7]), file=sys.stderr)
        return 2
    window = int(args[0], 0)
    x11 = load_x11()
    display = x11.XOpenDisplay(None)
    if not display:
        print("cannot open the display", file=sys.stderr)
        return 1
    try:
        if args[1] == "close":
            send_close(x11, display, window)
        elif args[1] == "point":
            send_point(x11, display, window, int(args[2]), int(args[3]))
        else:
            for name in args[2:]:
                send_key(x11, display, window, name, release=args[1] == "keys")
    except (ValueError, RuntimeError) as problem:
        print(f"window_events.py: {problem}", file=sys.stderr)
        return 1
    finally:
        x11.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main())
