// The test page's mciSendStringA: the reader's own, and every command with its result
// written down in the page (globalThis.brenvaldMci), for the tests to compare with the
// headless platform's record.
#include "platform/web/web_platform.h"

extern "C" void web_probe_record(const char* command, unsigned result);

MCIERROR mciSendStringA(LPCSTR command, LPSTR return_string, UINT return_length, HWND callback) {
    const MCIERROR result = web_platform::send_mci(command, return_string, return_length, callback);
    web_probe_record(command, result);
    return result;
}
