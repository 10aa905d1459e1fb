// The reader in a web page.
#include "platform/web/web_platform.h"
#include "shell/app.h"

int main() {
    web_platform::start();
    program_entry();
}
