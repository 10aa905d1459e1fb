/* A simulated VGA for running the mode-13h listings on the host.
 *
 *   VGA_FRAMES=N   a key is "pressed" after N copies into video memory
 *   VGA_FROM=W     frames W..N-1 go to the dump file
 *   VGA_DUMP=FILE  the dump: "VGA1", the 768 DAC components, then 64000 bytes per frame
 *   VGA_LOADS=N    a key is "pressed" once the DAC has been loaded from colour 0 N times
 *   VGA_DACS=FILE  the 768 DAC components after every load from colour 0, one after another
 *   VGA_SCREEN=FILE  video memory (64000 bytes) when the key is read
 *
 * The program's mode changes go to stdout as "mode XX"; every misuse of the simulated
 * hardware (a write outside video memory, a DAC component above 63, a copy from anything
 * but the data segment) ends the run with a message and status 3. */
#include "dos.h"
#include "conio.h"
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static unsigned char screen[65536];
static unsigned char dac[768];
static unsigned dac_index;
static int dac_loading;
static unsigned retrace_reads;
static long frames, frames_wanted = 100, dump_from, loads, loads_wanted = -1;
static FILE *dump, *dacs;
static const char *screen_file;

static void fail(const char *what)
{
    fprintf(stderr, "vga: %s\n", what);
    exit(3);
}

static void start(void)
{
    static int started;
    const char *n = getenv("VGA_FRAMES"), *w = getenv("VGA_FROM"), *d = getenv("VGA_DUMP");
    const char *l = getenv("VGA_LOADS"), *c = getenv("VGA_DACS");
    if (started) return;
    started = 1;
    if (n) frames_wanted = atol(n);
    if (w) dump_from = atol(w);
    if (l) loads_wanted = atol(l);
    screen_file = getenv("VGA_SCREEN");
    if (d && !(dump = fopen(d, "wb"))) fail("cannot write the dump file");
    if (c && !(dacs = fopen(c, "wb"))) fail("cannot write the DAC file");
}

int int86(int intno, union REGS *in, union REGS *out)
{
    start();
    if (intno != 0x10 || (in->x.ax >> 8) != 0) fail("an interrupt call the simulation does not know");
    printf("mode %02X\n", in->x.ax & 0xFFu);
    *out = *in;
    return 0;
}

void outportb(int port, unsigned char value)
{
    start();
    if (port == 0x3C8) {
        dac_index = value * 3u;
        dac_loading = value == 0;
    } else if (port == 0x3C9) {
        if (value > 63) fail("a DAC component above 63");
        dac[dac_index] = value;
        dac_index = (dac_index + 1) % 768;
        if (dac_index == 0 && dac_loading) {
            dac_loading = 0;
            loads++;
            if (dacs && fwrite(dac, 1, 768, dacs) != 768) fail("cannot write the DAC file");
        }
    } else {
        fail("a write to a port the simulation does not know");
    }
}

unsigned char inportb(int port)
{
    if (port != 0x3DA) fail("a read from a port the simulation does not know");
    /* Bit 3 (vertical retrace) alternates, so a wait for its end and then for its
       start both finish. */
    return (unsigned char)((retrace_reads++ & 1u) ? 8 : 0);
}

void movedata(unsigned srcseg, unsigned srcoff, unsigned dstseg, unsigned dstoff, size_t n)
{
    start();
    if (srcseg != _DS) fail("movedata from a segment other than the data segment");
    if (dstseg != 0xA000u) fail("movedata to somewhere other than video memory");
    if (dstoff + n > 64000u) fail("movedata past the end of the mode-13h screen");
    memcpy(screen + dstoff, (const void *)(uintptr_t)srcoff, n);
    if (dump && frames == dump_from && fwrite("VGA1", 1, 4, dump) + fwrite(dac, 1, 768, dump) != 772)
        fail("cannot write the dump file");
    if (dump && frames >= dump_from && fwrite(screen, 1, 64000, dump) != 64000)
        fail("cannot write the dump file");
    frames++;
}

unsigned char *vga_address(unsigned seg, unsigned off)
{
    if (seg != 0xA000u || off >= 64000u) fail("a far pointer outside the mode-13h screen");
    return screen + off;
}

int kbhit(void)
{
    start();
    return loads_wanted >= 0 ? loads >= loads_wanted : frames >= frames_wanted;
}

int getch(void)
{
    FILE *f;
    if (dump && fclose(dump) != 0) fail("cannot write the dump file");
    if (dacs && fclose(dacs) != 0) fail("cannot write the DAC file");
    dump = dacs = NULL;
    if (screen_file && (!(f = fopen(screen_file, "wb")) || fwrite(screen, 1, 64000, f) != 64000
                        || fclose(f) != 0))
        fail("cannot write the screen file");
    return 13;
}
