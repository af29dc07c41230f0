#!/usr/bin/env python3
"""Writes the PNG fixtures of image_decoder_test and the RGBA bytes each must decode to.

Run once from this folder; the files are committed. The PNGs are encoded here with zlib alone
and the expected bytes come from the same pixel values, never from a decoder, so the table
checks the decoders rather than one decoder against itself. Ancillary chunks that would ask a
decoder for gamma or colour handling are never written.
"""
import struct
import zlib

ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def chunk(kind, data, crc=None):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack(
        '>I', zlib.crc32(body) if crc is None else crc)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def filter_row(kind, row, prior, bpp):
    out = bytearray([kind])
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prior[i] if prior else 0
        c = prior[i - bpp] if prior and i >= bpp else 0
        predictor = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
        out.append((x - predictor) & 0xff)
    return out


def pack_row(samples, depth):
    """Samples of one row to bytes: big-endian 16-bit, or sub-byte samples packed from the
    high bit, the last byte padded with zero bits."""
    if depth == 16:
        return b''.join(struct.pack('>H', s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out, bits, filled = bytearray(), 0, 0
    for s in samples:
        bits = bits << depth | s
        filled += depth
        if filled == 8:
            out.append(bits)
            bits, filled = 0, 0
    if filled:
        out.append(bits << (8 - filled))
    return bytes(out)


def image_data(rows, colour, depth, interlaced):
    """rows: per row, per pixel, a tuple of samples. Rows are filtered in turn with None, Sub,
    Up, Average and Paeth, so that every decoder's unfiltering is checked."""
    bpp = max(1, CHANNELS[colour] * depth // 8)
    height, width = len(rows), len(rows[0])
    passes = ADAM7 if interlaced else [(0, 0, 1, 1)]
    raw, kind = bytearray(), 0
    for x0, y0, dx, dy in passes:
        prior = None
        for y in range(y0, height, dy):
            pixels = [rows[y][x] for x in range(x0, width, dx)]
            if not pixels:
                continue
            row = pack_row([s for p in pixels for s in p], depth)
            raw += filter_row(kind % 5, row, prior, bpp)
            kind += 1
            prior = row
    return zlib.compress(bytes(raw), 9)


def png(width, height, colour, depth, idat, interlaced=False, extra=b'', after_ihdr=b''):
    ihdr = struct.pack('>IIBBBBB', width, height, depth, colour, 0, 0, 1 if interlaced else 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + after_ihdr + extra +
            chunk(b'IDAT', idat) + chunk(b'IEND', b''))


def write(name, data, rgba=None):
    with open(name + '.png', 'wb') as f:
        f.write(data)
    if rgba is not None:
        with open(name + '.rgba', 'wb') as f:
            f.write(bytes(v for p in rgba for v in p))


def whole(name, rows, colour, depth, to_rgba, interlaced=False, extra=b''):
    data = png(len(rows[0]), len(rows), colour, depth, image_data(rows, colour, depth, interlaced),
               interlaced, extra)
    write(name, data, [to_rgba(p) for row in rows for p in row])
    return data


# RGB 8-bit, every pixel a different colour: red from x, green from y.
rgb = [[(40 * x + 15, 50 * y + 5, 255 - 30 * (x + y)) for x in range(5)] for y in range(5)]
rgb_file = whole('rgb8_5x5', rgb, 2, 8, lambda p: p + (255,))

# RGBA 8-bit: alpha kept straight, the colour of a fully transparent pixel included.
rgba = [[(255, 0, 0, 255), (0, 255, 0, 128), (0, 0, 255, 0)],
        [(255, 255, 255, 1), (10, 20, 30, 0), (0, 0, 0, 255)]]
whole('rgba8_3x2', rgba, 6, 8, lambda p: p)

gray = [[(0,), (0x40,), (0x80,), (0xff,)], [(1,), (2,), (254,), (253,)]]
whole('gray8_4x2', gray, 0, 8, lambda p: (p[0], p[0], p[0], 255))

gray_alpha = [[(0x00, 0xff), (0x80, 0x80)], [(0xff, 0x00), (0x33, 0x44)]]
whole('gray_alpha8_2x2', gray_alpha, 4, 8, lambda p: (p[0], p[0], p[0], p[1]))

# 16-bit gray as 0xNNNN, so that the high byte and a rounded division by 257 agree on NN.
gray16 = [[(0x0000,), (0x8080,), (0xffff,)], [(0x0101,), (0x7f7f,), (0xfefe,)]]
whole('gray16_3x2', gray16, 0, 16, lambda p: (p[0] >> 8, p[0] >> 8, p[0] >> 8, 255))

# Palette 1-bit, 10 wide: each row ends inside its second byte.
palette1 = [(10, 20, 30), (200, 150, 100)]
bits = [[1, 0, 1, 1, 0, 0, 1, 0, 1, 1], [0, 0, 0, 1, 1, 1, 0, 1, 0, 0]]
whole('palette1_10x2', [[(b,) for b in row] for row in bits], 3, 1,
      lambda p: palette1[p[0]] + (255,), extra=chunk(b'PLTE', bytes(sum(palette1, ()))))

# Palette 8-bit with tRNS for the first two of four entries; the others stay opaque.
palette = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (90, 90, 90)]
alphas = [0, 128]
indices = [[0, 1, 2, 3], [3, 2, 1, 0]]
whole('palette_trns_4x2', [[(i,) for i in row] for row in indices], 3, 8,
      lambda p: palette[p[0]] + ((alphas + [255, 255])[p[0]],),
      extra=chunk(b'PLTE', bytes(sum(palette, ()))) + chunk(b'tRNS', bytes(alphas)))

# Interlaced RGB 9x9: all seven passes, the last ones cut short at the odd edge.
interlaced = [[(28 * x, 28 * y, (x * 9 + y) & 0xff) for x in range(9)] for y in range(9)]
whole('interlaced_rgb8_9x9', interlaced, 2, 8, lambda p: p + (255,), interlaced=True)

# RGB with a tRNS colour key: exactly the key colour turns transparent, keeping its colour.
key = (0x10, 0x20, 0x30)
keyed = [[key, (0x10, 0x20, 0x31), (0xff, 0xff, 0xff)], [(0, 0, 0), key, (0x30, 0x20, 0x10)]]
whole('rgb_trns_key_3x2', keyed, 2, 8, lambda p: p + (0 if p == key else 255,),
      extra=chunk(b'tRNS', struct.pack('>HHH', *key)))

# The widest sheet the kit takes, gray 1-bit, black then white halves; one more is refused.
wide = [[(0 if x < 2048 else 1,) for x in range(4096)]]
whole('gray1_4096x1', wide, 0, 1, lambda p: (255 * p[0],) * 3 + (255,))
write('wider_than_4096', png(4097, 1, 0, 1, image_data([[(0,)] * 4097], 0, 1, False)))

# Damaged files, each otherwise whole with every other checksum right.
write('zero_width', png(0, 1, 2, 8, image_data([[(1, 2, 3)]], 2, 8, False)))
write('truncated_in_image_data', rgb_file[:len(rgb_file) - 12 - 20])
write('no_end_chunk', rgb_file[:len(rgb_file) - 12])
idat_crc_at = len(rgb_file) - 12 - 4
write('image_data_checksum_wrong',
      rgb_file[:idat_crc_at] + bytes([rgb_file[idat_crc_at] ^ 1]) + rgb_file[idat_crc_at + 1:])
text = chunk(b'tEXt', b'Comment\x00made by hand')
write('text_checksum_wrong', png(5, 5, 2, 8, image_data(rgb, 2, 8, False),
                                 extra=text[:-1] + bytes([text[-1] ^ 0x80])))
write('text_past_the_end', rgb_file[:33] + struct.pack('>I', 800000000) + b'tEXtComment\x00')
write('image_data_not_zlib', png(5, 5, 2, 8, b'\x00' * 40))
write('trns_with_alpha_channel', png(3, 2, 6, 8, image_data(rgba, 6, 8, False),
                                     extra=chunk(b'tRNS', b'\x00\x00\x00\x00\x00\x00')))
