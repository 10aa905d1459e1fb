/* Stand-in for the DOS compiler's <dos.h>: just what the listings use, backed
   by a simulated mode-13h VGA in vga.c, a simulated mouse driver in mouse.c, a
   simulated Sound Blaster with its DMA and interrupt controllers in sb.c or a simulated
   PC clock, timer and VGA status register in pc.c. */
#ifndef STANDIN_DOS_H
#define STANDIN_DOS_H
#include <stddef.h>

struct WORDREGS { unsigned int ax, bx, cx, dx, si, di, cflag, flags; };
struct BYTEREGS { unsigned char al, ah, bl, bh, cl, ch, dl, dh; };
union REGS { struct WORDREGS x; struct BYTEREGS h; };

int int86(int intno, union REGS *in, union REGS *out);
void outportb(int port, unsigned char value);
unsigned char inportb(int port);
void disable(void);
void enable(void);
/* The data segment's offsets are the host addresses of the data (the program is linked
   without PIE, so they fit an unsigned int). */
void movedata(unsigned srcseg, unsigned srcoff, unsigned dstseg, unsigned dstoff, size_t n);
#define _DS 0x1000u

/* A far pointer is a host pointer; FP_SEG and FP_OFF give the segment and offset the
   simulated first megabyte (sb.c) gave it, offset counted from its block's start as a
   real far pointer's is. */
#define far
#define interrupt
#define FP_SEG(p) dos_fp_seg((const void *)(p))
#define FP_OFF(p) dos_fp_off((const void *)(p))
unsigned dos_fp_seg(const void *p);
unsigned dos_fp_off(const void *p);
void delay(unsigned ms);
void (*getvect(int intno))(void);
void setvect(int intno, void (*handler)(void));
/* MK_FP reaches the simulated video memory only. */
unsigned char *vga_address(unsigned seg, unsigned off);
#define MK_FP(seg, off) ((void *)vga_address((seg), (off)))
#endif
