/* A simulated Sound Blaster at 220h on IRQ 5 and DMA channel 1, with the 8237 DMA
 * controller, the 8259 interrupt controller and a first megabyte of memory, for running
 * the DMA listing on the host.
 *
 *   SB_BLOCK=SSSS:OOOO  where farmalloc puts its block (hex segment and offset)
 *   SB_OUT=FILE         the bytes the DSP played go here
 *
 * At the end of a single-cycle transfer the DSP raises its IRQ at once, so the
 * listing's handler runs inside the outportb that started the transfer.  The run
 * ends with a report on stdout: "played N", "rate HZ", "crossed no|yes".  Everything
 * real hardware would punish (a DSP left without its DMA bytes, an IRQ that cannot
 * arrive, a transfer that wraps inside its 64 KB page, a vector left pointing into the
 * program, a port the simulation does not know) ends the run with a message and
 * status 3. */
#include "dos.h"
#include "alloc.h"
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define BASE 0x220
#define IRQ 5

static unsigned char memory[0x100000];
static unsigned char *block;
static unsigned long block_phys, block_size;
static unsigned block_seg, block_off;
static int block_freed;

static void (*vectors[256])(void);
static unsigned char pic_mask = 0xB8;           /* as the BIOS leaves it: IRQ 3, 4, 5, 7 off */
static int eoi_sent;

static int reset_high, reset_held, reset_polls, dsp_data_ready, irq_pending;
static int speaker, tc = -1, command, arg_count, arg_got;
static unsigned char args[2];
static unsigned long played;
static int crossed;
static FILE *out;

static unsigned dma_mask = 0xF, dma_flip, dma_addr, dma_count, dma_page, dma_mode;

static void fail(const char *what)
{
    fprintf(stderr, "sb: %s\n", what);
    _exit(3);                   /* no atexit report after a fault, also from inside it */
}

static void bios_irq(void)
{
}

static void report(void)
{
    if (vectors[8 + IRQ] != bios_irq) fail("the program ends with its handler still in the IRQ vector");
    if (!(pic_mask & (1u << IRQ))) fail("the program ends with the IRQ still unmasked");
    if (speaker) fail("the program ends with the speaker on");
    if (block && !block_freed) fail("the program ends without freeing its buffer");
    if (out && fclose(out) != 0) fail("cannot write the output file");
    printf("played %lu\nrate %d\ncrossed %s\n", played, tc < 0 ? 0 : 1000000 / (256 - tc),
           crossed ? "yes" : "no");
}

static void start(void)
{
    static int started;
    const char *b = getenv("SB_BLOCK"), *o = getenv("SB_OUT");
    int i;
    if (started) return;
    started = 1;
    for (i = 0; i < 256; i++) vectors[i] = bios_irq;
    if (!b || sscanf(b, "%x:%x", &block_seg, &block_off) != 2 || block_seg > 0xFFFFu || block_off > 0xFFFFu)
        fail("SB_BLOCK is not SSSS:OOOO");
    if (o && !(out = fopen(o, "wb"))) fail("cannot write the output file");
    atexit(report);
}

void *farmalloc(unsigned long n)
{
    start();
    if (block) fail("the simulation gives one block only");
    block_phys = ((unsigned long)block_seg << 4) + block_off;
    if (block_phys + n > 0xA0000ul) fail("SB_BLOCK: the block does not fit below 640 KB");
    block = memory + block_phys;
    block_size = n;
    return block;
}

void farfree(void *p)
{
    if (p != block || block_freed) fail("farfree of something farmalloc did not give");
    block_freed = 1;
}

/* A far pointer keeps its block's segment; arithmetic changes the offset only. */
static unsigned long block_delta(const void *p)
{
    const unsigned char *q = p;
    if (!block || q < block || q > block + block_size) fail("a far pointer outside the farmalloc block");
    return (unsigned long)(q - block);
}

unsigned dos_fp_seg(const void *p)
{
    block_delta(p);
    return block_seg;
}

unsigned dos_fp_off(const void *p)
{
    return (unsigned)((block_off + block_delta(p)) & 0xFFFFu);
}

void delay(unsigned ms)
{
    if (reset_high && ms > 0) reset_held = 1;
}

void (*getvect(int intno))(void)
{
    start();
    if (intno < 0 || intno > 255) fail("getvect of no vector");
    return vectors[intno];
}

void setvect(int intno, void (*handler)(void))
{
    start();
    if (intno < 0 || intno > 255) fail("setvect of no vector");
    vectors[intno] = handler;
}

