#!/usr/bin/env python3
"""Draws the device's private-use symbols once, 26 rows high, as the first
version of firmware/screens/fonts/PrivateUse26.txt. The file it writes is the
reviewed source from then on: edit the pictures there, not here.

    tools/fontgen/privateuse.py > firmware/screens/fonts/PrivateUse26.txt
"""

H = 26
W = 22


class Cell:
    def __init__(self, width=W):
        self.w = width
        self.px = [[False] * width for _ in range(H)]

    def set(self, x, y):
        if 0 <= x < self.w and 0 <= y < H:
            self.px[y][x] = True

    def hline(self, x1, x2, y):
        for x in range(x1, x2 + 1):
            self.set(x, y)

    def vline(self, x, y1, y2):
        for y in range(y1, y2 + 1):
            self.set(x, y)

    def box(self, x1, y1, x2, y2, fill=False):
        for y in range(y1, y2 + 1):
            for x in range(x1, x2 + 1):
                if fill or y in (y1, y2) or x in (x1, x2):
                    self.set(x, y)

    def line(self, x1, y1, x2, y2):
        n = max(abs(x2 - x1), abs(y2 - y1), 1)
        for i in range(n + 1):
            self.set(round(x1 + (x2 - x1) * i / n), round(y1 + (y2 - y1) * i / n))

    def circle(self, cx, cy, r, fill=False):
        for y in range(H):
            for x in range(self.w):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if (fill and d <= r + 0.3) or abs(d - r) < 0.6:
                    self.set(x, y)

    def text(self, x, y, word):
        """Draws a word in a 3 x 5 pixel alphabet."""
        for ch in word:
            for row, bits in enumerate(MINI[ch]):
                for col, bit in enumerate(bits):
                    if bit == "#":
                        self.set(x + col, y + row)
            x += 4

    def rows(self):
        return ["".join("#" if p else "." for p in row) for row in self.px]


MINI = {
    "0": ["###", "#.#", "#.#", "#.#", "###"],
    "1": [".#.", "##.", ".#.", ".#.", "###"],
    "2": ["##.", "..#", ".#.", "#..", "###"],
    "3": ["##.", "..#", ".#.", "..#", "##."],
    "4": ["#.#", "#.#", "###", "..#", "..#"],
    "A": [".#.", "#.#", "###", "#.#", "#.#"],
    "B": ["##.", "#.#", "##.", "#.#", "##."],
    "C": [".##", "#..", "#..", "#..", ".##"],
    "D": ["##.", "#.#", "#.#", "#.#", "##."],
    "H": ["#.#", "#.#", "###", "#.#", "#.#"],
    "I": ["###", ".#.", ".#.", ".#.", "###"],
    "L": ["#..", "#..", "#..", "#..", "###"],
    "M": ["#.#", "###", "###", "#.#", "#.#"],
    "O": [".#.", "#.#", "#.#", "#.#", ".#."],
    "S": [".##", "#..", ".#.", "..#", "##."],
    "T": ["###", ".#.", ".#.", ".#.", ".#."],
    "U": ["#.#", "#.#", "#.#", "#.#", "###"],
    "W": ["#.#", "#.#", "###", "###", "#.#"],
    "Y": ["#.#", "#.#", ".#.", ".#.", ".#."],
    "t": [".#.", "###", ".#.", ".#.", ".##"],
    "o": ["...", ".#.", "#.#", "#.#", ".#."],
    "a": ["...", ".##", "#.#", "#.#", ".##"],
    "l": ["#..", "#..", "#..", "#..", ".#."],
}


def framed_box():
    c = Cell(16)
    c.box(2, 5, 13, 21)
    return c


def sigma(c, x=2, top=4):
    """A sigma 10 wide and 12 high."""
    c.hline(x, x + 9, top)
    c.hline(x, x + 9, top + 12)
    for i in range(6):
        c.set(x + 1 + i, top + 1 + i)
        c.set(x + 1 + i, top + 11 - i)
    c.set(x + 9, top + 1)
    c.set(x + 9, top + 11)


