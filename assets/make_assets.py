#!/usr/bin/env python3
"""Makes every picture, icon and skin file that Pictavo carries.

Run from anywhere:  python3 assets/make_assets.py
The outputs land beside this script. The same inputs always give the same
bytes: randomness comes from fixed seeds, and ImageMagick is called as
/usr/bin/convert (never whatever `convert` PATH finds) only to encode JPEGs
and to draw the larger pictures and the lettering.

Each output is made by a module of makers/, beside this script; the small
pictures (frame sprite, control strip, icons) are drawn there pixel by pixel:
glyphs as pixel maps, shapes with 4x4 supersampled coverage.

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

import os
import sys
import tempfile

from makers.about import make_about
from makers.backgrounds import make_autumn, make_spring, make_summer, make_winter
from makers.controls import make_controls
from makers.encoders import bmp24_bytes, icon_image_32, ico_bytes, png_bytes
from makers.frame import make_frame
from makers.icons import make_default_page_icon, make_page_icon, tray_entry
from makers.skin import make_skin

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, data):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(data)
    print('%-18s %7d bytes' % (name, len(data)))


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
