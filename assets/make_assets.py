#!/usr/bin/env python3
"""Makes every picture, icon and skin file that Pictavo carries.

Run from anywhere:  python3 assets/make_assets.py
The outputs land beside this script. The same inputs always give the same
bytes: randomness comes from fixed seeds, and ImageMagick is called as
/usr/bin/convert (never whatever `convert` PATH finds) only to encode JPEGs
and to draw the larger pictures and the lettering.

Small pictures (frame sprite, control strip, icons) are drawn here pixel by
pixel: glyphs as pixel maps, shapes with 4x4 supersampled coverage.

skin.she -- skin data read by our own skin library. Little-endian, 64 bytes:

    offset  size  field
    0       4     magic ".SHE"
    4       1     version, 1
    5       1     colour count N, 8 in version 1
    6       2     reserved, 0
    8       4*N   colours as COLORREF (0x00BBGGRR), in this order:
                    0 menu background     1 menu text
                    2 highlight background 3 highlight text
                    4 border              5 separator
                    6 disabled text       7 control face
    8+4*N   ...   reserved, zero up to byte 64

A reader accepts the file when the magic matches, the version is 1, N is at
least 6 and the file holds 8 + 4*N bytes; colours past the sixth are optional.
A later version may add fields only in the reserved area or after it.
"""

import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CONVERT = '/usr/bin/convert'
FONT = '/usr/share/fonts/truetype/wqy/wqy-microhei.ttc'

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
KEY = (255, 0, 255)


# --- a small RGBA canvas -----------------------------------------------------

class Canvas:
    """Straight-alpha RGBA pixels: colour channels 0..255, alpha 0..1."""

    def __init__(self, width, height, rgb=(0, 0, 0), alpha=0.0):
        self.width = width
        self.height = height
        self.px = [[float(rgb[0]), float(rgb[1]), float(rgb[2]), float(alpha)]
                   for _ in range(width * height)]

    def at(self, x, y):
        return self.px[y * self.width + x]

    def blend(self, x, y, rgb, alpha):
        """Source-over of one colour onto pixel (x, y)."""
        if alpha <= 0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        alpha = min(alpha, 1.0)
        d = self.at(x, y)
        out_a = alpha + d[3] * (1 - alpha)
        for i in range(3):
            d[i] = (rgb[i] * alpha + d[i] * d[3] * (1 - alpha)) / out_a
        d[3] = out_a

    def put(self, x, y, rgb, alpha):
        """Replaces pixel (x, y)."""
        if 0 <= x < self.width and 0 <= y < self.height:
            self.px[y * self.width + x] = [float(rgb[0]), float(rgb[1]), float(rgb[2]), float(alpha)]

    def fill(self, inside, box, paint, alpha=1.0, ss=4):
        """Paints a shape given as a point test, with supersampled coverage.

        box is (x0, y0, x1, y1) in pixels, x1 and y1 excluded; paint is an rgb
        triple or a function (x, y) -> (rgb, alpha factor)."""
        x0, y0, x1, y1 = (int(math.floor(box[0])), int(math.floor(box[1])),
                          int(math.ceil(box[2])), int(math.ceil(box[3])))
        step = 1.0 / ss
        offsets = [(i + 0.5) * step for i in range(ss)]
        for y in range(max(y0, 0), min(y1, self.height)):
            for x in range(max(x0, 0), min(x1, self.width)):
                hits = 0
                for oy in offsets:
                    for ox in offsets:
                        if inside(x + ox, y + oy):
                            hits += 1
                if not hits:
                    continue
                if callable(paint):
                    rgb, factor = paint(x, y)
                else:
                    rgb, factor = paint, 1.0
                self.blend(x, y, rgb, alpha * factor * hits / (ss * ss))

    def pixel_map(self, x0, y0, rows, palette):
        """Draws a pixel map: each character names a (rgb, alpha) in palette."""
        for dy, row in enumerate(rows):
            for dx, ch in enumerate(row):
                if ch in palette:
                    rgb, alpha = palette[ch]
                    self.blend(x0 + dx, y0 + dy, rgb, alpha)

    def draw(self, other, x0, y0):
        """Source-over of another canvas at (x0, y0)."""
        for y in range(other.height):
            for x in range(other.width):
                p = other.at(x, y)
                self.blend(x0 + x, y0 + y, p[:3], p[3])

    def rgba_bytes(self):
        out = bytearray()
        for p in self.px:
            a = int(round(p[3] * 255))
            if a == 0:
                out += b'\0\0\0\0'
            else:
                out += bytes((int(round(p[0])), int(round(p[1])), int(round(p[2])), a))
        return bytes(out)

    def flattened(self, background):
        """Opaque rgb rows over a background colour."""
        rows = []
        for y in range(self.height):
            row = []
            for x in range(self.width):
                p = self.at(x, y)
                row.append(tuple(int(round(p[i] * p[3] + background[i] * (1 - p[3]))) for i in range(3)))
            rows.append(row)
        return rows


# shape tests

def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def rounded_ring(x0, y0, x1, y1, r, width=1.0):
    outer = rounded_rect(x0, y0, x1, y1, r)
    inner = rounded_rect(x0 + width, y0 + width, x1 - width, y1 - width, max(r - width, 0))
    return lambda x, y: outer(x, y) and not inner(x, y)


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def ring(cx, cy, r, width):
    return lambda x, y: (r - width) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def segment(ax, ay, bx, by, width):
    """A thick line with round ends."""
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        px, py = ax + t * dx - x, ay + t * dy - y
        return px * px + py * py <= (width / 2) ** 2
    return inside


def polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


