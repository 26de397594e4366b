"""ImageMagick calls: lettering masks, JPEGs composed of MVG layers, and MVG helpers."""

import subprocess

CONVERT = '/usr/bin/convert'
FONT = '/usr/share/fonts/truetype/wqy/wqy-microhei.ttc'


def run_convert(args, stdin=None):
    return subprocess.run([CONVERT] + args, input=stdin, stdout=subprocess.PIPE, check=True).stdout


def text_mask(width, height, text, pointsize, gravity='center', offset='+0+0', kerning=0):
    """Grey coverage (0..1) of text rendered by ImageMagick in the bundled CJK font."""
    data = run_convert(['-size', '%dx%d' % (width, height), 'xc:black', '-font', FONT,
                        '-pointsize', str(pointsize), '-kerning', str(kerning), '-fill', 'white',
                        '-gravity', gravity, '-annotate', offset, text, '-depth', '8', 'gray:-'])
    return [[data[y * width + x] / 255.0 for x in range(width)] for y in range(height)]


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
