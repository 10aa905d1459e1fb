// The script parser.
#include <gtest/gtest.h>

#include "harness/harness.h"
#include "harness/script.h"

namespace harness {
namespace {

// Each case puts one bad line into an otherwise valid script and expects one error line that gives
// its number, with the script object left as it was.
TEST(Script, MalformedLinesAreReportedWithTheirNumbers) {
    struct Case {
        const char* line;
        // The start of the expected message. Since the check compares a prefix, a row may leave
        // off the end, as the one for lock-pitch 1281 does.
        const char* message;
    };
    // The number rows cover both ends of the range and values far outside it. 4294967295 is the
    // largest 32-bit number, and the one with twenty nines does not fit in 64 bits either; neither
    // may wrap round to a frame that would be accepted.
    const Case cases[] = {
        {"frobnicate", "unknown statement 'frobnicate'"},
        {"at", "at needs a frame number and an event"},
        {"at 0 key esc", "the frame number must be a number from 1 to 10000000, not '0'"},
        {"at 10000001 key esc", "the frame number must be a number from 1 to 10000000, not '10000001'"},
        {"at 4294967295 key esc", "the frame number must be a number from 1 to 10000000, not '4294967295'"},
        {"at 99999999999999999999 close", "the frame number must be a number from 1 to 10000000"},
        {"at x key esc", "the frame number must be a number from 1 to 10000000, not 'x'"},
        {"at 3", "at needs a frame number and an event"},
        {"at 3 kye esc", "unknown event 'kye'"},
        {"at 3 key-down", "key-down needs a key"},
        {"at 3 key nokey", "'nokey' is not a key"},
        {"at 3 key 300", "'300' is not a key"},
        {"at 3 key f13", "'f13' is not a key"},
        {"at 3 close now", "unexpected 'now' after close"},
        {"at 3 notify", "notify needs a notification code"},
        {"at 3 lock-pitch 1000", "lock-pitch must be an even number of bytes from 1280 to 65536, not '1000'"},
        {"at 3 lock-pitch 1281", "lock-pitch must be an even number"},
        {"at 3 message WM_NOPE 0 0", "'WM_NOPE' is not a message"},
        {"at 3 message 0x400 0", "message needs MSG WPARAM LPARAM"},
        {"at 3 message 0x400 zz 0", "'zz' is not a WPARAM"},
        {"box", "box needs a box number"},
        {"box 0 answer yes", "the box number must be a number from 1 to 10000000, not '0'"},
        {"box 1 answer", "box answer needs a value"},
        {"box 1 answer maybe", "'maybe' is not an answer"},
        {"box 1 answer yes no", "unexpected 'no' after the answer"},
        {"box 1 jump", "unknown event 'jump'"},
        {"setup", "setup needs a setting"},
        {"setup fail", "setup fail needs a step"},
        {"setup fail flip", "unknown set-up step 'flip'"},
        {"setup fail create 5", "'5' is not a failure HRESULT"},
        {"setup pitch", "setup pitch needs a pitch in bytes"},
        {"setup pitch 640", "setup pitch must be an even number of bytes from 1280 to 65536, not '640'"},
        {"setup inactive now", "unexpected 'now' after setup inactive"},
        {"setup windir-length 12", "setup windir-length must be from 13 to 4000, not '12'"},
        {"setup colour 5", "unknown setting 'colour'"},
        {"capture", "capture needs a frame number"},
        {"capture 0", "the frame number must be a number from 1 to 10000000, not '0'"},
        {"capture 4294967290", "the frame number must be a number from 1 to 10000000, not '4294967290'"},
        {"limit 5 6", "unexpected '6' after limit"},
        {"limit -1", "the limit must be a number from 1 to 10000000, not '-1'"},
        {"limit 4294967295", "the limit must be a number from 1 to 10000000, not '4294967295'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Script script;
        // Differs from the default of 1280, so the last check would notice a parser that resets
        // the script before it fails as well as one that fills it in.
        script.pitch = 4242;
        std::string errors;
        // A comment, an empty line and a valid event come first, so the bad line is number 4.
        // Comments and empty lines therefore count towards the line number.
        const std::string text = std::string("# a comment\n\nat 1 key esc\n") + c.line + "\n";
        EXPECT_FALSE(parse_script(text, script, errors));
        // rfind with position 0 can match at the very start only, which makes this a test for a
        // prefix.
        EXPECT_EQ(errors.rfind(std::string("script:4: ") + c.message, 0), 0u) << errors;
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;   // one fault, one line
        EXPECT_EQ(script.pitch, 4242u);                               // untouched on failure
    }
}

TEST(Script, EveryMalformedLineIsReported) {
    Script script;
    std::string errors;
    EXPECT_FALSE(parse_script("limit 5\nat 0 key esc\nlimit 7\nbox 1 answer yes\nbox 1 answer no\n"
                              "setup fail surface\nsetup fail 4\n",
                              script, errors));
    EXPECT_EQ(errors,
              "script:2: the frame number must be a number from 1 to 10000000, not '0'\n"
              "script:3: limit is given twice\n"
              "script:5: box 1 has an answer already\n"
              "script:7: setup fail surface is given twice\n");
}

// An error line quotes at most a short excerpt of the bad input, its control and non-ASCII
// bytes escaped, so that a huge or binary line cannot flood or garble the output.
TEST(Script, ErrorLinesQuoteAShortEscapedExcerpt) {
    struct Case {
        const char* what;
        std::string line;
        std::string error;
    };
    // 10 shifted left by 20 is 10,485,760 characters, of which the error may quote 40, followed by
    // "...".
    const std::string huge(10u << 20, 'q');
    // The NUL case passes its length of 4, because a plain C-string conversion would end the line
    // after "fr" and the NUL would not reach the parser.
    const Case cases[] = {
        {"a 10 MB statement", huge, "script:1: unknown statement '" + std::string(40, 'q') + "...'"},
        {"a 10 MB key", "at 1 key " + huge, "script:1: '" + std::string(40, 'q') + "...' is not a key"},
        {"control bytes", std::string("at 1 key e\x1B[2J\x7F\x80"), "script:1: 'e\\x1B[2J\\x7F\\x80' is not a key"},
        {"a NUL", std::string("fr\0b", 4), "script:1: unknown statement 'fr\\x00b'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Script script;
        std::string errors;
        EXPECT_FALSE(parse_script(c.line + "\n", script, errors));
        // The error goes through excerpt() here as well, so that a failing check does not print
        // ten megabytes itself.
        EXPECT_EQ(errors.rfind(c.error, 0), 0u) << excerpt(errors, 200);
        // The prefix check above cannot see what follows the expected text; this bound catches an
        // error that quotes the rest of the line after it.
        EXPECT_LT(errors.size(), 200u);
    }
}

TEST(Script, KeysByNameDigitAndCode) {
    struct Case {
        const char* key;
        std::uint32_t code;
    };
    // Names work in either case, and a letter gives its upper-case code, so "x" is 0x58. A single
    // digit means the key with that digit, so "9" is 0x39, but "27" is read as a decimal code and
    // gives 0x1B, the same as "0x1B" and "esc".
    const Case cases[] = {
        {"esc", 0x1B},   {"ESC", 0x1B},  {"enter", 0x0D}, {"down", 0x28}, {"up", 0x26},   {"pgdn", 0x22},
        {"pgup", 0x21},  {"home", 0x24}, {"end", 0x23},   {"f2", 0x71},   {"f10", 0x79},  {"f12", 0x7B},
        {"0", 0x30},     {"9", 0x39},    {"x", 0x58},     {"0x1B", 0x1B}, {"27", 0x1B},   {"numpad3", 0x63},
        {"space", 0x20}, {"alt", 0x12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Script script;
        std::string errors;
        // The text has no line break at its end, so this also shows that the last line does not
        // need one.
        ASSERT_TRUE(parse_script(std::string("at 1 key ") + c.key, script, errors)) << errors;
        ASSERT_EQ(script.events.size(), 1u);
        EXPECT_EQ(script.events[0].event.value, c.code);
    }
}

TEST(Script, StatementsAndDefaults) {
    Script script;
    std::string errors;
    // The events are written for frames 9, 2, 9 and 2, out of order on purpose, to check the
    // sorting below.
    ASSERT_TRUE(parse_script("at 9 close   # closes\n"
                             "at 2 key esc\n"
                             "at 9 song-end\n"
                             "at 2 message 0x0400 0x10 -3\n"
                             "box 2 answer no\n"
                             "box 2 close\n"
                             "setup fail attach\n"
                             "setup fail create 0x80004005\n"
                             "setup pitch 2048\n"
                             "setup inactive\n"
                             "setup no-midi\n"
                             "setup windir-length 300\n"
                             "capture 70\n",
                             script, errors))
        << errors;
    ASSERT_EQ(script.events.size(), 4u);
    // Ordered by frame, script order kept within a frame.
    EXPECT_EQ(describe(script.events[0].event), "key 0x1B");
    EXPECT_EQ(describe(script.events[1].event), "message 0x0400 0x10 -3");
    EXPECT_EQ(describe(script.events[2].event), "close");
    EXPECT_EQ(describe(script.events[3].event), "song-end");
    EXPECT_EQ(script.events[2].frame, 9u);
    // The word "no" is stored as 7, the value of IDNO that MessageBoxA returns.
    EXPECT_EQ(script.box_answers.at(2), 7);
    // Box 2 has both an answer and an event. They are kept in separate maps, so the close is the
    // single entry here.
    EXPECT_EQ(script.box_events.at(2).size(), 1u);
    // "setup fail attach" names no HRESULT, so the step gets its default failure, while "create"
    // on the next line keeps the code it was given.
    EXPECT_EQ(script.setup_failures[static_cast<std::size_t>(SetupStep::attach)], default_failure(SetupStep::attach));
    EXPECT_EQ(script.setup_failures[static_cast<std::size_t>(SetupStep::create)], static_cast<HRESULT>(0x80004005u));
    // A step that the script does not mention holds no value, which keeps it apart from a step
    // that was told to fail.
    EXPECT_FALSE(script.setup_failures[static_cast<std::size_t>(SetupStep::surface)].has_value());
    EXPECT_EQ(script.pitch, 2048u);
    EXPECT_TRUE(script.start_inactive);
    EXPECT_TRUE(script.no_midi);
    EXPECT_EQ(script.windir_length, 300u);
    EXPECT_EQ(script.frame_limit(), 120u);   // the last frame named (capture 70) + 50

    Script limited;
    // A given limit replaces the computed one, which would be 3 + 50 = 53 here. An event in the
    // limit's own frame is still accepted.
    ASSERT_TRUE(parse_script("at 3 close\nlimit 3\n", limited, errors));
    EXPECT_EQ(limited.frame_limit(), 3u);
    // An event for a frame the limit never lets start is an error, wherever the limit is.
    EXPECT_FALSE(parse_script("limit 3\nat 2 close\nat 4 close\n", limited, errors));
    EXPECT_EQ(errors, "script:3: the event at frame 4 comes after the limit of 3 frames\n");
    EXPECT_FALSE(parse_script("at 9 close\nlimit 3\n", limited, errors));
    EXPECT_EQ(errors, "script:1: the event at frame 9 comes after the limit of 3 frames\n");
    // The default limit is the last frame named + 50, whatever frame that is.
    Script far;
    ASSERT_TRUE(parse_script("capture 10000000\n", far, errors));
    // 10000000 is the highest frame a script may name, so the computed limit may exceed the
    // largest number that a limit statement accepts.
    EXPECT_EQ(far.frame_limit(), 10000050u);
    Script empty;
    // An empty text is a valid script. It names no frame, so the limit is 0 + 50, and the pitch
    // keeps its default.
    ASSERT_TRUE(parse_script("", empty, errors));
    EXPECT_EQ(empty.frame_limit(), 50u);
    EXPECT_EQ(empty.pitch, 1280u);
}

}  // namespace
}  // namespace harness
