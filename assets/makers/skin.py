"""skin.she, laid out as the doc string of make_assets.py describes."""

import struct


def colorref(r, g, b):
    return r | (g << 8) | (b << 16)


SKIN_COLOURS = [
    colorref(250, 251, 253),   # menu background
    colorref(32, 36, 40),      # menu text
    colorref(14, 179, 210),    # highlight background: the frame's start-up accent
    colorref(255, 255, 255),   # highlight text
    colorref(150, 160, 172),   # border
    colorref(214, 220, 226),   # separator
    colorref(160, 164, 170),   # disabled text
    colorref(255, 255, 255),   # control face
]
SKIN_FILE_SIZE = 64


def make_skin():
    data = b'.SHE' + struct.pack('<BBH', 1, len(SKIN_COLOURS), 0)
    data += b''.join(struct.pack('<I', c) for c in SKIN_COLOURS)
    return data + b'\0' * (SKIN_FILE_SIZE - len(data))
