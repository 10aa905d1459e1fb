/* Stand-in for DJGPP's <sys/movedata.h>: the copy to video memory that the article's
   main uses.  The triangle functions need nothing from it. */
#ifndef STANDIN_SYS_MOVEDATA_H
#define STANDIN_SYS_MOVEDATA_H
#include <stddef.h>
void dosmemput(const void *buffer, size_t length, unsigned long offset);
#endif
