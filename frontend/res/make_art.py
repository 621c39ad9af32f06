#!/usr/bin/env python3
"""Draws the front end's picture (a road through hills at dusk) and its icon (a wheel on a
flag), and writes them as PNG files beside this script. Run it again after changing the art;
the build embeds the PNG files as they are committed."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def picture(width=420, height=210):
    sky_top, sky_low = (34, 40, 92), (246, 150, 84)
    sun = (255, 226, 140)
    far_hill, near_hill = (92, 66, 120), (40, 70, 64)
    grass, road, line, edge = (48, 104, 58), (58, 58, 66), (250, 240, 200), (210, 60, 50)
    horizon = int(height * 0.55)
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            # sky and sun
            c = mix(sky_top, sky_low, y / horizon)
            d = math.hypot(x - width * 0.68, y - horizon * 0.78)
            if d < 26:
                c = sun
            elif d < 40:
                c = mix(sun, c, (d - 26) / 14)
            # hills
            far = horizon - 30 - 18 * math.sin(x / 37.0) - 10 * math.sin(x / 13.0 + 1)
            near = horizon - 8 - 14 * math.sin(x / 53.0 + 2) - 5 * math.sin(x / 9.0)
            if y > far:
                c = mix(far_hill, sky_low, 0.25 * (1 - (y - far) / 40))
            if y > near:
                c = near_hill
            if y >= horizon:
                # ground with a road narrowing to the vanishing point
                t = (y - horizon) / (height - horizon)
                c = mix(near_hill, grass, t * 1.6)
                centre = width * 0.5 + 30 * (1 - t) * math.sin(t * 3.0)
                half = 4 + t * width * 0.42
                dx = abs(x - centre)
                if dx < half:
                    c = road
                    if dx > half - max(1.0, t * 9) :
                        stripe = int(((1 - t) ** 2) * 40) % 2
                        c = edge if stripe else line
                    elif dx < max(0.6, t * 3.5) and int(((1 - t) ** 2) * 60) % 2 == 0:
                        c = line
            row.append(c + (255,))
        rows.append(row)
    # a frame line at the foot of the picture
    for x in range(width):
        rows[height - 1][x] = (20, 20, 28, 255)
    return width, height, rows


def icon(size):
    rows = []
    c = (size - 1) / 2.0
    for y in range(size):
        row = []
        for x in range(size):
            # chequered flag behind, a wheel in front
            cell = max(2, size // 8)
            flag = (250, 250, 250) if ((x // cell) + (y // cell)) % 2 == 0 else (30, 30, 36)
            pixel = flag + (255,)
            d = math.hypot(x - c, y - c) / (size / 2.0)
            if d < 0.92:
                pixel = (24, 24, 30, 255)  # tyre
            if d < 0.62:
                pixel = (200, 204, 214, 255)  # rim
            if d < 0.62:
                ang = math.atan2(y - c, x - c)
                if abs(math.sin(ang * 2.5)) < 0.22 and d > 0.18:
                    pixel = (120, 124, 136, 255)  # spokes
            if d < 0.2:
                pixel = (210, 60, 50, 255)  # hub
            row.append(pixel)
        rows.append(row)
    return size, size, rows


if __name__ == "__main__":
    write_png(os.path.join(HERE, "FrontEnd.png"), *picture())
    write_png(os.path.join(HERE, "FrontEndIcon.png"), *icon(48))
