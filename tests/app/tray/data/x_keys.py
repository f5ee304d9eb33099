#!/usr/bin/python3
"""Keys pressed on a display through the XTEST extension, with a keymap that stays as it is while they go.

x_keys.py bind TEXT   gives every character of TEXT that no key types a spare key of its own, for good: run it
                      before the program under test reads the keymap
x_keys.py type TEXT   presses the key of every character (with Shift for one on the second level)
x_keys.py key NAME..  presses keys by their keysym names (Tab, Return)

xdotool remaps a spare key for a moment for each letter it cannot place, and a window that reads the key after
the remap was undone sees another letter or none; nothing here changes the keymap while keys are pressed.
"""
import ctypes
import sys
import time

x = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XStringToKeysym.restype = ctypes.c_ulong
x.XStringToKeysym.argtypes = [ctypes.c_char_p]
x.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
x.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
x.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
x.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


def keysym_of(ch):
    return ord(ch) if ord(ch) < 0x100 else 0x01000000 + ord(ch)  # Latin-1 keysyms, else the Unicode ones


class Keymap:
    def __init__(self, display):
        low, high = ctypes.c_int(), ctypes.c_int()
        x.XDisplayKeycodes(display, ctypes.byref(low), ctypes.byref(high))
        self.low, self.count, per = low.value, high.value - low.value + 1, ctypes.c_int()
        table = x.XGetKeyboardMapping(display, self.low, self.count, ctypes.byref(per))
        self.per = per.value
        self.syms = [[table[k * self.per + j] for j in range(self.per)] for k in range(self.count)]

    def find(self, keysym):
        """(keycode, shifted) of the first key giving the keysym on its first two levels, or None."""
        for k, syms in enumerate(self.syms):
            for level in (0, 1):
                if syms[level] == keysym:
                    return self.low + k, level == 1
        return None


def bind(display, text):
    keymap = Keymap(display)
    spare = [keymap.low + k for k, syms in enumerate(keymap.syms) if not any(syms)]
    for ch in dict.fromkeys(text):
        keysym = keysym_of(ch)
        if keymap.find(keysym):
            continue
        if not spare:
            sys.exit("no spare key left for %r" % ch)
        code = spare.pop()  # from the top: the lowest key code is no key
        syms = (ctypes.c_ulong * keymap.per)(*([keysym, keysym] + [0] * (keymap.per - 2)))
        x.XChangeKeyboardMapping(display, code, keymap.per, syms, 1)
        keymap.syms[code - keymap.low] = list(syms)
    x.XSync(display, 0)


def press(display, keysyms):
    keymap = Keymap(display)
    shift = keymap.find(x.XStringToKeysym(b"Shift_L"))[0]
    for keysym in keysyms:
        found = keymap.find(keysym)
        if not found:
            sys.exit("no key gives the keysym 0x%x (bind it first)" % keysym)
        code, shifted = found
        if shifted:
            xtst.XTestFakeKeyEvent(display, shift, 1, 0)
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
        if shifted:
            xtst.XTestFakeKeyEvent(display, shift, 0, 0)
        x.XSync(display, 0)
        time.sleep(0.05)


def main():
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    command, args = sys.argv[1], sys.argv[2:]
    if command == "bind":
        bind(display, args[0])
    elif command == "type":
        press(display, [keysym_of(ch) for ch in args[0]])
    elif command == "key":
        press(display, [x.XStringToKeysym(name.encode()) for name in args])
    else:
        sys.exit(__doc__)
    x.XCloseDisplay(display)


main()
