"""The frame sprite, frame.png: banner gloss, status slice, size grip, frame edge,
tab backgrounds, caption buttons and the lettering."""

from .canvas import BLACK, WHITE, Canvas
from .magick import text_mask
from .shapes import rect, rounded_rect, rounded_ring, vertical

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
