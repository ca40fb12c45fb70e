#!/usr/bin/env python3
"""Draws the pictures of the system menu (bitmaps 9100-9120, 32 x 32) and its
logo (bitmap 202, a truck tread, 163 x 700, black on white) as PNG files in
this folder. Run it again after changing a picture."""
import os, struct, zlib

HERE = os.path.dirname(os.path.abspath(__file__))

def png(path, w, h, pixels):
    raw = b''.join(b'\0' + bytes(c for p in pixels[y * w:(y + 1) * w] for c in p) for y in range(h))
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))

class Canvas:
    def __init__(self, w, h, bg):
        self.w, self.h, self.p = w, h, [bg] * (w * h)
    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.p[y * self.w + x] = c
    def disc(self, cx, cy, r, c):
        for y in range(self.h):
            for x in range(self.w):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.p[y * self.w + x] = c

WHITE, BLACK = (255, 255, 255), (0, 0, 0)
NAVY, STEEL, AMBER, GREEN, RED = (24, 52, 110), (90, 110, 130), (230, 160, 20), (40, 140, 70), (180, 40, 40)

def tile(colour):
    c = Canvas(32, 32, WHITE)
    c.rect(1, 1, 31, 31, colour)
    return c

def reports():
    c = tile(NAVY)
    c.rect(8, 5, 24, 27, WHITE)
    for y in (9, 13, 17, 21):
        c.rect(11, y, 21, y + 2, STEEL)
    return c

def manual_tran():
    c = tile(GREEN)
    c.rect(4, 12, 19, 22, WHITE)      # trailer
    c.rect(19, 15, 27, 22, WHITE)     # cab
    c.rect(21, 16, 25, 19, GREEN)     # window
    for x in (8, 15, 23):
        c.disc(x, 23, 3, BLACK)
    return c

def utilities():
    c = tile(STEEL)
    c.rect(14, 6, 18, 26, WHITE)
    c.rect(6, 14, 26, 18, WHITE)
    c.disc(16, 16, 5, AMBER)
    return c

def auto_proc():
    c = tile(AMBER)
    c.disc(16, 16, 10, WHITE)
    c.disc(16, 16, 8, AMBER)
    c.rect(15, 8, 17, 17, WHITE)
    c.rect(15, 15, 23, 17, WHITE)
    return c

def disk_utilities():
    c = tile(RED)
    c.rect(6, 6, 26, 26, BLACK)
    c.rect(10, 6, 22, 13, WHITE)
    c.rect(9, 17, 23, 26, WHITE)
    return c

def table(n):
    hue = [(24, 52, 110), (40, 140, 70), (180, 40, 40), (130, 60, 150), (230, 160, 20), (20, 130, 140)][n % 6]
    c = tile(WHITE)
    c.rect(3, 4, 29, 28, STEEL)
    c.rect(4, 5, 28, 27, WHITE)
    c.rect(4, 5, 28, 10, hue)
    for y in (14, 19, 24):
        c.rect(4, y, 28, y + 1, STEEL)
    c.rect(12, 10, 13, 27, STEEL)
    # the table's number in dots along the bottom
    for i in range(n % 8 + 1):
        c.rect(14 + i * 2, 25, 15 + i * 2, 26, hue)
    return c

def logo():
    c = Canvas(163, 700, WHITE)
    c.rect(10, 0, 153, 700, BLACK)
    for top in range(-20, 700, 50):
        for i in range(24):
            c.rect(20 + i * 2, top + i, 22 + i * 2, top + i + 14, WHITE)
            c.rect(141 - i * 2, top + i, 143 - i * 2, top + i + 14, WHITE)
    return c

pictures = {9100: reports(), 9101: manual_tran(), 9102: utilities(), 9103: auto_proc(), 9104: disk_utilities()}
for n in range(16):
    pictures[9105 + n] = table(n)
pictures[202] = logo()
for ident, c in pictures.items():
    png(os.path.join(HERE, f'{ident}.png'), c.w, c.h, c.p)
