/* Driver for article 06's flat triangle, appended to the listing by check_triangle.py.
 *
 * "example": the article's worked edge from (10.0, 2.5) to (16.0, 6.5), one line per
 * scan line as "y x" with x in hex 16.16.
 * "mesh": jittered meshes that cover the screen and reach past every side of it; each
 * triangle is drawn alone and its pixels counted, and every screen pixel must have been
 * drawn exactly once.  One line per mesh: "mesh K holes H doubles D".
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static unsigned char drawn[320 * 200];

static unsigned long next_random = 1;

static int jitter(int range)                    /* -range..range in 1/65536 */
{
    next_random = next_random * 1103515245ul + 12345ul;
    return (int)((next_random >> 8) % (2ul * range + 1)) - range;
}

static void draw(const point *a, const point *b, const point *c)
{
    int i;
    flat_tri(a, b, c, 1);
    for (i = 0; i < 320 * 200; i++) {
        if (buffer[i] && drawn[i] < 255) drawn[i]++;
        buffer[i] = 0;
    }
}

/* A grid of (cols+1) x (rows+1) points from (x0, y0) with the given cell size, each
   moved by up to jit in x and y; every cell split into two triangles along a diagonal
   that alternates. */
static void mesh(int k, fixed x0, fixed y0, fixed cell, int cols, int rows, int jit)
{
    static point grid[64][64];
    int i, j, holes = 0, doubles = 0;
    memset(drawn, 0, sizeof drawn);
    for (j = 0; j <= rows; j++)
        for (i = 0; i <= cols; i++) {
            grid[j][i].x = x0 + i * cell + jitter(jit);
            grid[j][i].y = y0 + j * cell + jitter(jit);
        }
    for (j = 0; j < rows; j++)
        for (i = 0; i < cols; i++) {
            const point *a = &grid[j][i], *b = &grid[j][i + 1];
            const point *c = &grid[j + 1][i], *d = &grid[j + 1][i + 1];
            if ((i + j + k) & 1) {
                draw(a, b, d);
                draw(a, d, c);
            } else {
                draw(a, b, c);
                draw(b, d, c);
            }
        }
    for (i = 0; i < 320 * 200; i++) {
        holes += drawn[i] == 0;
        doubles += drawn[i] > 1;
    }
    printf("mesh %d holes %d doubles %d\n", k, holes, doubles);
}

int main(int argc, char *argv[])
{
    if (argc == 2 && strcmp(argv[1], "example") == 0) {
        point a = { FIX(10.0), FIX(2.5) }, b = { FIX(16.0), FIX(6.5) };
        edge e;
        int h = edge_init(&e, &a, &b), y;
        for (y = e.y; h > 0; h--, y++, e.x += e.dx)
            printf("%d %08X\n", y, (unsigned)e.x);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "mesh") == 0) {
        int k;
        /* on pixel centres, on half pixels, then jittered with cells of 7 to 37 pixels */
        mesh(0, FIX(-40), FIX(-40), FIX(20), 20, 14, 0);
        mesh(1, FIX(-40.5), FIX(-40.5), FIX(16), 25, 18, 0);
        for (k = 2; k < 40; k++) {
            int size = 7 + (k * 5) % 31;
            mesh(k, FIX(-40) + jitter(65535), FIX(-40) + jitter(65535), FIX(size),
                 400 / size + 1, 280 / size + 1, size * 65536 / 5);
        }
        return 0;
    }
    fprintf(stderr, "usage: tri example | tri mesh\n");
    return 2;
}
