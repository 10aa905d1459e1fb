// F2: the attachment of the article being read, then its text as tut<N>.txt, in the current
// directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/files.h"
#include "files/folder.h"
#include "harness/harness.h"
#include "platform/win32.h"
#include "reader/content.h"
#include "reader/keys.h"
#include "reader/page_state.h"
#include "shell/app.h"
#include "shell/window_procedure.h"
#include "support/state.h"

namespace files_test {
namespace {

// What F2 writes on one page, in the order it writes it.
struct ExportCase {
    std::uint32_t page;
    std::vector<std::string> names;
};

std::ostream& operator<<(std::ostream& out, const ExportCase& c) { return out << "page " << c.page; }

// The bytes a name exported from page `page` must hold.
std::string expected_bytes(std::uint32_t page, const std::string& name) {
    const Article& article = issue_content.articles[page - PAGE_FIRST_ARTICLE];
    if (name.rfind("tut", 0) == 0) return std::string(article.text);
    return block_bytes(article.attachment);
}

std::map<std::string, std::string> expected_files(const ExportCase& c) {
    std::map<std::string, std::string> out;
    for (const std::string& name : c.names) out[name] = expected_bytes(c.page, name);
    return out;
}

class Export : public ::testing::Test {
protected:
    void SetUp() override {
        reset_program_state();
        std::string errors;
        ASSERT_TRUE(harness::load_script("", &errors)) << errors;
    }
    void TearDown() override { harness::reset(); }

    static void press_f2() {
        key_state.entry[VK_F2] = 1;
        dispatch_keys();
    }

    WorkingFolder folder;
};

class ExportOnPage : public Export, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(ExportOnPage, WritesThePagesFilesAndRewritesThemOnTheNextPress) {
    const ExportCase& c = GetParam();
    page_state = PageState{c.page, 3, c.page >= PAGE_FIRST_ARTICLE ? 1u : 0u};
    const PageState before = page_state;

    export_page();
    EXPECT_EQ(folder.entries(), expected_files(c));
    EXPECT_EQ(created_names(), c.names);

    // Spoil every file with more bytes than it holds: the next F2 writes each whole again.
    ASSERT_TRUE(harness::load_script("", nullptr));
    for (const std::string& name : c.names) folder.write(name, std::string(20000, '?'));
    press_f2();
    EXPECT_EQ(folder.entries(), expected_files(c));
    EXPECT_EQ(created_names(), c.names);

