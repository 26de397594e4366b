"""A small RGBA canvas that the pictures drawn pixel by pixel are made on."""

import math

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)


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
