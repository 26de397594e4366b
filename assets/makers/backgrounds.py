"""The four seasonal backgrounds, drawn by ImageMagick."""

import math
import random

from .magick import bokeh, gradient_base, jpeg, moved, mvg_layer, rgba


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
