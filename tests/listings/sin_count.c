/* Counts the calls of sin() of a listing built with "#define sin(x) counted_sin(x)";
   the count goes to stderr as "sin calls N" when the program ends. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

static long calls;

static void report(void)
{
    fprintf(stderr, "sin calls %ld\n", calls);
}

double counted_sin(double x)
{
    if (calls++ == 0) atexit(report);
    return sin(x);
}
