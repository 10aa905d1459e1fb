// Message box texts: Windows-1250 bytes shown as UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "platform/winapi/cp1250.h"

namespace {

struct Letter {
    const char* windows_1250;
    const char* utf8;
};

// Every Polish letter, both cases.
constexpr Letter POLISH[] = {
    {"\xB9", "ą"}, {"\xE6", "ć"}, {"\xEA", "ę"}, {"\xB3", "ł"}, {"\xF1", "ń"}, {"\xF3", "ó"},
    {"\x9C", "ś"}, {"\x9F", "ź"}, {"\xBF", "ż"}, {"\xA5", "Ą"}, {"\xC6", "Ć"}, {"\xCA", "Ę"},
    {"\xA3", "Ł"}, {"\xD1", "Ń"}, {"\xD3", "Ó"}, {"\x8C", "Ś"}, {"\x8F", "Ź"}, {"\xAF", "Ż"},
};

TEST(Cp1250, EveryPolishLetterBecomesItsUtf8) {
    for (const Letter& letter : POLISH) EXPECT_EQ(winapi::utf8_from_cp1250(letter.windows_1250), letter.utf8)
        << "byte 0x" << std::hex << (static_cast<unsigned>(letter.windows_1250[0]) & 0xFF);
}

TEST(Cp1250, WholeSentencesKeepTheirAsciiAndPunctuation) {
    EXPECT_EQ(winapi::utf8_from_cp1250("Ejjjj...! Na pewno chcesz wyj\x9C\xE6?"), "Ejjjj...! Na pewno chcesz wyjść?");
    EXPECT_EQ(winapi::utf8_from_cp1250("\x84Zg\xB3oszenie\x94 \x96 \x80 5\r\n"), "„Zgłoszenie” – € 5\r\n");
    EXPECT_EQ(winapi::utf8_from_cp1250(""), "");
    EXPECT_EQ(winapi::utf8_from_cp1250(nullptr), "");
}

TEST(Cp1250, UndefinedCodesBecomeTheReplacementCharacter) {
    for (const unsigned code : {0x81u, 0x83u, 0x88u, 0x90u, 0x98u}) {
        const char text[2] = {static_cast<char>(code), '\0'};
        EXPECT_EQ(winapi::utf8_from_cp1250(text), "\xEF\xBF\xBD") << "code 0x" << std::hex << code;
    }
}

TEST(Cp1250, EveryUpperCodeGivesWellFormedUtf8OfOneCharacter) {
    for (unsigned code = 0x80; code <= 0xFF; ++code) {
        const char text[2] = {static_cast<char>(code), '\0'};
        const std::string out = winapi::utf8_from_cp1250(text);
        const char32_t c = winapi::cp1250_character(static_cast<std::uint8_t>(code));
        const std::size_t expected_length = c < 0x800 ? 2 : 3;
        ASSERT_EQ(out.size(), expected_length) << "code 0x" << std::hex << code;
        EXPECT_GE(c, 0xA0u) << "code 0x" << std::hex << code << " maps to a control character";
    }
}

}  // namespace
