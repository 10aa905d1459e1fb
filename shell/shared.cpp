// The shell's records that every part reads.
#include "shell/shared.h"

#include "content/issue_data.h"

HWND MainWindow = nullptr;
const char* const WindowTitle = title_text;
std::uint32_t AppActive = 0;
HMODULE ModuleHandle = nullptr;
