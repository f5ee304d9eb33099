#!/usr/bin/python3
"""What xdotool lacks for the window tests, through libX11 directly.

x11.py close WINDOW        sends the window manager's close request (WM_DELETE_WINDOW), as Alt+F4 would
x11.py shot WINDOW OUT.png  writes the window's pixels as they are on the screen
"""
import ctypes
import struct
import sys
import zlib

x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
x.XGetImage.restype = ctypes.c_void_p
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                        ctypes.c_ulong, ctypes.c_int]
x.XGetPixel.restype = ctypes.c_ulong
x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("pad", ctypes.c_char * 256)]


def close(display, window):
    e = Event()
    e.client.type = 33  # ClientMessage
    e.client.window = window
    e.client.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
    e.client.format = 32
    e.client.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    e.client.data[1] = 0  # CurrentTime
    x.XSendEvent(display, window, 0, 0, ctypes.byref(e))
    x.XFlush(display)


def shot(display, window, out):
    attrs = Attributes()
    x.XGetWindowAttributes(display, window, ctypes.byref(attrs))
    w, h = attrs.width, attrs.height
    ptr = x.XGetImage(display, window, 0, 0, w, h, 0xFFFFFFFF, 2)  # AllPlanes, ZPixmap
    if not ptr:
        sys.exit("XGetImage failed")
    image = ctypes.cast(ptr, ctypes.POINTER(XImage)).contents
    if image.bits_per_pixel != 32:
        sys.exit("unexpected pixel size %d" % image.bits_per_pixel)
    raw = ctypes.string_at(image.data, image.bytes_per_line * h)
    # BGRX in memory to PNG's rows of RGB, each after its filter byte (0), by slices: a loop over the pixels
    # takes 0.26 s of an idle machine for 1280 x 720 (slices 0.014 s), and many times that of a loaded one.
    rows = bytearray((3 * w + 1) * h)
    for y in range(h):
        line = raw[y * image.bytes_per_line: y * image.bytes_per_line + 4 * w]
        start = y * (3 * w + 1) + 1
        for channel, offset in ((0, 2), (1, 1), (2, 0)):
            rows[start + channel: start + 3 * w: 3] = line[offset::4]

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(png)


def main():
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    command, window = sys.argv[1], int(sys.argv[2], 0)
    if command == "close":
        close(display, window)
    elif command == "shot":
        shot(display, window, sys.argv[3])
    else:
        sys.exit(__doc__)
    x.XCloseDisplay(display)


main()
