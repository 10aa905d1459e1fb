/* Stand-in for <conio.h>: a key arrives once the simulated screen has shown enough frames. */
#ifndef STANDIN_CONIO_H
#define STANDIN_CONIO_H
int kbhit(void);
int getch(void);
#endif
