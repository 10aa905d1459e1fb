// The key commands, acted on once per frame in a fixed order.
#pragma once

void dispatch_keys();
void ask_exit();