    EXPECT_EQ(page_state.page, before.page);
    EXPECT_EQ(page_state.scroll, before.scroll);
    EXPECT_TRUE(harness::boxes().empty());
    EXPECT_TRUE(harness::mci_calls().empty());
    EXPECT_EQ(harness::open_file_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    EveryPage, ExportOnPage,
    ::testing::Values(ExportCase{0, {}}, ExportCase{1, {}}, ExportCase{2, {}}, ExportCase{3, {}}, ExportCase{4, {}},
                      ExportCase{5, {}}, ExportCase{6, {}}, ExportCase{7, {}}, ExportCase{8, {}},
                      ExportCase{PAGE_CREDITS, {}}, ExportCase{10, {}}, ExportCase{11, {"tut1.txt"}},
                      ExportCase{12, {"tut2.txt"}}, ExportCase{13, {"tut3.txt"}}, ExportCase{14, {"tut4.txt"}},
                      ExportCase{15, {"tut5.txt"}}, ExportCase{16, {"tut6.txt"}}, ExportCase{17, {"tut7.txt"}},
                      ExportCase{18, {"procek.rar", "tut8.txt"}}, ExportCase{19, {"tut9.txt"}},
                      ExportCase{20, {"tut10.txt"}}, ExportCase{21, {"monitor.rar", "tut11.txt"}},
                      ExportCase{22, {"tut12.txt"}}, ExportCase{23, {"tut13.txt"}}, ExportCase{24, {"tut14.txt"}}),
    [](const ::testing::TestParamInfo<ExportCase>& param_info) {
        return "page" + std::to_string(param_info.param.page);
    });

// One name buffer serves every export: a short number after a long one leaves nothing of it.
TEST_F(Export, NamesFollowTheArticleFromOneExportToTheNext) {
    const std::vector<ExportCase> order = {{20, {"tut10.txt"}}, {11, {"tut1.txt"}},  {24, {"tut14.txt"}},
                                           {21, {"monitor.rar", "tut11.txt"}},       {12, {"tut2.txt"}},
                                           {18, {"procek.rar", "tut8.txt"}},         {19, {"tut9.txt"}}};
    std::map<std::string, std::string> all;
    for (const ExportCase& c : order) {
        SCOPED_TRACE(c.page);
        const std::size_t from = harness::record_lines().size();
        page_state.page = c.page;
        press_f2();
        EXPECT_EQ(created_names(from), c.names);
        for (const auto& [name, bytes] : expected_files(c)) all[name] = bytes;
        EXPECT_EQ(folder.entries(), all);
    }
}

// The text is saved as it is compiled in: Windows-1250 bytes, CR LF, a lone CR or LF, up to
// (not including) the first NUL.
TEST_F(Export, TextIsTheArticlesBytesBeforeItsNul) {
    static const char polish[] = "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1\r\n\r\nkoniec\r\n\0po NUL\r\n";
    static const char lone[] = "a\nb\rc\r\n\x80\xFF";
    static const char empty[] = "";
    struct Case {
        const char* what;
        const char* text;
        std::string bytes;
    };
    const Case cases[] = {{"Windows-1250 and CR LF", polish,
                           "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1\r\n\r\nkoniec\r\n"},
                          {"lone LF and CR, bytes 0x80 and 0xFF", lone, "a\nb\rc\r\n\x80\xFF"},
                          {"an empty text", empty, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(harness::load_script("", nullptr));
        issue_content.articles[5].text = c.text;
        page_state.page = PAGE_FIRST_ARTICLE + 5;
        press_f2();
        EXPECT_EQ(folder.entries(), (std::map<std::string, std::string>{{"tut5.txt", c.bytes}}));
    }
}

// A read-only tut3.txt is neither changed nor reported; the reader stays where it was.
TEST_F(Export, ReadOnlyTextFileStaysAsItWas) {
    folder.write("tut3.txt", "written by the user", true);
    page_state = PageState{PAGE_FIRST_ARTICLE + 3, 3, 2};
    press_f2();
    EXPECT_EQ(folder.entries(), (std::map<std::string, std::string>{{"tut3.txt", "written by the user"}}));
    EXPECT_TRUE(folder.read_only("tut3.txt"));
    EXPECT_TRUE(harness::boxes().empty());
    EXPECT_EQ(harness::open_file_count(), 0u);
    EXPECT_EQ(page_state.page, PAGE_FIRST_ARTICLE + 3);
    EXPECT_EQ(page_state.scroll, 2u);
    EXPECT_EQ(key_state.entry[VK_F2], 0);
}

// An attachment that cannot be written does not stop the article's own text.
TEST_F(Export, ReadOnlyAttachmentStillLetsTheTextBeWritten) {
    folder.write("procek.rar", "an older archive", true);
    page_state = PageState{PAGE_FIRST_ARTICLE + 8, 8, 0};
    press_f2();
    const auto entries = folder.entries();
    EXPECT_EQ(entries.at("procek.rar"), "an older archive");
    const Article& article = issue_content.articles[8];
    EXPECT_EQ(entries.at("tut8.txt"), std::string(article.text));
    EXPECT_TRUE(harness::boxes().empty());
}

// The same through the whole program: the menu, article 3 with a read-only tut3.txt, back to
// the menu, article 4, the window closed.  F2 is pressed in one frame and released in the next.
TEST(ExportRun, ReadOnlyFileThenAnotherArticleAndTheReaderGoesOn) {
    const harness::ChildRecord r = harness::run_in_child(
        "at 2 key-down down\nat 3 key-up down\n"
        "at 4 key-down down\nat 5 key-up down\n"
        "at 6 key-down down\nat 7 key-up down\n"
        "at 8 key-down enter\nat 9 key-up enter\n"
        "at 10 key-down f2\nat 11 key-up f2\n"
        "at 12 key-down esc\nat 13 key-up esc\n"
        "at 14 key-down down\nat 15 key-up down\n"
        "at 16 key-down enter\nat 17 key-up enter\n"
        "at 18 key-down f2\nat 19 key-up f2\n"
        "at 21 close\n",
        [] {
            harness::put_file("tut3.txt", "written by the user", true);
            program_entry();
        });
    std::string dump;
    for (const std::string& line : r.lines) dump += line + "\n";
    ASSERT_EQ(r.exit_code, 0) << dump;
    EXPECT_EQ(r.summary("boxes"), 0) << dump;
    EXPECT_EQ(r.summary("presents"), 20) << dump;
    // The files left in the child's memory: tut3.txt as it was, tut4.txt written, nothing else.
    const std::vector<std::string> left = {harness::file_line("tut3.txt", "written by the user", true),
                                           harness::file_line("tut4.txt", issue_content.articles[4].text, false)};
    std::vector<std::string> files;
    for (const std::string& line : r.lines) {
        if (line.rfind("file ", 0) == 0) files.push_back(line);
    }
    EXPECT_EQ(files, left) << dump;
    EXPECT_EQ(r.containing("CreateFileA \"tut3.txt\"").size(), 1u) << dump;
    EXPECT_EQ(r.containing("CreateFileA \"tut4.txt\"").size(), 1u) << dump;
    EXPECT_EQ(r.containing("call WriteFile").size(), 4u) << "three songs and tut4.txt\n" << dump;
    EXPECT_TRUE(r.has("files open=0")) << dump;
}

}  // namespace
}  // namespace files_test
