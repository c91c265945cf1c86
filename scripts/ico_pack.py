#!/usr/bin/env python3
"""Packs rendered icon images into one .ico file (standard library only).

Usage: ico_pack.py OUT.ico ENTRY...
  ENTRY is SIZE:BPP:RGBA[:RGB]
    SIZE  width and height in pixels (1 to 256)
    BPP   8 or 32
    RGBA  raw 8-bit RGBA pixels of the image, SIZE*SIZE*4 bytes (alpha decides transparency)
    RGB   for 8 bpp only: raw 8-bit RGB pixels already reduced to at most 255 colours
Images of 256 pixels are stored as PNG (an RGBA PNG at 32 bpp, a palette PNG at 8 bpp),
all others as a DIB with an AND mask, as Windows expects them.
"""
import struct
import sys
import zlib


def read_raw(path, size, channels):
    data = open(path, 'rb').read()
    if len(data) != size * size * channels:
        sys.exit('%s: expected %d bytes, found %d' % (path, size * size * channels, len(data)))
    return data


def build_palette(rgba, rgb, size):
    """Palette and per-pixel indices for an 8 bpp image. Index 0 is black, used for every
    transparent pixel (the AND mask hides it); opaque pixels use the reduced colours."""
    palette = [(0, 0, 0)]
    lookup = {(0, 0, 0): 0}
    indices = bytearray(size * size)
    opaque = bytearray(size * size)
    for i in range(size * size):
        if rgba[4 * i + 3] < 128:
            continue
        opaque[i] = 1
        colour = (rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2])
        index = lookup.get(colour)
        if index is None:
            index = len(palette)
            if index > 255:
                sys.exit('more than 256 colours in an 8 bpp image; reduce the colours first')
            lookup[colour] = index
            palette.append(colour)
        indices[i] = index
    return palette, indices, opaque


def png_chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)


def encode_png(size, colour_type, rows, extra_chunks=b''):
    raw = b''.join(b'\x00' + row for row in rows)  # filter type 0 on every row
    header = struct.pack('>IIBBBBB', size, size, 8, colour_type, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', header) + extra_chunks +
            png_chunk(b'IDAT', zlib.compress(raw, 9)) + png_chunk(b'IEND', b''))


def and_mask(opaque, size):
    """1 bpp mask, bottom-up, rows padded to 4 bytes; a set bit is a transparent pixel."""
    stride = ((size + 31) // 32) * 4
    out = bytearray()
    for y in reversed(range(size)):
        row = bytearray(stride)
        for x in range(size):
            if not opaque[y * size + x]:
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


def encode_dib(size, bpp, pixels_bottom_up, palette, opaque):
    mask = and_mask(opaque, size)
    colours = 256 if bpp == 8 else 0
    header = struct.pack('<IiiHHIIiiII', 40, size, 2 * size, 1, bpp, 0,
                         len(pixels_bottom_up) + len(mask), 0, 0, colours, 0)
    table = b''
    if bpp == 8:
        table = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in palette)
        table += b'\x00' * (4 * (256 - len(palette)))
    return header + table + pixels_bottom_up + mask


def image_32(size, rgba):
    opaque = bytearray(1 if rgba[4 * i + 3] else 0 for i in range(size * size))
    if size == 256:
        rows = [rgba[y * size * 4:(y + 1) * size * 4] for y in range(size)]
        return encode_png(size, 6, rows)
    pixels = bytearray()
    for y in reversed(range(size)):
        for x in range(size):
            r, g, b, a = rgba[4 * (y * size + x):4 * (y * size + x) + 4]
            pixels += bytes((b, g, r, a))
    return encode_dib(size, 32, bytes(pixels), None, opaque)


def image_8(size, rgba, rgb):
    palette, indices, opaque = build_palette(rgba, rgb, size)
    if size == 256:
        # Palette PNG: index 0 is the transparent entry.
        plte = b''.join(bytes(c) for c in palette)
        trns = b'\x00' + b'\xff' * (len(palette) - 1)
        rows = [bytes(indices[y * size:(y + 1) * size]) for y in range(size)]
        return encode_png(size, 3, rows, png_chunk(b'PLTE', plte) + png_chunk(b'tRNS', trns))
    stride = (size + 3) // 4 * 4
    pixels = bytearray()
    for y in reversed(range(size)):
        pixels += indices[y * size:(y + 1) * size] + b'\x00' * (stride - size)
    return encode_dib(size, 8, bytes(pixels), palette, opaque)


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    out = argv[1]
    entries = []
    for spec in argv[2:]:
        parts = spec.split(':')
        size, bpp = int(parts[0]), int(parts[1])
        if not 1 <= size <= 256 or bpp not in (8, 32) or len(parts) != (4 if bpp == 8 else 3):
            sys.exit('bad entry: ' + spec)
        rgba = read_raw(parts[2], size, 4)
        data = image_8(size, rgba, read_raw(parts[3], size, 3)) if bpp == 8 else image_32(size, rgba)
        entries.append((size, bpp, data))

    header = struct.pack('<HHH', 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    directory = b''
    for size, bpp, data in entries:
        side = 0 if size == 256 else size  # 0 stands for 256
        directory += struct.pack('<BBBBHHII', side, side, 0, 0, 1, bpp, len(data), offset)
        offset += len(data)
    with open(out, 'wb') as f:
        f.write(header + directory + b''.join(data for _, _, data in entries))


if __name__ == '__main__':
    main(sys.argv)
