/* A simulated PC for timing listings on the host: a clock that advances by one ISA port
 * access at a time, channel 0 of the 8253 timer with its IRQ 0, and the VGA's input
 * status register 1 (port 3DAh) driven by a dot clock.
 *
 *   PC_VGA=CLOCK,DOTS,LINES,HVISIBLE,VVISIBLE,VRSTART
 *                  dot clock in Hz, dots per line and lines per frame counting the
 *                  invisible ones, the visible dots and lines, and the line on which
 *                  the two-line vertical retrace pulse starts; without it nothing
 *                  answers at 3DAh and a read gives the floating bus, FFh
 *   PC_IO_NS=N     nanoseconds per port access (1000 unless told)
 *   PC_IRQ_NS=N    nanoseconds the IRQ 0 handler runs each time channel 0 wraps while
 *                  interrupts are enabled (0 unless told: no handler time)
 *
 * When the program ends, one line goes to stderr:
 *   "pc: channel0 mode M reload R, unlatched reads U, latched reads with interrupts on E,
 *    elapsed T ns"
 * Every use of the simulated hardware it does not know ends the run with a message and
 * status 3. */
#include "dos.h"
#include <stdio.h>
#include <stdlib.h>

#define PIT_HZ 1193182LL

static long long now_ns, io_ns = 1000, irq_ns, irq_due_ticks;
static int started, interrupts = 1;
static long long vga[6];
static int have_vga;

/* Channel 0 as the BIOS leaves it: mode 3, divisor 65536, counting since power-up. */
static int mode = 3, reload = 65536, loaded = 1;
static long long load_ticks;
static int pending_bytes, pending_value;
static int latched, latch_value, read_high;
static long unlatched_reads, latched_reads_with_interrupts;

static void fail(const char *what)
{
    fprintf(stderr, "pc: %s\n", what);
    exit(3);
}

static long long ticks(void)
{
    return now_ns * PIT_HZ / 1000000000LL;
}

static void report(void)
{
    fprintf(stderr, "pc: channel0 mode %d reload %d, unlatched reads %ld, latched reads with "
            "interrupts on %ld, elapsed %lld ns\n", mode, reload, unlatched_reads,
            latched_reads_with_interrupts, now_ns);
}

static long long env(const char *name, long long fallback)
{
    const char *v = getenv(name);
    char *end;
    long long n;
    if (!v) return fallback;
    n = strtoll(v, &end, 10);
    if (end == v || *end || n < 0) fail("a PC_ setting is not a number");
    return n;
}

static void start(void)
{
    const char *v;
    if (started) return;
    started = 1;
    io_ns = env("PC_IO_NS", 1000);
    irq_ns = env("PC_IRQ_NS", 0);
    v = getenv("PC_VGA");
    if (v) {
        if (sscanf(v, "%lld,%lld,%lld,%lld,%lld,%lld", &vga[0], &vga[1], &vga[2], &vga[3],
                   &vga[4], &vga[5]) != 6 || vga[0] <= 0 || vga[1] <= vga[3] || vga[2] <= vga[5] + 2
            || vga[5] < vga[4])
            fail("PC_VGA is not CLOCK,DOTS,LINES,HVISIBLE,VVISIBLE,VRSTART");
        have_vga = 1;
    }
    irq_due_ticks = reload;
    atexit(report);
}

/* One port access: time passes, and a due IRQ 0 runs its handler if interrupts are on. */
static void tick(void)
{
    start();
    now_ns += io_ns;
    while (interrupts && loaded && ticks() >= irq_due_ticks) {
        now_ns += irq_ns;
        irq_due_ticks += reload;
    }
}

static int count(void)
{
    long long k = ticks() - load_ticks;
    if (mode == 2) return (int)((reload - k % reload) & 0xFFFF);
    return (int)((reload - 2 * (k % (reload / 2))) & 0xFFFF);
}

void disable(void)
{
    start();
    interrupts = 0;
}

void enable(void)
{
    start();
    interrupts = 1;
}

void outportb(int port, unsigned char value)
{
    tick();
    if (port == 0x43) {
        if ((value >> 6) != 0) fail("only channel 0 of the 8253 is simulated");
        if ((value & 0x30) == 0) {
            latched = 1;
            latch_value = count();
            read_high = 0;
            return;
        }
        if ((value & 0x30) != 0x30 || (value & 1)) fail("a control byte other than low-then-high binary");
        mode = (value >> 1) & 7;
        if (mode != 2 && mode != 3) fail("a timer mode other than 2 or 3");
        loaded = 0;
        pending_bytes = 2;
        pending_value = 0;
        latched = 0;
        read_high = 0;
    } else if (port == 0x40) {
        if (pending_bytes == 0) fail("a divisor byte without a control byte before it");
        pending_value |= value << (pending_bytes == 2 ? 0 : 8);
        if (--pending_bytes == 0) {
            reload = pending_value ? pending_value : 65536;
            if (mode == 3 && (reload & 1)) fail("an odd divisor in mode 3");
            load_ticks = ticks();
            irq_due_ticks = load_ticks + reload;
            loaded = 1;
        }
    } else {
        fail("a write to a port the simulation does not know");
    }
}

unsigned char inportb(int port)
{
    tick();
    if (port == 0x40) {
        int v, high = read_high;
        if (!loaded) fail("a read of channel 0 before its divisor is written");
        if (latched) {
            v = latch_value;
            if (interrupts) latched_reads_with_interrupts++;
        } else {
            v = count();
            unlatched_reads++;
        }
        read_high = !read_high;
        if (high) latched = 0;
        return (unsigned char)(high ? v >> 8 : v & 0xFF);
    }
    if (port == 0x3DA) {
        long long dots, line, dot;
        unsigned char status = 0;
        if (!have_vga) return 0xFF;
        dots = now_ns * vga[0] / 1000000000LL;
        line = dots / vga[1] % vga[2];
        dot = dots % vga[1];
        if (line >= vga[4] || dot >= vga[3]) status |= 1;
        if (line >= vga[5] && line < vga[5] + 2) status |= 8;
        return status;
    }
    fail("a read from a port the simulation does not know");
    return 0;
}