/* The DSP plays a single-cycle transfer of n bytes: it asks channel 1 for every byte. */
static void transfer(unsigned long n)
{
    unsigned long i;
    if (dma_mask & 2u) fail("DMA channel 1 is masked: the DSP waits for its bytes and the program hangs");
    if ((dma_mode & 3u) != 1) fail("the DMA mode byte is not for channel 1");
    if ((dma_mode & 0x0Cu) != 0x08) fail("DMA channel 1 is not set to read memory for the device");
    if (dma_mode & 0x10u) fail("DMA channel 1 is set to auto-initialise for a single-cycle transfer");
    if ((dma_mode & 0x20u) != 0) fail("DMA channel 1 counts its address down");
    if (n > (unsigned long)dma_count + 1) fail("the DMA count ends before the DSP's: the DSP waits and the program hangs");
    for (i = 0; i < n; i++) {
        unsigned long phys = ((unsigned long)dma_page << 16) | ((dma_addr + i) & 0xFFFFu);
        if (((dma_addr + i) & 0xFFFFu) < dma_addr) crossed = 1;
        if (out && fputc(memory[phys], out) == EOF) fail("cannot write the output file");
    }
    if (crossed) fail("the transfer wrapped to the start of its 64 KB page: the buffer crosses a boundary");
    played += n;
    if (pic_mask & (1u << IRQ)) fail("IRQ 5 is masked in the 8259: the end of the sample never arrives");
    if (vectors[8 + IRQ] == bios_irq) fail("IRQ 5 arrives at the BIOS, not at the program's handler");
    irq_pending = 1;
    eoi_sent = 0;
    vectors[8 + IRQ]();
    if (irq_pending) fail("the handler did not read BAZA+Eh: the DSP raises no further IRQ");
    if (!eoi_sent) fail("the handler sent no EOI to the 8259");
}

static void dsp_write(unsigned char b)
{
    if (arg_count > 0) {
        args[arg_got++] = b;
        if (arg_got < arg_count) return;
        arg_count = 0;
        if (command == 0x40) tc = args[0];
        else transfer(((unsigned long)args[1] << 8 | args[0]) + 1);
        return;
    }
    command = b;
    arg_got = 0;
    switch (b) {
    case 0xD1: speaker = 1; break;
    case 0xD3: speaker = 0; break;
    case 0x40: arg_count = 1; break;
    case 0x14:
        if (tc < 0) fail("a transfer before any time constant");
        arg_count = 2;
        break;
    default: fail("a DSP command the simulation does not know");
    }
}

void outportb(int port, unsigned char value)
{
    start();
    switch (port) {
    case BASE + 6:
        if (value == 1) {
            reset_high = 1;
            reset_held = 0;
        } else if (value == 0 && reset_high) {
            if (!reset_held) fail("the DSP reset line was released before 3 microseconds");
            reset_high = 0;
            reset_polls = 0;
            dsp_data_ready = 1;
        } else {
            fail("a DSP reset write other than 1 then 0");
        }
        break;
    case BASE + 0xC: dsp_write(value); break;
    case 0x0A:
        if ((value & 3u) != 1) fail("a DMA mask write for a channel other than 1");
        if (value & 4u) dma_mask |= 2u; else dma_mask &= ~2u;
        break;
    case 0x0B: dma_mode = value; break;
    case 0x0C: dma_flip = 0; break;
    case 0x02:
    case 0x03: {
        unsigned *r = port == 0x02 ? &dma_addr : &dma_count;
        if (!(dma_mask & 2u)) fail("DMA channel 1 is programmed while unmasked");
        *r = dma_flip ? (*r & 0xFFu) | (unsigned)value << 8 : (*r & 0xFF00u) | value;
        dma_flip ^= 1;
        break;
    }
    case 0x83: dma_page = value; break;
    case 0x20:
        if (value != 0x20) fail("a write to the 8259 other than EOI");
        eoi_sent = 1;
        break;
    case 0x21: pic_mask = value; break;
    default: fail("a write to a port the simulation does not know");
    }
}

unsigned char inportb(int port)
{
    start();
    switch (port) {
    case BASE + 0xE:
        irq_pending = 0;
        /* The first AAh after a reset takes some 100 microseconds: about 50 port reads. */
        return (unsigned char)(dsp_data_ready && ++reset_polls > 50 ? 0x80 : 0);
    case BASE + 0xA:
        if (!dsp_data_ready || reset_polls <= 50) return 0xFF;
        dsp_data_ready = 0;
        return 0xAA;
    case BASE + 0xC: return 0;                  /* never busy */
    case 0x21: return pic_mask;
    default: fail("a read from a port the simulation does not know");
    }
    return 0;
}
