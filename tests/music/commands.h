// The music commands a run sent, as (frame, command, succeeded), read from the headless
// platform in this process or from a child's record; and the sequences the player sends.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "harness/harness.h"

namespace music_test {

struct Command {
    std::uint32_t frame;
    std::string text;   // the private Windows directory written as %WINDIR%
    bool ok;
    bool operator==(const Command&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Command& c) {
    return out << "\n  frame " << c.frame << " \"" << c.text << "\" " << (c.ok ? "ok" : "fails");
}

using Commands = std::vector<Command>;

inline Commands operator+(Commands a, const Commands& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Commands sent in this process from the index `from` of harness::mci_calls() on.
inline Commands sent_since(std::size_t from) {
    Commands out;
    const auto& calls = harness::mci_calls();
    for (std::size_t i = from; i < calls.size(); ++i)
        out.push_back(Command{calls[i].frame, harness::normalise(calls[i].command), calls[i].result == 0});
    return out;
}

// Commands of a child's record ("frame F mci "TEXT"[ callback=...] -> RESULT").
inline Commands sent_in(const harness::ChildRecord& record) {
    Commands out;
    for (const std::string& line : record.lines_of("mci")) {
        const std::uint32_t frame = static_cast<std::uint32_t>(std::stoul(line.substr(6)));
        const std::size_t open_quote = line.find(" mci \"") + 5;
        const std::size_t arrow = line.rfind(" -> ");
        std::size_t close_quote = line.rfind('"', arrow);
        out.push_back(Command{frame, harness::unquote(line.substr(open_quote, close_quote - open_quote + 1)),
                              line.substr(arrow + 4) == "0"});
    }
    return out;
}

inline std::string song_path(std::uint32_t song) {
    return "%WINDIR%\\TEMP\\VRAX" + std::to_string(song) + ".mid";
}

// open_song after the alias was closed: stop and close fail, the rest as `opens`.
inline Commands opening(std::uint32_t frame, std::uint32_t song, bool opens = true) {
    return {{frame, "stop bvsong", false},
            {frame, "close bvsong", false},
            {frame, "open " + song_path(song) + " alias bvsong", opens},
            {frame, "seek bvsong to start", opens},
            {frame, "play bvsong notify", opens}};
}

inline Commands closing(std::uint32_t frame, bool open) {
    return {{frame, "stop bvsong", open}, {frame, "close bvsong", open}};
}

inline Commands pausing(std::uint32_t frame, bool open) { return {{frame, "pause bvsong", open}}; }
inline Commands resuming(std::uint32_t frame, bool open) { return {{frame, "play bvsong notify", open}}; }

}  // namespace music_test
