// Writing byte blocks to files, and the F2 export of the article being read.
#pragma once

#include <cstdint>

// Holds "tut<N>.txt" after an export.
extern char ExportName[16];

void store_file(const char* path, const void* data, std::uint32_t length);
void export_page();
void format_decimal(std::uint32_t value, char* destination);
