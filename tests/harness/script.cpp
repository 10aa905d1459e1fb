// Parsing the harness's script.
#include "harness/script.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "harness/harness.h"

namespace harness {
namespace {

// A word of the script and the number it stands for. The tables below are searched from the top,
// and the pointers refer to string literals, so entries can be used for the life of the program.
struct NamedValue {
    const char* name;
    std::uint32_t value;
};

// parse_key lowercases the script's word before comparing, so a name added here has to be lower
// case or it can never match. Several names may share a code, as esc and escape do.
constexpr NamedValue KEY_NAMES[] = {
    {"esc", 0x1B},    {"escape", 0x1B}, {"enter", 0x0D},  {"return", 0x0D}, {"space", 0x20},
    {"tab", 0x09},    {"backspace", 0x08}, {"alt", 0x12}, {"menu", 0x12},   {"shift", 0x10},
    {"ctrl", 0x11},   {"up", 0x26},     {"down", 0x28},   {"left", 0x25},   {"right", 0x27},
    {"pgup", 0x21},   {"prior", 0x21},  {"pgdn", 0x22},   {"next", 0x22},   {"home", 0x24},
    {"end", 0x23},    {"insert", 0x2D}, {"delete", 0x2E},
};

// Compared exactly as written, unlike keys and answers: WM_CHAR is found here but wm_char is not.
constexpr NamedValue MESSAGE_NAMES[] = {
    {"WM_DESTROY", 0x0002},    {"WM_CLOSE", 0x0010},     {"WM_QUIT", 0x0012},
    {"WM_ACTIVATEAPP", 0x001C}, {"WM_KEYDOWN", 0x0100},  {"WM_KEYUP", 0x0101},
    {"WM_CHAR", 0x0102},       {"WM_SYSKEYDOWN", 0x0104}, {"WM_SYSKEYUP", 0x0105},
    {"WM_SYSCHAR", 0x0106},    {"WM_SYSCOMMAND", 0x0112}, {"WM_TIMER", 0x0113},
    {"WM_PAINT", 0x000F},      {"WM_SETFOCUS", 0x0007},  {"WM_KILLFOCUS", 0x0008},
    {"MM_MCINOTIFY", 0x03B9},
};

// The values are those Windows gives IDOK, IDCANCEL, IDYES and IDNO. The word is lowercased before
// the comparison, so these names stay lower case.
constexpr NamedValue ANSWER_NAMES[] = {{"ok", 1}, {"cancel", 2}, {"yes", 6}, {"no", 7}};

struct StepName {
    const char* name;
    SetupStep step;
};

// Most steps can be written as a word or as a digit; clipper has only its word. The words match
// what step_name returns, so messages use a spelling that the script accepts.
constexpr StepName STEP_NAMES[] = {
    {"create", SetupStep::create},           {"1", SetupStep::create},
    {"cooperative-level", SetupStep::cooperative_level}, {"2", SetupStep::cooperative_level},
    {"display-mode", SetupStep::display_mode}, {"3", SetupStep::display_mode},
    {"surface", SetupStep::surface},         {"4", SetupStep::surface},
    {"attach", SetupStep::attach},           {"5", SetupStep::attach},
    {"clipper", SetupStep::clipper},
};

struct EventName {
    const char* name;
    EventKind kind;
    // An exact count: event() refuses both fewer and more words than this.
    int arguments;   // 0, 1 (key, code or pitch) or 3 (message)
};

// Read in both directions: event() goes from name to kind and describe() from kind to name. Each
// kind appears once, so the way back has a single answer; with an alias, describe() would print
// the later entry.
constexpr EventName EVENT_NAMES[] = {
    {"key-down", EventKind::key_down, 1},         {"key-up", EventKind::key_up, 1},
    {"key", EventKind::key, 1},                   {"sys-key-down", EventKind::sys_key_down, 1},
    {"sys-key-up", EventKind::sys_key_up, 1},     {"sys-key", EventKind::sys_key, 1},
    {"activate", EventKind::activate, 0},         {"deactivate", EventKind::deactivate, 0},
    {"close", EventKind::close, 0},               {"song-end", EventKind::song_end, 0},
    {"notify", EventKind::notify, 1},             {"lose-surface", EventKind::lose_surface, 0},
    {"lock-fail", EventKind::lock_fail, 0},       {"lock-pitch", EventKind::lock_pitch, 1},
    {"message", EventKind::message, 3},
};

bool is_key_event(EventKind kind) {
    return kind == EventKind::key_down || kind == EventKind::key_up || kind == EventKind::key ||
           kind == EventKind::sys_key_down || kind == EventKind::sys_key_up || kind == EventKind::sys_key;
}

std::string lower(std::string_view word) {
    std::string out(word);
    for (char& c : out) {
        // tolower is undefined for negative values other than EOF, and a plain char may be
        // negative for bytes above 0x7F, hence the cast to unsigned char first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// A whole word as a number: decimal, or hexadecimal with 0x; optionally negative.
bool parse_number(std::string_view word, std::int64_t& value, bool allow_negative = false) {
    bool negative = false;
    if (!word.empty() && word[0] == '-' && allow_negative) {
        negative = true;
        word.remove_prefix(1);
    }
    int base = 10;
    // Something must follow the prefix. A bare 0x stays in base 10 and is refused at the x.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        word.remove_prefix(2);
    }
    // Catches an empty word and a lone minus sign. The length is counted after the sign and prefix
    // are gone, and leading zeros count towards it.
    if (word.empty() || word.size() > 16) {
        return false;
    }
    std::uint64_t result = 0;
    for (const char c : word) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0) {
            return false;
        }
        // The check below runs after each digit, so result is at most 0xFFFFFFFF on entry and the
        // largest value formed here is 0xFFFFFFFFF, far from overflowing 64 bits.
        result = result * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (result > 0xFFFFFFFFull) {
            return false;
        }
    }
    value = negative ? -static_cast<std::int64_t>(result) : static_cast<std::int64_t>(result);
    return true;
}

bool parse_unsigned(std::string_view word, std::uint32_t& value) {
    std::int64_t number = 0;
    // Negatives are not allowed here, so a success lies within 0 to 0xFFFFFFFF and the cast below
    // loses nothing.
    if (!parse_number(word, number)) {
        return false;
    }
    value = static_cast<std::uint32_t>(number);
    return true;
}

// Turns a word into a virtual-key code by trying names, a single digit or letter, function keys,
// numpad keys and last a plain number. The order settles ambiguous words, and key is written only
// on success.
bool parse_key(std::string_view word, std::uint32_t& key) {
    const std::string name = lower(word);
    for (const NamedValue& entry : KEY_NAMES) {
        if (name == entry.name) {
            key = entry.value;
            return true;
        }
    }
    // One digit means the key with that digit on it, not a code: 5 gives 0x35. To get code 5 the
    // script writes 0x5 or 05, which falls through to the number at the end.
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') {
        key = static_cast<std::uint32_t>(name[0]);
        return true;
    }
    // Letter keys have the code of the capital letter, so both a and A give 0x41. A lone f is
    // taken here and never reaches the function keys.
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
        key = static_cast<std::uint32_t>(name[0] - 'a' + 'A');
        return true;
    }
    // f10 is read as 10 and gives 0x70 + 10 - 1 = 0x79. The test on name[1] refuses f01, and also
    // f0x1, which parse_unsigned would otherwise accept as 1.
    if (name.size() >= 2 && name[0] == 'f' && std::isdigit(static_cast<unsigned char>(name[1]))) {
        std::uint32_t number = 0;
        if (parse_unsigned(std::string_view(name).substr(1), number) && number >= 1 && number <= 12 &&
            name[1] != '0') {
            key = 0x70 + number - 1;
            return true;
        }
        // Failing at once loses nothing, since a word beginning with f cannot be a number without
        // the 0x prefix.
        return false;
    }
    if (name.size() == 7 && name.compare(0, 6, "numpad") == 0 && name[6] >= '0' && name[6] <= '9') {
        key = 0x60 + static_cast<std::uint32_t>(name[6] - '0');
        return true;
    }
    std::uint32_t number = 0;
    if (parse_unsigned(word, number) && number >= 1 && number <= 254) {
        key = number;
        return true;
    }
    return false;
}

