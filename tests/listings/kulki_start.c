/* The start of KULKI on the host: losuj() drawing from the rand() of DJGPP 2.01's C
 * library instead of the host's, then palety() with its DAC writes recorded.
 *
 *   kulki_start SEED
 *
 * prints "ball I R X Y VX VY" for every ball (positions and speeds in 16.16) and
 * "colour N R G B" for every DAC entry palety() sets.  The rest of the game needs the
 * screen and the keyboard; a call to any of it ends the run with status 3. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int djgpp_rand(void);
void djgpp_srand(unsigned seed);
#define rand djgpp_rand
#define srand djgpp_srand
#define main kulki_main
#include "kulki.c"
#undef main

#if RAND_MAX != 2147483647
#error "the listing scales by RAND_MAX, which DJGPP defines as 2147483647"
#endif

/* DJGPP's generator: a 64-bit linear congruence, of which bits 16..46 are returned. */
static unsigned long long djgpp_next;

int djgpp_rand(void)
{
    djgpp_next = djgpp_next * 0x5DEECE66DULL + 11;
    return (int)((djgpp_next >> 16) & 0x7FFFFFFF);
}

void djgpp_srand(unsigned seed)
{
    djgpp_next = seed;
}

volatile unsigned char klawisz[128];
unsigned char bufor[SZER * WYS];

static void not_here(const char *what)
{
    fprintf(stderr, "kulki_start: %s is not simulated\n", what);
    exit(3);
}

void ekran_start(void) { not_here("ekran_start"); }
void ekran_stop(void) { not_here("ekran_stop"); }
void czekaj_na_vr(void) { not_here("czekaj_na_vr"); }
void pokaz(void) { not_here("pokaz"); }
void kulka(int x, int y, int r, unsigned char kolor) { (void)x; (void)y; (void)r; (void)kolor; not_here("kulka"); }
void klaw_start(void) { not_here("klaw_start"); }
void klaw_stop(void) { not_here("klaw_stop"); }

void ustaw_kolor(int nr, int r, int g, int b)
{
    printf("colour %d %d %d %d\n", nr, r, g, b);
}

int main(int argc, char **argv)
{
    int i;
    if (argc != 2) {
        fprintf(stderr, "usage: kulki_start SEED\n");
        return 2;
    }
    srand((unsigned)strtoul(argv[1], NULL, 10));
    losuj();
    for (i = 0; i < ILE; i++)
        printf("ball %d %d %ld %ld %ld %ld\n", i, k[i].r, (long)k[i].x, (long)k[i].y,
               (long)k[i].vx, (long)k[i].vy);
    palety();
    return 0;
}
