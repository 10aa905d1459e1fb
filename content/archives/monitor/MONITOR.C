/* MONITOR.C - Mono/Brenvald 1998, tcc monitor.c
   Czeka na powrot pionowy (3DAh, bit 3) i liczy takty
   kanalu 0 ukladu 8253 (1193182 Hz) przez RAMKI ramek. */
#include <stdio.h>
#include <dos.h>
#define RAMKI 100

unsigned pit(void)      /* odczyt kanalu 0 */
{
  unsigned lo, hi;
  disable();
  outportb(0x43, 0);    /* zatrzasniecie */
  lo = inportb(0x40);
  hi = inportb(0x40);
  enable();
  return (hi << 8) | lo;
}

int retrace(void)       /* 0 = brak powrotu */
{
  unsigned long n = 0;
  while (inportb(0x3DA) & 8)    /* koniec biezacego */
    if (++n == 2000000L) return 0;
  while (!(inportb(0x3DA) & 8)) /* poczatek nowego */
    if (++n == 2000000L) return 0;
  return 1;
}

int main(void)
{
  unsigned long takty = 0;
  unsigned t0, t1;
  int i = 0;

  outportb(0x43, 0x34); /* kanal 0, tryb 2 */
  outportb(0x40, 0);
  outportb(0x40, 0);    /* dzielnik 65536 */
  if (retrace()) {
    t0 = pit();
    for (i = 0; i < RAMKI && retrace(); i++) {
      t1 = pit();
      takty += (t0 - t1) & 0xFFFF; /* liczy w dol */
      t0 = t1;
    }
  }
  outportb(0x43, 0x36); /* znow tryb 3 */
  outportb(0x40, 0);
  outportb(0x40, 0);
  if (i < RAMKI) {
    puts("Brak powrotu pionowego. To VGA?");
    return 1;
  }
  printf("%.2f Hz, ramka %.1f us\n",
         1193182.0 * RAMKI / takty, takty / 1.193182 / RAMKI);
  return 0;
}
