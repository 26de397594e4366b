"""The page icons and the tray icon's images."""

from .canvas import BLACK, WHITE, Canvas
from .encoders import icon_image_24
from .shapes import circle, ellipse, polygon, rounded_rect, rounded_ring, union, vertical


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
