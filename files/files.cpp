#include "files/files.h"

#include <initializer_list>

#include "platform/win32.h"
#include "reader/content.h"
#include "reader/page_state.h"

char ExportName[16] = "tut00.txt";

void store_file(const char* path, const void* data, std::uint32_t length) {
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    // A file that cannot be created is simply not written; nobody is told.
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, data, length, &written, nullptr);
    CloseHandle(file);
}

void format_decimal(std::uint32_t value, char* destination) {
    std::uint32_t digits = 1;
    for (std::uint32_t rest = value / 10; rest != 0; rest /= 10) ++digits;
    char* p = destination + digits;
    *p = '\0';
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
}

void export_page() {
    if (page_state.page < PAGE_FIRST_ARTICLE) return;
    const std::uint32_t n = page_state.page - PAGE_FIRST_ARTICLE;
    const Article& article = issue_content.articles[n];
    // The attachment goes first, then the article's own text.
    if (article.attachment_name != nullptr)
        store_file(article.attachment_name, article.attachment.bytes, block_length(article.attachment));
    // Article 0 is the editorial: only articles 1 to 14 are saved as text.
    if (page_state.page <= PAGE_FIRST_ARTICLE) return;
    char* p = ExportName + 3;
    format_decimal(n, p);
    while (*p != '\0') ++p;
    for (const char c : {'.', 't', 'x', 't', '\0'}) *p++ = c;
    std::uint32_t length = 0;
    while (article.text[length] != '\0') ++length;
    store_file(ExportName, article.text, length);
}
