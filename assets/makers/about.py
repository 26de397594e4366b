"""The picture of the about page, drawn by ImageMagick."""

import random

from .magick import FONT, bokeh, jpeg, mvg_layer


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