bool parse_message_number(std::string_view word, std::uint32_t& message) {
    for (const NamedValue& entry : MESSAGE_NAMES) {
        if (word == entry.name) {
            message = entry.value;
            return true;
        }
    }
    // message may already hold the refused number when this returns false, so callers use it only
    // after a success.
    return parse_unsigned(word, message) && message <= 0xFFFF;
}

// Shared by the lock-pitch event and the pitch setting, so that both accept the same range. The
// messages in those two places spell the limits out and must change with it.
bool valid_pitch(std::uint32_t pitch) {
    return pitch >= 1280 && pitch <= 65536 && pitch % 2 == 0;
}

// Reads one statement per line into the Script it was given. An error is recorded and parsing goes
// on with the next line, so one run reports the mistakes of the whole script; the caller must look
// at errors() before using the result.
class Parser {
public:
    explicit Parser(Script& script) : script_(script) {}

    // Splits the text into words and hands them to the statement named by the first. For "at 12
    // key f1 # help" the words are at, 12, key and f1. Statement names are case-sensitive, and a
    // line with no words does nothing.
    void line(unsigned number, std::string_view text) {
        number_ = number;
        // A # starts a comment even in the middle of a word, so no argument can contain one.
        const std::size_t comment = text.find('#');
        if (comment != std::string_view::npos) {
            text = text.substr(0, comment);
        }
        words_.clear();
        std::size_t i = 0;
        while (i < text.size()) {
            // The carriage return counts as a blank, so a script with CRLF line ends does not
            // leave one stuck to the last word.
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) {
                ++i;
            }
            const std::size_t start = i;
            while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') {
                ++i;
            }
            // Trailing blanks bring i to the end with nothing collected; without this test an
            // empty word would be added.
            if (i > start) {
                words_.push_back(text.substr(start, i - start));
            }
        }
        if (words_.empty()) {
            return;
        }
        const std::string_view head = words_[0];
        if (head == "at") {
            at();
        } else if (head == "box") {
            box();
        } else if (head == "setup") {
            setup();
        } else if (head == "capture") {
            capture();
        } else if (head == "limit") {
            limit();
        } else {
            error("unknown statement '" + excerpt(head) + "' (expected at, box, setup, capture or limit)");
        }
    }

    const std::string& errors() const { return errors_; }

