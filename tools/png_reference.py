#!/usr/bin/env python3
"""Reference decodes of PNG files, made without libpng: Python's zlib and the PNG format alone.

Each INPUT.png becomes OUTPUT (a plain 8-bit RGBA PNG: IHDR, IDAT and IEND only, row 0 the top
row) holding what a viewer should show, gamma left alone: palettes and grey below 8 bits
expanded (grey scaled by 255 / (2^depth - 1)), tRNS made alpha (0 where the colour matches, 255
elsewhere; palette entries past tRNS opaque), 16-bit samples rounded to 8 bits
(round(v * 255 / 65535)), alpha 255 where the file has none. Files it cannot decode are
reported and skipped.

Usage: tools/png_reference.py INPUT.png OUTPUT.png [INPUT.png OUTPUT.png ...]
"""
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
# Adam7: first column, first row, column step, row step of each pass.
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


def chunks(data):
    if data[:8] != SIGNATURE:
        raise ValueError("not a PNG signature")
    at = 8
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        crc = data[at + 8 + length:at + 12 + length]
        if len(body) != length or len(crc) != 4:
            raise ValueError("truncated chunk")
        if zlib.crc32(kind + body) != struct.unpack(">I", crc)[0] and kind[0] < 0x60:
            raise ValueError("CRC error in critical chunk %r" % kind)
        yield kind, body
        at += 12 + length
        if kind == b"IEND":
            return
    raise ValueError("no IEND")


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def unfilter(raw, at, rows, row_bytes, pixel_bytes):
    out, previous = [], bytearray(row_bytes)
    for _ in range(rows):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + row_bytes])
        if len(line) != row_bytes:
            raise ValueError("not enough image data")
        at += 1 + row_bytes
        for i in range(row_bytes):
            a = line[i - pixel_bytes] if i >= pixel_bytes else 0
            b, c = previous[i], previous[i - pixel_bytes] if i >= pixel_bytes else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                line[i] = (line[i] + paeth(a, b, c)) & 255
            elif kind != 0:
                raise ValueError("bad filter %d" % kind)
        out.append(line)
        previous = line
    return out, at


def samples(line, count, depth):
    if depth == 16:
        return [line[2 * i] << 8 | line[2 * i + 1] for i in range(count)]
    if depth == 8:
        return list(line[:count])
    per_byte, mask = 8 // depth, (1 << depth) - 1
    return [line[i // per_byte] >> (8 - depth * (i % per_byte + 1)) & mask for i in range(count)]


def decode(data):
    header, palette, trns, idat = None, None, None, b""
    for kind, body in chunks(data):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body) - 2, 3)]
        elif kind == b"tRNS":
            trns = body
        elif kind == b"IDAT":
            idat += body
    width, height, depth, colour, _, _, interlace = header
    channels = CHANNELS[colour]
    raw = zlib.decompress(idat)
    pixel_bytes = max(1, channels * depth // 8)
    image = [[None] * width for _ in range(height)]
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    at = 0
    for x0, y0, dx, dy in passes:
        columns = (width - x0 + dx - 1) // dx if width > x0 else 0
        rows = (height - y0 + dy - 1) // dy if height > y0 else 0
        if columns == 0 or rows == 0:
            continue
        lines, at = unfilter(raw, at, rows, (columns * channels * depth + 7) // 8, pixel_bytes)
        for r, line in enumerate(lines):
            values = samples(line, columns * channels, depth)
            for c in range(columns):
                image[y0 + r * dy][x0 + c * dx] = values[c * channels:(c + 1) * channels]

    def eight(v):
        if depth == 16:
            return (v * 255 + 32767) // 65535
        return v * 255 // ((1 << depth) - 1)

    out = bytearray()
    for row in image:
        for pixel in row:
            if colour == 3:
                index = pixel[0]
                red, green, blue = palette[index]
                alpha = trns[index] if trns is not None and index < len(trns) else 255
            elif colour in (0, 4):
                red = green = blue = eight(pixel[0])
                if colour == 4:
                    alpha = eight(pixel[1])
                else:
                    key = struct.unpack(">H", trns[:2])[0] if trns else None
                    alpha = 0 if key == pixel[0] else 255
            else:
                red, green, blue = (eight(v) for v in pixel[:3])
                if colour == 6:
                    alpha = eight(pixel[3])
                else:
                    key = list(struct.unpack(">HHH", trns[:6])) if trns else None
                    alpha = 0 if key == pixel[:3] else 255
            out += bytes((red, green, blue, alpha))
    return width, height, bytes(out)


def write_rgba_png(path, width, height, rgba):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body))
    stride = 4 * width
    rows = b"".join(b"\0" + rgba[y * stride:(y + 1) * stride] for y in range(height))
    with open(path, "wb") as out:
        out.write(SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main(arguments):
    if len(arguments) % 2 or not arguments:
        sys.exit(__doc__)
    for source, target in zip(arguments[::2], arguments[1::2]):
        try:
            with open(source, "rb") as data:
                width, height, rgba = decode(data.read())
        except (ValueError, zlib.error, TypeError, IndexError, struct.error) as error:
            print("%s: not decoded: %s" % (source, error), file=sys.stderr)
            continue
        write_rgba_png(target, width, height, rgba)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
