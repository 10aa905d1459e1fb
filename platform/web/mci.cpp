// mciSendStringA of the reader in the page (a test build links its own, which also
// writes down every command).
#include "platform/web/web_platform.h"

MCIERROR mciSendStringA(LPCSTR command, LPSTR return_string, UINT return_length, HWND callback) {
    return web_platform::send_mci(command, return_string, return_length, callback);
}