def vertical(top_rgb, bottom_rgb, y0, y1, top_a=1.0, bottom_a=1.0):
    """Paint function: a vertical gradient of colour and alpha factor."""
    def paint(x, y):
        t = 0.0 if y1 <= y0 + 1 else min(max((y - y0) / (y1 - 1 - y0), 0.0), 1.0)
        rgb = tuple(top_rgb[i] + (bottom_rgb[i] - top_rgb[i]) * t for i in range(3))
        return rgb, top_a + (bottom_a - top_a) * t
    return paint


# --- file writers --------------------------------------------------------------

def png_bytes(canvas):
    """8-bit RGBA, not interlaced, one IDAT, filter type 0 on every row."""
    raw = canvas.rgba_bytes()
    stride = canvas.width * 4
    scan = b''.join(b'\0' + raw[y * stride:(y + 1) * stride] for y in range(canvas.height))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    ihdr = struct.pack('>IIBBBBB', canvas.width, canvas.height, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) +
            chunk(b'IDAT', zlib.compress(scan, 9)) + chunk(b'IEND', b''))


def bmp24_bytes(rows):
    """Uncompressed bottom-up 24-bit BMP with 14- and 40-byte headers."""
    height, width = len(rows), len(rows[0])
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        pixels += line + b'\0' * (stride - len(line))
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack('<2sIHHI', b'BM', 14 + 40 + len(pixels), 0, 0, 54)
    return header + info + bytes(pixels)


