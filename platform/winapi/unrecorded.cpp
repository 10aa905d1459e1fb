// The record's calls of a driver that keeps no record (SDL, the web): the model then makes
// no line of text at all.
#include "platform/winapi/driver.h"

namespace driver {

bool records() { return false; }
void record(const std::string&) {}
void misuse(const std::string&) {}
std::size_t window_called(UINT, WPARAM, LPARAM, Delivery) { return 0; }
void window_answered(std::size_t, LRESULT) {}
void default_called(UINT, WPARAM, LPARAM) {}

}  // namespace driver
