"""The demo site's large generated files, /big/<n>.bin, for throughput benchmarks: any
range of them is computed, never stored."""
import hashlib

# /big/<n>.bin: byte i of every such file is BIG_BLOCK[i % len(BIG_BLOCK)]. The period
# is the prime 65521, so a range put at a wrong power-of-two offset shows as wrong bytes.
BIG_PERIOD = 65521
BIG_MAX = 1 << 40


def _make_big_block():
    out = bytearray()
    h = hashlib.sha256(b'pictavo demo site big file').digest()
    while len(out) < BIG_PERIOD:
        out += h
        h = hashlib.sha256(h).digest()
    return bytes(out[:BIG_PERIOD])


BIG_BLOCK = _make_big_block()
_BIG_TWICE = BIG_BLOCK + BIG_BLOCK


def big_bytes(offset, length):
    """The bytes of any /big/<n>.bin file from offset, length bytes (within the file)."""
    out = bytearray()
    while length > 0:
        start = offset % BIG_PERIOD
        n = min(length, BIG_PERIOD)
        out += _BIG_TWICE[start:start + n]
        offset += n
        length -= n
    return bytes(out)
