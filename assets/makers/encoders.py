"""PNG, BMP and ICO files from canvases and pixel rows."""

import struct
import zlib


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
