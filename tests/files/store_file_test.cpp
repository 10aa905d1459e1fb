// Writing a byte block to a file, and the decimal numbers of the export names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/folder.h"
#include "harness/harness.h"
#include "platform/win32.h"
#include "support/state.h"

namespace files_test {
namespace {

class StoreFile : public ::testing::Test {
protected:
    void SetUp() override {
        reset_program_state();
        std::string errors;
        ASSERT_TRUE(harness::load_script("", &errors)) << errors;
    }
    void TearDown() override { harness::reset(); }

    WorkingFolder folder;
};

std::string every_byte_value() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

std::string pseudo_random(std::size_t length) {
    std::string bytes(length, '\0');
    std::uint32_t x = 0x12345678;
    for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

// One CreateFileA asking for read and write, shared read and write, always created; one
// WriteFile of the whole block; the handle closed.
TEST_F(StoreFile, OneCreateOneWriteOfTheWholeBlockOneClose) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"an empty block", ""},
        {"one byte", "A"},
        {"every byte value, NUL first", every_byte_value()},
        {"CR LF and NULs inside", std::string("a\r\nb\0c\r\n\0", 9)},
        {"a block larger than 64 KiB", pseudo_random(70001)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(harness::load_script("", nullptr));
        store_file("block.bin", c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()));
        EXPECT_EQ(folder.entries(), (std::map<std::string, std::string>{{"block.bin", c.bytes}}));
        const std::string length = std::to_string(c.bytes.size());
        EXPECT_EQ(file_calls(),
                  (std::vector<std::string>{
                      "CreateFileA \"block.bin\" access=0xC0000000 share=0x3 creation=2 flags=0x0 -> file#1",
                      "WriteFile file#1 length=" + length + " written=" + length + " -> 1",
                      "CloseHandle file#1 -> 1"}));
        EXPECT_EQ(harness::open_file_count(), 0u);
        EXPECT_TRUE(harness::boxes().empty());
    }
}

TEST_F(StoreFile, ReplacesTheWholeOfAnExistingLongerFile) {
    folder.write("block.bin", std::string(5000, 'x'));
    store_file("block.bin", "new", 3);
    EXPECT_EQ(folder.read("block.bin"), "new");
}

// Nothing is written and nobody is told when the file cannot be created.
TEST_F(StoreFile, AFileThatCannotBeCreatedIsLeftAlone) {
    struct Case {
        const char* path;
        void (*prepare)(const WorkingFolder&);
    };
    const Case cases[] = {
        {"locked.txt", [](const WorkingFolder& f) { f.write("locked.txt", "kept as it was", true); }},
        {"missing\\inner.txt", [](const WorkingFolder&) {}},
        {"sub", [](const WorkingFolder& f) { f.make_folder("sub"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(harness::load_script("", nullptr));
        c.prepare(folder);
        const auto before = folder.entries();
        store_file(c.path, "payload", 7);
        EXPECT_EQ(folder.entries(), before);
        const auto calls = file_calls();
        ASSERT_EQ(calls.size(), 1u) << "only the CreateFileA that failed";
        EXPECT_NE(calls[0].find("-> invalid"), std::string::npos) << calls[0];
        EXPECT_EQ(harness::open_file_count(), 0u);
        EXPECT_TRUE(harness::boxes().empty());
        EXPECT_TRUE(harness::violations().empty());
        EXPECT_EQ(folder.read_only("locked.txt"), c.path == std::string("locked.txt"));
    }
}

TEST(FormatDecimal, DigitsWithoutLeadingZerosThenNul) {
    struct Case {
        std::uint32_t value;
        const char* text;
    };
    const Case cases[] = {{0, "0"},          {1, "1"},          {9, "9"},
                          {10, "10"},        {14, "14"},        {99, "99"},
                          {100, "100"},      {1000000000, "1000000000"}, {4294967295u, "4294967295"},
                          {4294967290u, "4294967290"}};
    for (const Case& c : cases) {
        // A guard byte before the destination and the rest of the buffer filled: exactly
        // the digits and their NUL are written.
        char buffer[24];
        std::memset(buffer, '#', sizeof buffer);
        format_decimal(c.value, buffer + 1);
        const std::size_t length = std::strlen(c.text);
        EXPECT_EQ(std::string(buffer + 1), c.text) << c.value;
        EXPECT_EQ(buffer[0], '#') << c.value;
        for (std::size_t i = length + 2; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << c.value << " at " << i;
    }
}

}  // namespace
}  // namespace files_test