def draw(code):
    c = Cell()
    if code in (0xE000, 0xE001):  # marks before "Setup" and "Expert"
        c = Cell(14)
        c.box(2, 8, 11, 17, fill=True)
        if code == 0xE001:
            c.box(4, 10, 9, 15)
            for y in range(10, 16):
                for x in range(4, 10):
                    c.px[y][x] = False
            c.box(5, 11, 8, 14, fill=True)
    elif code == 0xE002:  # display / operation: a screen on a stand
        c.box(2, 5, 19, 17)
        c.box(4, 7, 17, 15)
        c.vline(10, 18, 20)
        c.vline(11, 18, 20)
        c.hline(6, 15, 21)
    elif code == 0xE003:  # diagnosis / simulation: a pulse line
        c.box(1, 5, 20, 21)
        c.line(3, 14, 7, 14)
        c.line(7, 14, 9, 8)
        c.line(9, 8, 12, 19)
        c.line(12, 19, 14, 14)
        c.line(14, 14, 18, 14)
    elif code == 0xE004:  # help: a question mark in a ring
        c.circle(10, 13, 8)
        c.hline(8, 12, 8)
        c.set(7, 9)
        c.set(13, 9)
        c.vline(13, 10, 11)
        c.line(12, 12, 10, 14)
        c.vline(10, 15, 16)
        c.set(10, 18)
    elif code == 0xE005:  # round symbol with rays
        c.circle(10, 13, 4, fill=True)
        for dx, dy in ((0, -1), (0, 1), (-1, 0), (1, 0), (-1, -1), (1, 1), (-1, 1), (1, -1)):
            c.line(10 + dx * 6, 13 + dy * 6, 10 + dx * 8, 13 + dy * 8)
    elif code == 0xE009:  # padlock
        c.box(4, 12, 17, 21, fill=True)
        c.box(6, 5, 15, 12)
        c.box(7, 5, 14, 12)
        for y in range(6, 12):
            for x in range(8, 14):
                c.px[y][x] = False
        c.px[16][10] = c.px[16][11] = c.px[17][10] = c.px[17][11] = False
    elif code == 0xE101:  # user administration: two people
        c.circle(7, 8, 3, fill=True)
        c.box(2, 13, 12, 21, fill=True)
        c.circle(15, 10, 2.5)
        c.box(12, 15, 20, 21)
    elif code == 0xE102:  # downward funnel over a bar
        for i in range(7):
            c.hline(3 + i, 18 - i, 4 + i)
        c.box(9, 11, 12, 15, fill=True)
        c.box(2, 18, 19, 21, fill=True)
    elif code == 0xE103:  # upward funnel on a bar
        c.box(9, 4, 12, 8, fill=True)
        for i in range(7):
            c.hline(9 - i, 12 + i, 9 + i)
        c.box(2, 18, 19, 21, fill=True)
    elif code in (0xE104, 0xE105):  # a triangle in one lower corner, then the other
        for i in range(12):
            if code == 0xE104:
                c.hline(2, 2 + i, 9 + i)
            else:
                c.hline(19 - i, 19, 9 + i)
    elif 0xE106 <= code <= 0xE109:  # sigma with 1 to 4
        sigma(c)
        c.text(14, 15, str(code - 0xE105))
    elif code == 0xE10A:  # sigma with a clock
        sigma(c)
        c.circle(16, 18, 4)
        c.vline(16, 15, 18)
        c.hline(16, 18, 18)
    elif 0xE10B <= code <= 0xE10E:  # sigma with D, W, M, Y
        sigma(c)
        c.text(14, 15, "DWMY"[code - 0xE10B])
    elif code == 0xE10F:  # sigma with the small word total
        sigma(c, 6)
        c.text(1, 19, "tota")
        c.text(17, 19, "l")
    elif code == 0xE110:  # the small word Batch
        c.text(1, 10, "BATC")
        c.text(17, 10, "H")
        c.hline(1, 20, 17)
    elif code == 0xE112:  # the small word SIMU
        c.box(0, 7, 20, 18)
        c.text(3, 10, "SIMU")
    elif code == 0xE113:  # a medium with a downward arrow
        c.box(6, 13, 15, 22)
        c.box(8, 19, 13, 22, fill=True)
        c.vline(10, 3, 11)
        c.vline(11, 3, 11)
        c.line(7, 8, 10, 11)
        c.line(14, 8, 11, 11)
    elif code == 0xE114:  # event list: a page with lines
        c.box(3, 4, 18, 22)
        for y in (8, 12, 16):
            c.hline(6, 15, y)
    elif code == 0xE115:  # event list: a bell
        c.circle(10, 12, 6)
        for y in range(13, 22):
            for x in range(c.w):
                c.px[y][x] = False
        c.vline(4, 12, 18)
        c.vline(16, 12, 18)
        c.hline(2, 18, 19)
        c.box(9, 20, 11, 22, fill=True)
    else:
        c = framed_box()
    return c


def main():
    print("# The device's private-use symbols, 26 rows: pixel art of our own,")
    print("# first drawn by tools/fontgen/privateuse.py and reviewed here. Code")
    print("# points without a picture of their own are a plain framed box.")
    print("font PrivateUse26 height 26")
    for first, last in ((0xE000, 0xE00F), (0xE100, 0xE118)):
        print("page %04x %04x" % (first, last))
        for code in range(first, last + 1):
            cell = draw(code)
            print("glyph %04x %d" % (code, cell.w))
            for row in cell.rows():
                print(row)


main()
