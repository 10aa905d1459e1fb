// The page the reader shows at start: the table of contents, its first line highlighted.
#include "reader/page_state.h"

PageState page_state = {PAGE_MENU, 0, 0};