def and_mask(transparent, width, height):
    """1-bpp AND mask, bottom-up, rows padded to 4 bytes; 1 = transparent."""
    stride = ((width + 31) // 32) * 4
    out = bytearray()
    for y in reversed(range(height)):
        line = bytearray(stride)
        for x in range(width):
            if transparent(x, y):
                line[x // 8] |= 0x80 >> (x % 8)
        out += line
    return bytes(out)


def icon_image_32(canvas):
    """An icon image block: BITMAPINFOHEADER, BGRA rows bottom-up, AND mask."""
    w, h = canvas.width, canvas.height
    xor = bytearray()
    for y in reversed(range(h)):
        for x in range(w):
            p = canvas.at(x, y)
            a = int(round(p[3] * 255))
            if a == 0:
                xor += b'\0\0\0\0'
            else:
                xor += bytes((int(round(p[2])), int(round(p[1])), int(round(p[0])), a))
    mask = and_mask(lambda x, y: canvas.at(x, y)[3] * 255 < 0.5, w, h)
    info = struct.pack('<IiiHHIIiiII', 40, w, 2 * h, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return info + bytes(xor) + mask


def icon_image_24(rows, transparent):
    """24-bit icon image block; masked pixels are black so XOR leaves the screen."""
    h, w = len(rows), len(rows[0])
    stride = (w * 3 + 3) & ~3
    xor = bytearray()
    for y in reversed(range(h)):
        line = bytearray()
        for x in range(w):
            r, g, b = (0, 0, 0) if transparent(x, y) else rows[y][x]
            line += bytes((b, g, r))
        xor += line + b'\0' * (stride - len(line))
    mask = and_mask(transparent, w, h)
    info = struct.pack('<IiiHHIIiiII', 40, w, 2 * h, 1, 24, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return info + bytes(xor) + mask


def ico_bytes(entries):
    """entries: (width, height, bits per pixel, image block)."""
    out = struct.pack('<HHH', 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for w, h, bpp, block in entries:
        out += struct.pack('<BBBBHHII', w % 256, h % 256, 0, 0, 1, bpp, len(block), offset)
        offset += len(block)
    return out + b''.join(block for _, _, _, block in entries)


def run_convert(args, stdin=None):
    return subprocess.run([CONVERT] + args, input=stdin, stdout=subprocess.PIPE, check=True).stdout


def text_mask(width, height, text, pointsize, gravity='center', offset='+0+0', kerning=0):
    """Grey coverage (0..1) of text rendered by ImageMagick in the bundled CJK font."""
    data = run_convert(['-size', '%dx%d' % (width, height), 'xc:black', '-font', FONT,
                        '-pointsize', str(pointsize), '-kerning', str(kerning), '-fill', 'white',
                        '-gravity', gravity, '-annotate', offset, text, '-depth', '8', 'gray:-'])
    return [[data[y * width + x] / 255.0 for x in range(width)] for y in range(height)]


def write(name, data):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(data)
    print('%-18s %7d bytes' % (name, len(data)))


# --- frame sprite: frame.png -----------------------------------------------------

# Caption-button glyphs, white on the banner; '#' is a lit pixel.
GLYPHS = {
    'help': [            # a speech bubble
        ' ######### ',
        '#         #',
        '#  # # #  #',
        '#         #',
        ' ###  #### ',
        '   # #     ',
        '   ##      ',
        '   #       ',
    ],
    'list': [
        '##  #######',
        '           ',
        '           ',
        '##  #######',
        '           ',
        '           ',
        '##  #######',
    ],
    'menu': [            # a window with a down arrow
        '###########',
        '###########',
        '#         #',
        '#  #####  #',
        '#   ###   #',
        '#    #    #',
        '#         #',
        '###########',
    ],
    'minimize': [
        '#########',
        '#########',
    ],
    'maximize': [
        '#########',
        '#########',
        '#       #',
        '#       #',
        '#       #',
        '#       #',
        '#       #',
        '#########',
    ],
    'restore': [
        '   #######',
        '   #######',
        '   #     #',
        '#######  #',
        '#######  #',
        '#     #  #',
        '#     ####',
        '#     #   ',
        '#     #   ',
        '#######   ',
    ],
    'close': [
        '##     ##',
        '###   ###',
        ' ### ### ',
        '  #####  ',
        '   ###   ',
        '  #####  ',
        ' ### ### ',
        '###   ###',
        '##     ##',
    ],
}

CAPTION_COLUMNS = [('help', 0, 27), ('list', 27, 27), ('menu', 54, 27), ('minimize', 81, 27),
                   ('maximize', 108, 27), ('restore', 135, 27), ('close', 162, 40)]
CAPTION_ROWS = [('normal', 145), ('hot', 165), ('pressed', 185)]
CELL_HEIGHT = 19


def draw_caption_cell(c, name, x0, y0, width, state):
    h = CELL_HEIGHT
    box = (x0, y0, x0 + width, y0 + h)
    body = rounded_rect(x0, y0, x0 + width, y0 + h, 3)
    edge = rounded_ring(x0, y0, x0 + width, y0 + h, 3)
    red = name == 'close' and state != 'normal'
    if red:
        top, bottom = ((236, 86, 76), (200, 40, 34)) if state == 'hot' else ((176, 32, 26), (150, 24, 20))
        c.fill(body, box, vertical(top, bottom, y0, y0 + h), 0.96)
        if state == 'hot':   # a lit upper half keeps the red from looking flat
            c.fill(rect(x0 + 1, y0 + 1, x0 + width - 1, y0 + 9), box, WHITE, 0.14)
        c.fill(edge, box, (120, 16, 12), 0.85)
    elif state == 'hot':
        c.fill(body, box, vertical(WHITE, WHITE, y0, y0 + h, 0.42, 0.16))
        c.fill(edge, box, WHITE, 0.62)
    elif state == 'pressed':
        c.fill(body, box, vertical(BLACK, BLACK, y0, y0 + h, 0.24, 0.10))
        c.fill(edge, box, WHITE, 0.42)
    else:
        c.fill(edge, box, WHITE, 0.20)
    rows = GLYPHS[name]
    gx = x0 + (width - len(rows[0])) // 2
    gy = y0 + (h - len(rows)) // 2 + (1 if state == 'pressed' else 0)
    c.pixel_map(gx + 1, gy + 1, rows, {'#': (BLACK, 0.28)})
    c.pixel_map(gx, gy, rows, {'#': (WHITE, 1.0 if state != 'normal' else 0.92)})


def draw_lettering(c, x0, y0, width, height):
    """The program's name, white with a soft shadow."""
    mask = text_mask(width, height, 'Pictavo', 34)
    shadow = [[0.0] * width for _ in range(height)]
    for y in range(height):
        for x in range(width):
            total = 0.0
            for dy in (-1, 0, 1):
                for dx in (-1, 0, 1):
                    sy, sx = y - 1 + dy, x - 1 + dx
                    if 0 <= sy < height and 0 <= sx < width:
                        total += mask[sy][sx]
            shadow[y][x] = total / 9
    for y in range(height):
        for x in range(width):
            c.blend(x0 + x, y0 + y, BLACK, 0.45 * shadow[y][x])
            c.blend(x0 + x, y0 + y, WHITE, mask[y][x])


def make_frame():
    c = Canvas(205, 260)
    # banner gloss: alpha 128 in the top row, falling evenly to 0 in the bottom row
    for y in range(90):
        for x in range(150):
            c.put(x, y, WHITE, 128 * (89 - y) / 89 / 255)
    # status-strip slice: alpha 77 at the top to 18 at the bottom, uniform across
    for y in range(26):
        for x in range(180, 200):
            c.put(x, y, WHITE, (77 - 59 * y / 25) / 255)
    # size grip: three parallel lines rising from bottom-left to top-right
    for x in range(12):
        for y in range(12):
            if x + y in (11, 15, 19):
                c.put(180 + x, 26 + y, BLACK, 153 / 255)
    # frame edge and the two page-tab backgrounds
    c.fill(rounded_ring(0, 90, 60, 142, 4), (0, 90, 60, 142), WHITE, 0.55)
    for x0, bottom_alpha in ((60, 0.06), (120, 0.16)):
        c.fill(rounded_rect(x0 + 1, 91, x0 + 59, 141, 3), (x0, 90, x0 + 60, 142),
               vertical(WHITE, WHITE, 91, 141, 128 / 255, bottom_alpha))
        c.fill(rounded_ring(x0, 90, x0 + 60, 142, 4), (x0, 90, x0 + 60, 142), WHITE, 0.55)
    # caption buttons: normal, hot and pressed rows
    for state, y0 in CAPTION_ROWS:
        for name, x0, width in CAPTION_COLUMNS:
            draw_caption_cell(c, name, x0, y0, width, state)
    draw_lettering(c, 0, 205, 172, 50)
    return c


# --- control strip: controls.bmp ----------------------------------------------------

# (fill top, fill bottom, outline) for normal, hot, pressed, disabled
BUTTON_LOOKS = [
    ((253, 253, 253), (230, 233, 237), (150, 157, 166)),
    ((236, 247, 254), (196, 228, 250), (60, 142, 214)),
    ((190, 222, 246), (166, 206, 238), (40, 108, 180)),
    ((247, 247, 247), (238, 238, 238), (196, 198, 201)),
]
BOX_LOOKS = [
    ((255, 255, 255), (232, 235, 240), (128, 136, 146)),
    ((240, 249, 255), (204, 232, 252), (60, 142, 214)),
    ((196, 226, 248), (170, 210, 240), (40, 108, 180)),
    ((246, 246, 246), (240, 240, 240), (190, 192, 196)),
]
GREEN = (30, 156, 58)
GREY_MARK = (160, 162, 166)


def button_face(state):
    top, bottom, outline = BUTTON_LOOKS[state]
    c = Canvas(40, 23)
    c.fill(rounded_rect(0, 0, 40, 23, 3), (0, 0, 40, 23), vertical(top, bottom, 1, 22))
    if state != 2:   # a bright inner top line; a pressed face is lit from below instead
        c.fill(rect(2, 1, 38, 2), (0, 0, 40, 23), WHITE, 0.85)
    else:
        c.fill(rect(2, 1, 38, 2), (0, 0, 40, 23), outline, 0.25)
    c.fill(rounded_ring(0, 0, 40, 23, 3), (0, 0, 40, 23), outline)
    return c


def check_cell(state, checked, radio):
    top, bottom, outline = BOX_LOOKS[state]
    c = Canvas(15, 15)
    box = (0, 0, 15, 15)
    if radio:
        c.fill(circle(7.5, 7.5, 6.5), box, vertical(top, bottom, 1, 14))
        c.fill(ring(7.5, 7.5, 6.5, 1.0), box, outline)
    else:
        c.fill(rounded_rect(1, 1, 14, 14, 2), box, vertical(top, bottom, 1, 14))
        c.fill(rounded_ring(1, 1, 14, 14, 2), box, outline)
    if checked:
        mark = GREY_MARK if state == 3 else GREEN
        if radio:
            c.fill(circle(7.5, 7.5, 3.2), box, mark)
            c.fill(circle(6.6, 6.6, 1.2), box, WHITE, 0.45 if state != 3 else 0.25)
        else:
            c.fill(union(segment(4.0, 7.6, 6.4, 10.2, 2.2), segment(6.4, 10.2, 11.0, 4.6, 2.2)), box, mark)
    return c


def make_controls():
    rows = [[KEY] * 160 for _ in range(55)]

    def place(canvas, x0, y0, keyed):
        flat = canvas.flattened(WHITE)
        for y in range(canvas.height):
            for x in range(canvas.width):
                # A face is copied whole, so its corners blend into the white page;
                # a box is drawn keyed, so what it does not cover stays the key colour.
                if keyed and canvas.at(x, y)[3] == 0:
                    continue
                rows[y0 + y][x0 + x] = flat[y][x]

    for state in range(4):
        place(button_face(state), 40 * state, 0, False)
        for checked in (0, 1):
            n = state + 4 * checked
            place(check_cell(state, checked, False), 15 * n, 25, True)
            place(check_cell(state, checked, True), 15 * n, 40, True)
    return rows


# --- icons ------------------------------------------------------------------------------

def make_default_page_icon():
    """A blank white sheet with its top-right corner folded over."""
    c = Canvas(32, 32)
    sheet = [(6, 2), (20, 2), (27, 9), (27, 30), (6, 30)]
    full = (0, 0, 32, 32)
    c.fill(polygon([(x + 1, y + 1) for x, y in sheet]), full, BLACK, 0.18)   # shadow
    c.fill(polygon(sheet), full, (132, 136, 142))
    c.fill(polygon([(7, 3), (19.6, 3), (26, 9.4), (26, 29), (7, 29)]), full,
           vertical(WHITE, (244, 246, 248), 3, 29))
    fold = [(20, 2), (20, 9), (27, 9)]
    c.fill(polygon(fold), full, (132, 136, 142))
    c.fill(polygon([(21, 4.4), (21, 8), (24.6, 8)]), full, (222, 226, 231))
    return c


# Card geometry per icon size, on whole pixels so that the edges stay crisp:
# card box and corner radius, head centre and radius, shoulders centre and radii.
AVATAR_CARDS = {
    32: ((2, 3, 30, 29), 4, (16, 12.5, 5.2), (16, 27, 9.5, 7.5)),
    16: ((0, 1, 16, 15), 2, (8, 6.3, 2.7), (8, 14.6, 5.2, 4.4)),
}


def card_geometry(size):
    if size in AVATAR_CARDS:
        return AVATAR_CARDS[size]
    k = size / 32.0   # a large rendering: the 32-pixel design scaled
    (x0, y0, x1, y1), r, head, shoulders = AVATAR_CARDS[32]
    return ((x0 * k, y0 * k, x1 * k, y1 * k), r * k, tuple(v * k for v in head),
            tuple(v * k for v in shoulders))


def draw_avatar_card(c, size):
    """A rounded blue card with a white head-and-shoulders portrait."""
    (x0, y0, x1, y1), r, head, shoulders = card_geometry(size)
    full = (0, 0, size, size)
    card = rounded_rect(x0, y0, x1, y1, r)
    c.fill(card, full, vertical((110, 196, 250), (28, 112, 204), y0, y1))
    portrait = union(circle(*head), ellipse(*shoulders))
    c.fill(lambda x, y: card(x, y) and portrait(x, y), full, WHITE)
    c.fill(rounded_ring(x0, y0, x1, y1, r, max(1.0, size / 32.0)), full, (20, 84, 160))
    return c


def make_page_icon(size=32):
    c = Canvas(size, size)
    draw_avatar_card(c, size)
    # a small heart in the corner: the site is about pictures people love to show
    k = size / 32.0
    c.fill(union(circle(23.4 * k, 7.6 * k, 1.9 * k), circle(26.6 * k, 7.6 * k, 1.9 * k),
                 polygon([(21.6 * k, 8.2 * k), (28.4 * k, 8.2 * k), (25.0 * k, 12.0 * k)])),
           (0, 0, size, size), (236, 64, 96))
    return c


def tray_entry(size):
    c = Canvas(size, size)
    draw_avatar_card(c, size)
    rows = c.flattened(WHITE)
    transparent = lambda x, y: c.at(x, y)[3] < 0.5
    # Partly covered edge pixels that stay opaque take the card's own colour, so
    # that no white fringe shows against a dark taskbar.
    for y in range(size):
        for x in range(size):
            p = c.at(x, y)
            if 0.5 <= p[3] < 1.0:
                rows[y][x] = tuple(int(round(v)) for v in p[:3])
    return icon_image_24(rows, transparent)


# --- skin data: skin.she ------------------------------------------------------------------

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


# --- pictures drawn by ImageMagick -------------------------------------------------------

JPEG_OPTIONS = ['-strip', '-interlace', 'none', '-colorspace', 'sRGB', '-type', 'TrueColor',
                '-sampling-factor', '2x2,1x1,1x1', '-quality', '90']


def jpeg(width, height, layers, finish=()):
    """Composes layers over a base and encodes a baseline JFIF JPEG.

    layers is a list of ImageMagick argument lists; the first makes the base,
    each further one makes a transparent layer that is composited over it;
    finish is applied to the result (text, for one)."""
    args = list(layers[0])
    for layer in layers[1:]:
        args += ['('] + layer + [')', '-compose', 'over', '-composite']
    args += list(finish)
    args += ['-crop', '%dx%d+0+0' % (width, height), '+repage'] + JPEG_OPTIONS + ['jpg:-']
    return run_convert(args)


def mvg_layer(width, height, commands, blur=0.0):
    """A transparent layer drawn from MVG commands, optionally blurred.

    ImageMagick's blur does not weight colours by alpha, which darkens soft
    edges; so colour (premultiplied, over black) and alpha are blurred apart and
    the colour divided by the alpha again."""
    layer = ['-size', '%dx%d' % (width, height), 'xc:none', '-draw', ' '.join(commands)]
    if blur:
        sigma = '0x%g' % blur
        layer += ['-write', 'mpr:layer', '+delete',
                  'mpr:layer', '-background', 'black', '-alpha', 'remove', '-blur', sigma,
                  '(', 'mpr:layer', '-alpha', 'extract', '-blur', sigma, '-write', 'mpr:alpha', ')',
                  '-compose', 'Divide_Src', '-composite',
                  'mpr:alpha', '-compose', 'CopyOpacity', '-composite']
    return layer


def gradient_base(width, height, top, bottom):
    return ['-size', '%dx%d' % (width, height), 'gradient:%s-%s' % (top, bottom)]


def rgba(r, g, b, a):
    return 'fill rgba(%d,%d,%d,%.3f)' % (r, g, b, a)


def bokeh(rng, width, height, count, colour, radius, alpha, x_range=None, y_range=None):
    """Soft light discs scattered over a region."""
    x0, x1 = x_range or (0, width)
    y0, y1 = y_range or (0, height)
    out = ['stroke none']
    for _ in range(count):
        x, y = rng.uniform(x0, x1), rng.uniform(y0, y1)
        r = rng.uniform(*radius)
        out += [rgba(*colour, rng.uniform(*alpha)), 'circle %.1f,%.1f %.1f,%.1f' % (x, y, x + r, y)]
    return out


def moved(commands, dx, dy, scale=1.0, origin=(0, 0)):
    """Commands drawn scaled about origin, then moved by (dx, dy)."""
    ox, oy = origin
    return (['push graphic-context', 'translate %.1f,%.1f' % (ox + dx, oy + dy), 'scale %g,%g' % (scale, scale),
             'translate %.1f,%.1f' % (-ox, -oy)] + commands + ['pop graphic-context'])


def flower(x, y, size, angle, petal, centre):
    out = ['push graphic-context', 'translate %.1f,%.1f' % (x, y), 'rotate %.1f' % angle, 'stroke none']
    for _ in range(5):
        out += ['fill %s' % petal, 'ellipse 0,%.2f %.2f,%.2f 0,360' % (-size * 0.52, size * 0.36, size * 0.5),
                'rotate 72']
    out += ['fill rgba(255,255,255,0.55)', 'circle 0,0 0,%.2f' % (size * 0.34),
            'fill %s' % centre, 'circle 0,0 0,%.2f' % (size * 0.18), 'pop graphic-context']
    return out


def leaf(x, y, length, angle, colour):
    return ['push graphic-context', 'translate %.1f,%.1f' % (x, y), 'rotate %.1f' % angle,
            'stroke none', 'fill %s' % colour,
            "path 'M 0,0 Q %.1f,%.1f %.1f,0 Q %.1f,%.1f 0,0 Z'" % (
                length * 0.5, -length * 0.32, length, length * 0.5, length * 0.32),
            'pop graphic-context']


def make_spring():
    w, h = 424, 108
    rng = random.Random(1)
    glow = ['stroke none', rgba(255, 255, 220, 0.45), 'circle 340,16 340,66']
    lights = bokeh(rng, w, h, 26, (255, 255, 235), (3, 11), (0.10, 0.30))
    # the branch comes in from the top-right corner and bends down to the left
    wood = ['fill none', 'stroke #6b4a34', 'stroke-linecap round']
    branch = wood + ['stroke-width 5', "path 'M 440,4 C 400,10 360,20 330,34'",
                     'stroke-width 3.5', "path 'M 330,34 C 300,46 270,50 236,58'",
                     'stroke-width 2.2', "path 'M 236,58 C 220,62 206,66 192,74'",
                     'stroke-width 2.2', "path 'M 352,25 C 348,40 354,54 366,64'",
                     'stroke-width 1.8', "path 'M 284,47 C 282,34 290,24 300,18'",
                     'stroke-width 1.5', "path 'M 230,60 C 232,72 226,80 218,88'"]
    leaves = []
    for x, y, a in ((396, 14, 150), (342, 38, 40), (300, 44, 200), (262, 56, 120), (210, 66, 220),
                    (360, 58, 10), (292, 22, 250), (224, 80, 60)):
        leaves += leaf(x, y, 12, a, '#6fb43a')
    blossoms = []
    for x, y, s in ((414, 16, 15), (372, 20, 13), (338, 40, 14), (312, 40, 11), (280, 54, 14),
                    (250, 52, 10), (366, 66, 12), (300, 16, 11), (222, 66, 11), (196, 76, 9),
                    (216, 90, 8)):
        blossoms += flower(x, y, s, rng.uniform(0, 72), '#f6a6c1', '#e0607f')
    buds = ['stroke none', 'fill #ef7fa3']
    for x, y in ((386, 10), (324, 30), (268, 62), (238, 44), (206, 60), (356, 76)):
        buds += ['circle %d,%d %d,%d' % (x, y, x + 3, y)]
    petals = []
    for _ in range(10):
        petals += leaf(rng.uniform(120, 400), rng.uniform(30, 104), 6, rng.uniform(0, 360),
                       'rgba(250,176,202,0.85)')
    return jpeg(w, h, [gradient_base(w, h, '#d6f0b0', '#7fbf58'),
                       mvg_layer(w, h, glow, blur=16),
                       mvg_layer(w, h, lights, blur=2),
                       # the top-right corner stays calm under the caption buttons
                       mvg_layer(w, h, moved(branch + leaves + buds, 0, 12), blur=0.3),
                       mvg_layer(w, h, moved(blossoms, 0, 12) + petals, blur=0.3)])


def heart(cx, cy, size):
    points = []
    for i in range(72):
        t = 2 * math.pi * i / 72
        x = 16 * math.sin(t) ** 3
        y = -(13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t))
        points.append('%.1f,%.1f' % (cx + x * size / 32, cy + y * size / 32))
    return 'polygon ' + ' '.join(points)


def drop(x, y, r):
    """A water drop: a round belly with a point on top, lit from the upper left."""
    outline = "path 'M %.1f,%.1f L %.1f,%.1f A %.1f,%.1f 0 1,1 %.1f,%.1f Z'" % (
        x, y - 1.9 * r, x + 0.87 * r, y - 0.5 * r, r, r, x - 0.87 * r, y - 0.5 * r)
    return ['stroke rgba(255,255,255,0.75)', 'stroke-width 1', 'fill rgba(210,240,255,0.30)', outline,
            'stroke none', 'fill rgba(20,90,160,0.25)', 'ellipse %.1f,%.1f %.1f,%.1f 20,160' % (
                x + 0.1 * r, y + 0.15 * r, 0.75 * r, 0.7 * r),
            'fill rgba(255,255,255,0.9)', 'ellipse %.1f,%.1f %.1f,%.1f 0,360' % (
                x - 0.35 * r, y - 0.35 * r, 0.22 * r, 0.3 * r)]


def make_summer():
    w, h = 478, 137
    rng = random.Random(2)
    waves = ['fill none', 'stroke rgba(255,255,255,0.16)', 'stroke-width 2']
    for i in range(6):
        y = 92 + i * 8
        waves.append("path 'M 0,%d C 80,%d 160,%d 240,%d S 400,%d 480,%d'" % (
            y, y - 6, y + 6, y, y - 6, y))
    bubbles = ['fill none', 'stroke-width 1']
    for _ in range(22):
        x, y, r = rng.uniform(60, 470), rng.uniform(4, 130), rng.uniform(2, 7)
        bubbles += ['stroke rgba(255,255,255,%.2f)' % rng.uniform(0.25, 0.6),
                    'circle %.1f,%.1f %.1f,%.1f' % (x, y, x + r, y)]
    lights = bokeh(rng, w, h, 18, (255, 255, 255), (4, 14), (0.08, 0.22))
    drops = []
    for x, y, r in ((262, 30, 7), (300, 62, 5), (330, 22, 4), (452, 40, 6), (440, 76, 4.5),
                    (236, 70, 4), (352, 80, 5.5), (214, 36, 3.5), (470, 16, 3.5)):
        drops += drop(x, y, r)
    shadow = ['stroke none', 'fill rgba(10,60,120,0.35)', heart(394, 50, 72)]
    love = ['stroke none', 'fill #ff5f86', heart(390, 44, 72),
            'fill rgba(255,255,255,0.18)', heart(388, 40, 58),
            'fill rgba(255,255,255,0.75)', 'ellipse 370,24 7,4 -35,325',
            'fill rgba(255,255,255,0.9)', 'circle 409,25 411,25']
    return jpeg(w, h, [gradient_base(w, h, '#9ee0fa', '#2a8ad2'),
                       mvg_layer(w, h, ['stroke none', rgba(255, 255, 255, 0.45),
                                        'circle 390,20 390,110'], blur=26),
                       mvg_layer(w, h, waves, blur=1.2),
                       mvg_layer(w, h, lights, blur=3),
                       mvg_layer(w, h, bubbles, blur=0.3),
                       # the heart sits below the caption buttons
                       mvg_layer(w, h, moved(shadow, 0, 10, 0.9, (390, 44)), blur=5),
                       mvg_layer(w, h, moved(love, 0, 10, 0.9, (390, 44)), blur=0.5),
                       mvg_layer(w, h, drops, blur=0.3)])


def hills(width, height, base, amplitude, phase, colour, waves=2.0):
    points = ['0,%d' % height]
    for x in range(0, width + 11, 10):
        y = base - amplitude * (0.6 * math.sin(x / width * waves * math.pi + phase) +
                                0.4 * math.sin(x / width * waves * 2.3 * math.pi + 2 * phase))
        points.append('%d,%.1f' % (x, y))
    points.append('%d,%d' % (width + 10, height))
    return ['stroke none', 'fill %s' % colour, 'polygon ' + ' '.join(points)]


def make_autumn():
    w, h = 600, 179
    rng = random.Random(3)
    sun = ['stroke none', rgba(255, 250, 220, 0.9), 'circle 400,34 400,120']
    disc = ['stroke none', rgba(255, 252, 235, 0.95), 'circle 400,34 400,54']
    land = (hills(w, h, 82, 10, 0.5, 'rgba(236,160,80,0.75)', 3) +
            hills(w, h, 98, 12, 2.0, '#d9843c', 2.2) +
            hills(w, h, 120, 9, 4.0, '#b8642a', 1.6) +
            hills(w, h, 150, 6, 1.0, '#8f4a20', 1.2))
    trunk = ['fill none', 'stroke #5a3418', 'stroke-linecap round',
             'stroke-width 7', "path 'M 526,179 C 524,140 520,100 522,62'",
             'stroke-width 3', "path 'M 522,84 C 540,70 556,58 566,44'",
             'stroke-width 3', "path 'M 521,96 C 502,82 488,70 478,56'",
             'stroke-width 2', "path 'M 522,66 C 514,50 508,40 500,30'"]
    crown = ['stroke none']
    palette = ['#e8542a', '#f27a2e', '#f9a03a', '#fbc04a', '#d8402a', '#c9621e']
    for _ in range(150):
        a = rng.uniform(0, 2 * math.pi)
        d = math.sqrt(rng.uniform(0, 1))
        x, y = 522 + 72 * d * math.cos(a), 47 + 34 * d * math.sin(a)
        r = rng.uniform(5, 11)
        crown += ['fill %s' % rng.choice(palette), 'circle %.1f,%.1f %.1f,%.1f' % (x, y, x + r, y)]
    small = ['stroke none']
    for x in (200, 262, 318):
        small += ['fill #7a4222', 'rectangle %d,86 %d,100' % (x - 1, x + 1), 'fill #e46a2a',
                  'ellipse %d,80 9,11 0,360' % x, 'fill rgba(255,200,90,0.6)', 'ellipse %d,76 5,6 0,360' % (x - 2)]
    falling = []
    for _ in range(28):
        falling += leaf(rng.uniform(100, 600), rng.uniform(4, 170), rng.uniform(6, 10),
                        rng.uniform(0, 360), rng.choice(palette))
    return jpeg(w, h, [gradient_base(w, h, '#ffe7a3', '#f3a04a'),
                       mvg_layer(w, h, sun, blur=30),
                       mvg_layer(w, h, disc, blur=1.5),
                       mvg_layer(w, h, land), mvg_layer(w, h, small),
                       # the tree's crown keeps clear of the caption buttons
                       mvg_layer(w, h, moved(trunk + crown, 0, 14)), mvg_layer(w, h, falling)])


def house(x, ground, width, height, wall):
    roof_top = ground - height - width * 0.45
    return ['stroke none', 'fill %s' % wall,
            'rectangle %.1f,%.1f %.1f,%.1f' % (x, ground - height, x + width, ground),
            'fill #e9f3fb', 'polygon %.1f,%.1f %.1f,%.1f %.1f,%.1f' % (
                x - 3, ground - height + 1, x + width / 2, roof_top, x + width + 3, ground - height + 1),
            'fill #c3d7ea', 'polygon %.1f,%.1f %.1f,%.1f %.1f,%.1f' % (
                x + width / 2, roof_top, x + width + 3, ground - height + 1, x + width / 2, ground - height + 1),
            'fill #ffd86e', 'rectangle %.1f,%.1f %.1f,%.1f' % (
                x + width * 0.3, ground - height * 0.62, x + width * 0.3 + 4, ground - height * 0.62 + 5)]


def pine(x, ground, size):
    return ['stroke none', 'fill #3f6f5c',
            'polygon %.1f,%.1f %.1f,%.1f %.1f,%.1f' % (x - size * 0.45, ground, x, ground - size * 1.3,
                                                      x + size * 0.45, ground),
            'fill #f2f8fd', 'polygon %.1f,%.1f %.1f,%.1f %.1f,%.1f' % (
                x - size * 0.2, ground - size * 0.75, x, ground - size * 1.3, x + size * 0.2, ground - size * 0.75)]


def make_winter():
    w, h = 518, 156
    rng = random.Random(4)
    far = hills(w, h, 70, 8, 1.2, '#d4e6f5', 2.5)
    village = []
    for x, wd, ht, wall in ((196, 18, 12, '#b7705a'), (222, 24, 16, '#8d6fa0'), (254, 16, 11, '#6d8db8'),
                            (300, 22, 14, '#c08a4e'), (328, 14, 10, '#a0604e'), (352, 20, 13, '#7d9a78')):
        village += house(x, 84, wd, ht, wall)
    # a small church with a steeple
    village += ['stroke none', 'fill #c8b49a', 'rectangle 274,58 290,84', 'fill #e9f3fb',
                'polygon 271,59 282,40 293,59', 'fill #c3d7ea', 'polygon 282,40 293,59 282,59',
                'fill #ffd86e', 'rectangle 280,66 284,74']
    for x, s in ((186, 14), (246, 11), (296, 10), (380, 15), (392, 11)):
        village += pine(x, 86, s)
    ground = hills(w, h, 88, 4, 0.3, '#f4f9fe', 1.5) + hills(w, h, 118, 6, 2.5, '#e6f0f9', 1.2)
    # shaded circles first, lit ones a little up and left over them
    snowman = ['stroke none', 'fill #b4cbe3', 'circle 442,75 442,93', 'circle 442,49 442,62',
               'circle 442,28 442,38',
               'fill #ffffff', 'circle 440,73 440,89', 'circle 440,47 440,58', 'circle 440,26 440,35',
               'fill #2b2f3a', 'rectangle 429,14 451,17', 'rectangle 432,1 448,15',
               'fill #c0392b', 'rectangle 432,10 448,14',
               'fill #2b2f3a', 'circle 437,25 438.6,25', 'circle 445,25 446.6,25',
               'circle 441,45 442.2,45', 'circle 441,51 442.2,51', 'circle 441,57 442.2,57',
               'fill #f28a1c', 'polygon 440,29 441,32 452,31',
               'fill #d8392b', "path 'M 428,35 Q 441,41 454,35 L 454,39 Q 441,45 428,39 Z'",
               'polygon 447,39 453,39 455,53 449,53',
               'fill none', 'stroke #6b4a34', 'stroke-width 2', 'stroke-linecap round',
               "path 'M 428,47 L 410,35'", "path 'M 414,38 L 409,41'",
               "path 'M 453,47 L 472,33'", "path 'M 468,36 L 474,37'"]
    flakes = ['stroke none']
    for _ in range(90):
        x, y, r = rng.uniform(0, w), rng.uniform(0, h), rng.uniform(0.7, 2.2)
        flakes += [rgba(255, 255, 255, rng.uniform(0.5, 0.95)), 'circle %.1f,%.1f %.1f,%.1f' % (x, y, x + r, y)]
    return jpeg(w, h, [gradient_base(w, h, '#8dbfe9', '#eaf4fc'),
                       mvg_layer(w, h, far), mvg_layer(w, h, village),
                       mvg_layer(w, h, ground),
                       # smaller and lower, so that the hat stays below the caption buttons
                       mvg_layer(w, h, moved(snowman, -36, 1, 0.8, (440, 91))),
                       mvg_layer(w, h, flakes, blur=0.5)])


def avatar_bubble(x, y, r, colour, alpha):
    """A round portrait: a pastel disc with a white head and shoulders."""
    return ['stroke none', 'fill rgba(%s,%.2f)' % (colour, alpha), 'circle %.1f,%.1f %.1f,%.1f' % (x, y, x + r, y),
            'fill rgba(255,255,255,%.2f)' % (alpha * 0.9),
            'circle %.1f,%.1f %.1f,%.1f' % (x, y - 0.22 * r, x + 0.34 * r, y - 0.22 * r),
            "path 'M %.1f,%.1f A %.1f,%.1f 0 0,1 %.1f,%.1f A %.1f,%.1f 0 0,1 %.1f,%.1f Z'" % (
                x - 0.62 * r, y + 0.56 * r, 0.62 * r, 0.5 * r, x + 0.62 * r, y + 0.56 * r,
                r, r, x - 0.62 * r, y + 0.56 * r),
            'fill none', 'stroke rgba(255,255,255,%.2f)' % (alpha * 0.8), 'stroke-width %.1f' % max(1.5, r / 14),
            'circle %.1f,%.1f %.1f,%.1f' % (x, y, x + r, y)]


def make_about(badge_file):
    """The authors' card. The page panel shows only the top-left 500 x 340 or so of the
    picture box (the about page is wider than the panel), so the card sits there."""
    w, h = 981, 688
    rng = random.Random(5)
    lights = bokeh(rng, w, h, 30, (255, 255, 255), (20, 70), (0.05, 0.14))
    pastels = ['255,176,196', '255,212,140', '160,220,190', '170,200,255', '210,180,250', '130,210,240']
    far, near = [], []
    for x, y, r in ((700, 90, 54), (860, 200, 70), (690, 300, 40), (800, 420, 58), (930, 520, 44),
                    (620, 520, 66), (420, 470, 50), (200, 520, 62), (60, 430, 36), (320, 620, 40),
                    (520, 640, 30), (760, 600, 36), (930, 60, 32), (90, 640, 34)):
        target = near if r > 45 else far
        target += avatar_bubble(x, y, r, rng.choice(pastels), 0.85 if r > 45 else 0.5)
    shadow = ['stroke none', 'fill rgba(10,40,90,0.35)', 'roundrectangle 24,30 494,326 22,22']
    card = ['stroke none', 'fill rgba(255,255,255,0.96)', 'roundrectangle 20,22 490,316 20,20',
            'fill #eaf4fc', 'roundrectangle 20,22 490,66 20,20', 'rectangle 20,46 490,66',
            'fill #d6e6f4', 'rectangle 20,66 490,67']
    text = ['-font', FONT, '-gravity', 'NorthWest',
            '-fill', '#6a8bb0', '-pointsize', '19', '-annotate', '+44+33', '关于作者',
            '-fill', '#1d4f8f', '-pointsize', '52', '-annotate', '+214+92', 'Pictavo',
            '-fill', '#6a7a8c', '-pointsize', '19', '-annotate', '+218+160', '头像浏览与整套下载',
            '-fill', '#3a4a5c', '-pointsize', '22', '-annotate', '+218+204', '出品：Sarnet小组',
            '-annotate', '+218+240', '作者：Ondrel']
    divider = ['stroke none', 'fill #d6e6f4', 'rectangle 218,194 460,195']
    return jpeg(w, h, [['-size', '%dx%d' % (w, h), '-define', 'gradient:angle=135',
                        'gradient:#86d3ee-#3569c4'],
                       mvg_layer(w, h, lights, blur=8), mvg_layer(w, h, far, blur=3),
                       mvg_layer(w, h, near, blur=0.6), mvg_layer(w, h, shadow, blur=10),
                       mvg_layer(w, h, card + divider),
                       # the page icon, large, drawn by the same code as the icon itself
                       ['-size', '%dx%d' % (w, h), 'xc:none', 'png:' + badge_file,
                        '-geometry', '+40+94', '-compose', 'over', '-composite', '+geometry']],
                finish=text)


def main():
    write('frame.png', png_bytes(make_frame()))
    write('controls.bmp', bmp24_bytes(make_controls()))
    write('default_page.ico', ico_bytes([(32, 32, 32, icon_image_32(make_default_page_icon()))]))
    write('page.ico', ico_bytes([(32, 32, 32, icon_image_32(make_page_icon()))]))
    write('tray.ico', ico_bytes([(16, 16, 24, tray_entry(16)), (32, 32, 24, tray_entry(32))]))
    write('spring.jpg', make_spring())
    write('summer.jpg', make_summer())
    write('autumn.jpg', make_autumn())
    write('winter.jpg', make_winter())
    with tempfile.TemporaryDirectory() as scratch:
        badge_file = os.path.join(scratch, 'badge.png')
        with open(badge_file, 'wb') as f:
            f.write(png_bytes(make_page_icon(160)))
        write('about.jpg', make_about(badge_file))
    write('skin.she', make_skin())


if __name__ == '__main__':
    sys.exit(main())
