"""The control strip, controls.bmp: push-button faces, check boxes and radio buttons."""

from .canvas import WHITE, Canvas
from .shapes import circle, rect, ring, rounded_rect, rounded_ring, segment, union, vertical

KEY = (255, 0, 255)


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