private:
    // Uses number_, which line() sets before anything can fail.
    void error(const std::string& what) {
        errors_ += "script:" + std::to_string(number_) + ": " + what + "\n";
    }

    // Also checks box numbers and the limit, which share the range; what names the value in the
    // message. Numbering starts at 1, so 0 is refused. After a failure frame may hold the refused
    // number.
    bool frame_number(std::string_view word, std::uint32_t& frame, const char* what) {
        if (!parse_unsigned(word, frame) || frame == 0 || frame > MAX_FRAME) {
            error(excerpt(what) + " must be a number from 1 to " + std::to_string(MAX_FRAME) + ", not '" +
                  excerpt(word) + "'");
            return false;
        }
        return true;
    }

    // Parses words_[first...] as one event.
    bool event(std::size_t first, Event& out) {
        if (first >= words_.size()) {
            error("an event is missing");
            return false;
        }
        const std::string_view name = words_[first];
        const EventName* found = nullptr;
        for (const EventName& entry : EVENT_NAMES) {
            if (name == entry.name) {
                found = &entry;
            }
        }
        if (found == nullptr) {
            error("unknown event '" + excerpt(name) + "'");
            return false;
        }
        // The check above guarantees size is greater than first, so this cannot wrap below zero.
        // "at 5 message WM_CHAR 65 0" has 6 words, giving 6 - 2 - 1 = 3.
        const std::size_t given = words_.size() - first - 1;
        if (given < static_cast<std::size_t>(found->arguments)) {
            const char* needed = is_key_event(found->kind)          ? "a key"
                                 : found->kind == EventKind::notify ? "a notification code"
                                 : found->kind == EventKind::lock_pitch ? "a pitch in bytes"
                                                                        : "MSG WPARAM LPARAM";
            error(excerpt(name) + " needs " + needed);
            return false;
        }
        if (given > static_cast<std::size_t>(found->arguments)) {
            // Names the first surplus word. In "at 5 close now" close takes no arguments, so the
            // index is 2 + 1 + 0 = 3, which is now.
            error("unexpected '" + excerpt(words_[first + 1 + static_cast<std::size_t>(found->arguments)]) +
                  "' after " + excerpt(name));
            return false;
        }
        out = Event{};
        out.kind = found->kind;
        // Kept with the event because parse_script can find it too late for the limit only after
        // the last line, when number_ has moved on.
        out.line = number_;
        if (is_key_event(found->kind)) {
            if (!parse_key(words_[first + 1], out.value)) {
                error("'" + excerpt(words_[first + 1]) +
                      "' is not a key (a name, a digit, or a virtual-key code 1..254)");
                return false;
            }
        } else if (found->kind == EventKind::notify) {
            if (!parse_unsigned(words_[first + 1], out.value)) {
                error("'" + excerpt(words_[first + 1]) + "' is not a notification code");
                return false;
            }
        } else if (found->kind == EventKind::lock_pitch) {
            if (!parse_unsigned(words_[first + 1], out.value) || !valid_pitch(out.value)) {
                error("lock-pitch must be an even number of bytes from 1280 to 65536, not '" +
                      excerpt(words_[first + 1]) + "'");
                return false;
            }
        } else if (found->kind == EventKind::message) {
            std::int64_t wparam = 0;
            std::int64_t lparam = 0;
            if (!parse_message_number(words_[first + 1], out.value)) {
                error("'" + excerpt(words_[first + 1]) + "' is not a message (a number up to 0xFFFF or a WM_ name)");
                return false;
            }
            if (!parse_number(words_[first + 2], wparam)) {
                error("'" + excerpt(words_[first + 2]) + "' is not a WPARAM");
                return false;
            }
            // LPARAM is the one message argument that may be negative; a WPARAM of -1 has to be
            // written as 0xFFFFFFFF.
            if (!parse_number(words_[first + 3], lparam, true)) {
                error("'" + excerpt(words_[first + 3]) + "' is not an LPARAM");
                return false;
            }
            out.wparam = static_cast<WPARAM>(wparam);
            out.lparam = static_cast<LPARAM>(lparam);
        }
        return true;
    }

    void at() {
        if (words_.size() < 3) {
            error("at needs a frame number and an event");
            return;
        }
        std::uint32_t frame = 0;
        Event parsed;
        // The && stops at a bad frame number, so a line gives one error rather than two. Events
        // are stored in the order of the script; parse_script sorts them by frame at the end.
        if (frame_number(words_[1], frame, "the frame number") && event(2, parsed)) {
            script_.events.push_back(TimedEvent{frame, parsed});
        }
    }

    void box() {
        if (words_.size() < 3) {
            error("box needs a box number and an answer or an event");
            return;
        }
        std::uint32_t index = 0;
        if (!frame_number(words_[1], index, "the box number")) {
            return;
        }
        // The word answer is tested before the event names, so it could not be used as the name of
        // an event here.
        if (words_[2] == "answer") {
            if (words_.size() != 4) {
                error(words_.size() < 4 ? "box answer needs a value" : "unexpected '" + excerpt(words_[4]) + "' after the answer");
                return;
            }
            std::int64_t value = 0;
            bool known = false;
            for (const NamedValue& entry : ANSWER_NAMES) {
                if (lower(words_[3]) == entry.name) {
                    value = entry.value;
                    known = true;
                }
            }
            // Numbers are tried only when no name matched, and may be negative.
            if (!known && !parse_number(words_[3], value, true)) {
                error("'" + excerpt(words_[3]) + "' is not an answer (a number, ok, cancel, yes or no)");
                return;
            }
            // A box has one answer, so a second is an error instead of silently replacing the
            // first. Events have no such limit and pile up in script order.
            if (script_.box_answers.count(index) != 0) {
                error("box " + std::to_string(index) + " has an answer already");
                return;
            }
            script_.box_answers[index] = static_cast<int>(value);
            return;
        }
        Event parsed;
        if (event(2, parsed)) {
            script_.box_events[index].push_back(parsed);
        }
    }

    void setup() {
        if (words_.size() < 2) {
            error("setup needs a setting (fail, pitch, inactive, no-midi, windir-length)");
            return;
        }
        const std::string_view what = words_[1];
        // count is the whole line's length, including setup and the setting's name: 3 for a
        // setting with one value, 2 for one without. It reports the error itself, so callers just
        // return.
        auto expect_words = [&](std::size_t count, const char* needs) {
            if (words_.size() < count) {
                error("setup " + excerpt(what) + " needs " + needs);
                return false;
            }
            if (words_.size() > count) {
                error("unexpected '" + excerpt(words_[count]) + "' after setup " + excerpt(what));
                return false;
            }
            return true;
        };
        if (what == "fail") {
            // fail takes an optional code, so 3 or 4 words are valid and expect_words, which wants
            // one exact count, does not fit.
            if (words_.size() < 3) {
                error("setup fail needs a step");
                return;
            }
            if (words_.size() > 4) {
                error("unexpected '" + excerpt(words_[4]) + "' after the failure code");
                return;
            }
            const StepName* step = nullptr;
            for (const StepName& entry : STEP_NAMES) {
                if (words_[2] == entry.name) {
                    step = &entry;
                }
            }
            if (step == nullptr) {
                error("unknown set-up step '" + excerpt(words_[2]) +
                      "' (create, cooperative-level, display-mode, surface, attach, clipper or 1..5)");
                return;
            }
            HRESULT code = default_failure(step->step);
            if (words_.size() == 4) {
                std::uint32_t value = 0;
                // The top bit of an HRESULT marks failure. Without it the step would be told to
                // fail with a success code, so 0 and 1 are refused.
                if (!parse_unsigned(words_[3], value) || (value & 0x80000000u) == 0) {
                    error("'" + excerpt(words_[3]) + "' is not a failure HRESULT (a number with the top bit set)");
                    return;
                }
                code = static_cast<HRESULT>(value);
            }
            // The step's numeric value is the index, so a new SetupStep also needs room in
            // setup_failures. Both spellings reach the same slot: "setup fail 1" after "setup fail
            // create" is reported as given twice.
            auto& slot = script_.setup_failures[static_cast<std::size_t>(step->step)];
            if (slot.has_value()) {
                error(std::string("setup fail ") + step_name(step->step) + " is given twice");
                return;
            }
            slot = code;
        } else if (what == "pitch") {
            if (!expect_words(3, "a pitch in bytes")) {
                return;
            }
            std::uint32_t pitch = 0;
            if (!parse_unsigned(words_[2], pitch) || !valid_pitch(pitch)) {
                error("setup pitch must be an even number of bytes from 1280 to 65536, not '" + excerpt(words_[2]) + "'");
                return;
            }
            // A separate flag records that a pitch was given, so the value in the script need not
            // show whether it was set.
            if (pitch_given_) {
                error("setup pitch is given twice");
                return;
            }
            pitch_given_ = true;
            script_.pitch = pitch;
        } else if (what == "inactive") {
            // Giving this setting or no-midi twice is harmless, as the flag is just set again.
            if (expect_words(2, "")) {
                script_.start_inactive = true;
            }
        } else if (what == "no-midi") {
            if (expect_words(2, "")) {
                script_.no_midi = true;
            }
        } else if (what == "windir-length") {
            if (!expect_words(3, "a length")) {
                return;
            }
            std::uint32_t length = 0;
            if (!parse_unsigned(words_[2], length) || length < SHORTEST_WINDOWS_DIRECTORY ||
                length > LONGEST_WINDOWS_DIRECTORY) {
                error("setup windir-length must be from " + std::to_string(SHORTEST_WINDOWS_DIRECTORY) + " to " +
                      std::to_string(LONGEST_WINDOWS_DIRECTORY) + ", not '" + excerpt(words_[2]) + "'");
                return;
            }
            // Zero means not given yet, which works only while the shortest allowed length is
            // above zero.
            if (script_.windir_length != 0) {
                error("setup windir-length is given twice");
                return;
            }
            script_.windir_length = length;
        } else {
            error("unknown setting '" + excerpt(what) + "' (fail, pitch, inactive, no-midi, windir-length)");
        }
    }

    void capture() {
        if (words_.size() != 2) {
            error(words_.size() < 2 ? "capture needs a frame number" : "unexpected '" + excerpt(words_[2]) + "' after capture");
            return;
        }
        std::uint32_t frame = 0;
        if (frame_number(words_[1], frame, "the frame number")) {
            // Repeating a frame is not an error, unlike the settings that may be given once.
            script_.captures.insert(frame);
        }
    }

    void limit() {
        if (words_.size() != 2) {
            error(words_.size() < 2 ? "limit needs a frame count" : "unexpected '" + excerpt(words_[2]) + "' after limit");
            return;
        }
        std::uint32_t frames = 0;
        if (!frame_number(words_[1], frames, "the limit")) {
            return;
        }
        // Only a second limit is caught here. Events past the limit are looked for in
        // parse_script, since later lines may still add some.
        if (script_.limit.has_value()) {
            error("limit is given twice");
            return;
        }
        script_.limit = frames;
    }

    // Held by reference and filled in as lines are read, so the Script must outlive the parser.
    Script& script_;
    unsigned number_ = 0;
    // Views into the text passed to line(), not copies. They are valid while that text lives and
    // are replaced on the next call.
    std::vector<std::string_view> words_;
    std::string errors_;
    bool pitch_given_ = false;
};

}  // namespace

