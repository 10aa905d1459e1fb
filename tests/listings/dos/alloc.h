/* Stand-in for <alloc.h>: far blocks come from the simulated first megabyte of sb.c. */
#ifndef STANDIN_ALLOC_H
#define STANDIN_ALLOC_H
void *farmalloc(unsigned long n);
void farfree(void *block);
#endif
