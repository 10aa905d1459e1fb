/* Stand-in for <mem.h>. */
#include <string.h>
