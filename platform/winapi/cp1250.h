// Text of the program (Windows-1250) as SDL shows it (UTF-8).
#pragma once

#include <cstdint>
#include <string>

namespace winapi {

// The Unicode character of a Windows-1250 byte; U+FFFD for the five codes the code page
// leaves undefined (0x81, 0x83, 0x88, 0x90, 0x98).
char32_t cp1250_character(std::uint8_t byte);

// A NUL-terminated Windows-1250 string in UTF-8 (null gives the empty string).
std::string utf8_from_cp1250(const char* text);

}  // namespace winapi