// The failure used when the script names a step without a code. Each value has the top bit set, as
// setup() demands of a code written out.
HRESULT default_failure(SetupStep step) {
    switch (step) {
        case SetupStep::create:
            return static_cast<HRESULT>(0x88760258u);   // no DirectDraw hardware
        case SetupStep::cooperative_level:
            return static_cast<HRESULT>(0x88760245u);   // exclusive mode already set
        case SetupStep::display_mode:
            return static_cast<HRESULT>(0x8876024Eu);   // unsupported mode
        case SetupStep::surface:
            return static_cast<HRESULT>(0x8876017Cu);   // out of video memory
        case SetupStep::attach:
            return static_cast<HRESULT>(0x887600FFu);   // not found
        case SetupStep::clipper:
            return static_cast<HRESULT>(0x8007000Eu);   // out of memory
    }
    // E_FAIL, the general failure, for a value that matches no case.
    return static_cast<HRESULT>(0x80004005u);
}

const char* step_name(SetupStep step) {
    switch (step) {
        case SetupStep::create:
            return "create";
        case SetupStep::cooperative_level:
            return "cooperative-level";
        case SetupStep::display_mode:
            return "display-mode";
        case SetupStep::surface:
            return "surface";
        case SetupStep::attach:
            return "attach";
        case SetupStep::clipper:
            return "clipper";
    }
    return "?";
}

