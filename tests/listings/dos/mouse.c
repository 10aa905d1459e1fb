/* A simulated mouse driver for running the mouse listing on the host.
 *
 *   mouse none         int 33h's vector is zero: no driver at all
 *   mouse AX BX        the driver answers function 0 with these registers (hex)
 *
 * The program is linked with the listing's mysz_reset and prints what it returns.  A
 * call of int 33h through a zero vector, any other interrupt or function, ends the run
 * with a message and status 3. */
#include "dos.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int mysz_reset(void);

static int installed;
static unsigned reply_ax, reply_bx;

static void fail(const char *what)
{
    fprintf(stderr, "mouse: %s\n", what);
    exit(3);
}

static void driver(void)
{
}

void (*getvect(int intno))(void)
{
    if (intno != 0x33) fail("getvect of a vector the simulation does not know");
    return installed ? driver : NULL;
}

int int86(int intno, union REGS *in, union REGS *out)
{
    if (intno != 0x33) fail("an interrupt call the simulation does not know");
    if (!installed) fail("int 33h through a zero vector: a real PC jumps to 0000:0000");
    if ((in->x.ax & 0xFFFFu) != 0) fail("a mouse function other than 0");
    *out = *in;
    out->x.ax = reply_ax;
    out->x.bx = reply_bx;
    return 0;
}

static unsigned hex16(const char *s)
{
    char *end;
    unsigned long v = strtoul(s, &end, 16);
    if (*s == '\0' || *end != '\0' || v > 0xFFFFu) {
        fprintf(stderr, "mouse: %s is not a 16-bit hex number\n", s);
        exit(2);
    }
    return (unsigned)v;
}

int main(int argc, char *argv[])
{
    if (argc == 2 && strcmp(argv[1], "none") == 0) {
        installed = 0;
    } else if (argc == 3) {
        installed = 1;
        reply_ax = hex16(argv[1]);
        reply_bx = hex16(argv[2]);
    } else {
        fprintf(stderr, "usage: mouse none | mouse AX BX\n");
        return 2;
    }
    printf("%d\n", mysz_reset());
    return 0;
}
