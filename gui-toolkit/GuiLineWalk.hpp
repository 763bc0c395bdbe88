// The toolkit's line walk: a Bresenham line stepped from both of its ends
// towards the middle, so that a line and its reverse cover the same pixels.
#pragma once

#include <cstdlib>
#include <utility>

// Calls step(ax, ay, bx, by, steep) once for each pair of points, the first
// walking from the start, the second from the end. steep is true when the
// line is taller than wide (a wide line then spreads along x, else along y).
template <class Step>
void GuiWalkLineFromBothEnds(int x1, int y1, int x2, int y2, Step step) {
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    if ((dy <= dx && x2 < x1) || (dx < dy && y2 < y1)) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int sx = dx ? (x2 - x1) / dx : 0, sy = dy ? (y2 - y1) / dy : 0;
    int ax = x1, ay = y1, bx = x2, by = y2;
    if (dx < dy) {
        int e = dy / 2;
        while (ay <= by) {
            if (e >= dy) {
                e -= dy;
                ax += sx;
                bx -= sx;
            }
            step(ax, ay, bx, by, true);
            ++ay;
            --by;
            e += dx;
        }
    } else {
        int e = dx / 2;
        while (ax <= bx) {
            if (e >= dx) {
                e -= dx;
                ay += sy;
                by -= sy;
            }
            step(ax, ay, bx, by, false);
            ++ax;
            --bx;
            e += dy;
        }
    }
}