// A limit in the script wins. Otherwise the run ends 50 frames after the last timed event or
// capture: an event at 120 and a capture at 200 give 250, and a script with neither gives 50. Box
// events carry no frame and do not count.
std::uint32_t Script::frame_limit() const {
    if (limit.has_value()) {
        return *limit;
    }
    std::uint32_t last = 0;
    for (const TimedEvent& timed : events) {
        last = std::max(last, timed.frame);
    }
    if (!captures.empty()) {
        // The captures are kept in ascending order, so the last one is the greatest.
        last = std::max(last, *captures.rbegin());
    }
    const std::uint32_t margin = 50;
    // Compares before adding, because last + margin could wrap round to a tiny limit; the largest
    // value is returned instead.
    return last > std::numeric_limits<std::uint32_t>::max() - margin ? std::numeric_limits<std::uint32_t>::max()
                                                                       : last + margin;
}

// Builds the result in a local Script and moves it out only if there were no errors, so a failure
// leaves the caller's script untouched. errors is overwritten either way and is empty on success.
bool parse_script(std::string_view text, Script& script, std::string& errors) {
    Script parsed;
    Parser parser(parsed);
    unsigned number = 1;
    std::size_t start = 0;
    // With <= a last line without a newline is read, and empty text counts as one blank line. For
    // "a\nb" start goes 0, 2, 4 and stops, as 4 is past the size of 3.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        parser.line(number, text.substr(start, end - start));
        start = end + 1;
        ++number;
    }
    errors = parser.errors();
    // Done after the last line because limit may stand anywhere in the script. An event exactly on
    // the limit is accepted. These messages follow the parser's, so the list is not strictly in
    // line order.
    if (parsed.limit.has_value()) {
        for (const TimedEvent& timed : parsed.events) {
            if (timed.frame > *parsed.limit) {
                errors += "script:" + std::to_string(timed.event.line) + ": the event at frame " +
                          std::to_string(timed.frame) + " comes after the limit of " + std::to_string(*parsed.limit) +
                          " frames\n";
            }
        }
    }
    if (!errors.empty()) {
        return false;
    }
    // The stable sort keeps events of the same frame in the order the script gives them; a plain
    // sort could swap a key-down with its key-up.
    std::stable_sort(parsed.events.begin(), parsed.events.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.frame < b.frame; });
    script = std::move(parsed);
    return true;
}

