#!/usr/bin/env python3
"""Makes the demo site's pictures: tools/demo_site/pictures/p01.jpg .. p24.jpg.

Each picture is a baseline JPEG with three components (sRGB), a seeded plasma
background in its own colours, a white shape and its number drawn large, so
that any two are told apart at a glance. Sizes are typical avatar sizes; four
are smaller than the program's 195 x 195 preview box.

Uses ImageMagick as /usr/bin/convert on purpose: /usr/local/bin/convert on the
project's machines is a stand-in, not ImageMagick. Re-running the script
rewrites the files; the committed ones are what the site serves.
"""
import os
import subprocess
import sys

CONVERT = '/usr/bin/convert'
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, 'pictures')

# (width, height, plasma colour pair); shapes cycle through SHAPES.
PICTURES = [
    (200, 200, '#ff6060-#6060ff'), (300, 300, '#60ff60-#ff60ff'), (400, 300, '#ffd040-#2080ff'),
    (240, 240, '#ff80c0-#40c0a0'), (320, 240, '#40e0ff-#ff8040'), (250, 250, '#a060ff-#ffff60'),
    (300, 300, '#ff4040-#40ff40'), (100, 100, '#4040ff-#ffb040'), (200, 200, '#60ffd0-#d04060'),
    (300, 225, '#ffa0a0-#004080'), (240, 320, '#80ff80-#800080'), (120, 120, '#ff60ff-#60ff60'),
    (300, 300, '#ffe080-#4020a0'), (200, 200, '#40a0ff-#ff4080'), (400, 300, '#c0ff40-#4040c0'),
    (260, 260, '#ff8000-#00c0ff'), (180, 180, '#8080ff-#ff8080'), (300, 240, '#00ff80-#ff0080'),
    (200, 200, '#ffc0ff-#008040'), (350, 300, '#ff6020-#20a0ff'), (240, 240, '#e0e040-#a020e0'),
    (160, 160, '#20e0a0-#e02040'), (300, 300, '#a0a0ff-#806000'), (400, 300, '#ff4060-#60ffa0'),
]
SHAPES = ['circle', 'square', 'triangle', 'diamond', 'ring', 'cross']


def shape_draw(shape, w, h):
    cx, cy, r = w // 2, h // 2, min(w, h) * 3 // 8
    if shape == 'circle':
        return ['-fill', 'none', '-draw', 'circle %d,%d %d,%d' % (cx, cy, cx, cy - r)]
    if shape == 'square':
        return ['-fill', 'none', '-draw', 'rectangle %d,%d %d,%d' % (cx - r, cy - r, cx + r, cy + r)]
    if shape == 'triangle':
        return ['-fill', 'none', '-draw', 'polygon %d,%d %d,%d %d,%d' % (cx, cy - r, cx - r, cy + r, cx + r, cy + r)]
    if shape == 'diamond':
        return ['-fill', 'none', '-draw', 'polygon %d,%d %d,%d %d,%d %d,%d' % (cx, cy - r, cx + r, cy, cx, cy + r, cx - r, cy)]
    if shape == 'ring':
        return ['-fill', 'none', '-draw', 'circle %d,%d %d,%d' % (cx, cy, cx, cy - r),
                '-draw', 'circle %d,%d %d,%d' % (cx, cy, cx, cy - r * 2 // 3)]
    return ['-fill', 'none', '-draw', 'line %d,%d %d,%d' % (cx - r, cy - r, cx + r, cy + r),
            '-draw', 'line %d,%d %d,%d' % (cx + r, cy - r, cx - r, cy + r)]


def main():
    if not os.access(CONVERT, os.X_OK):
        sys.exit('make_pictures: %s (ImageMagick) is missing; apt-get install imagemagick' % CONVERT)
    os.makedirs(OUT, exist_ok=True)
    for i, (w, h, colours) in enumerate(PICTURES, start=1):
        out = os.path.join(OUT, 'p%02d.jpg' % i)
        stroke = max(3, min(w, h) // 40)
        cmd = [CONVERT, '-size', '%dx%d' % (w, h), '-seed', str(1000 + i), 'plasma:' + colours,
               '-stroke', 'white', '-strokewidth', str(stroke)]
        cmd += shape_draw(SHAPES[(i - 1) % len(SHAPES)], w, h)
        cmd += ['-font', 'DejaVu-Sans-Bold', '-pointsize', str(min(w, h) * 2 // 5),
                '-fill', 'white', '-stroke', 'black', '-strokewidth', str(max(1, stroke // 2)),
                '-gravity', 'center', '-annotate', '+0+0', '%02d' % i,
                '-strip', '-colorspace', 'sRGB', '-type', 'TrueColor', '-interlace', 'none',
                '-sampling-factor', '2x2,1x1,1x1', '-quality', '88', 'jpeg:' + out]
        subprocess.run(cmd, check=True)
        print('%s %dx%d %d bytes' % (os.path.basename(out), w, h, os.path.getsize(out)))


if __name__ == '__main__':
    main()