// Writes an event in the script's own form, so the text of a parsed event can be read back as the
// same event. Escape pressed gives "key-down 0x1B". A kind missing from EVENT_NAMES would have an
// empty name.
std::string describe(const Event& event) {
    std::string name;
    for (const EventName& entry : EVENT_NAMES) {
        if (entry.kind == event.kind) {
            name = entry.name;
        }
    }
    char text[96];
    if (is_key_event(event.kind) || event.kind == EventKind::notify) {
        // Hexadecimal matters for keys: code 0x35 printed as a bare 5 would work, but code 5
        // printed that way would be read as the digit key.
        std::snprintf(text, sizeof text, " 0x%02X", event.value);
        name += text;
    } else if (event.kind == EventKind::lock_pitch) {
        name += " " + std::to_string(event.value);
    } else if (event.kind == EventKind::message) {
        // The casts match the long long formats whatever the width of WPARAM and LPARAM. lparam is
        // printed as signed decimal because the parser accepts a minus sign there. The longest
        // text is 51 characters, well inside the buffer.
        std::snprintf(text, sizeof text, " 0x%04X 0x%llX %lld", event.value, static_cast<unsigned long long>(event.wparam),
                      static_cast<long long>(event.lparam));
        name += text;
    }
    return name;
}

}  // namespace harness
