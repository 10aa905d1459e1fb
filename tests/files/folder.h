// The program's current folder as the headless platform holds it in memory, and the file
// calls read back from the platform's record.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "harness/harness.h"
#include "reader/content.h"

namespace files_test {

// The current folder of the platform's files.  It holds no state of its own: the harness's
// reset empties the folder, and a view made before it sees what is there after.
class WorkingFolder {
public:
    // Every entry of the folder: name -> bytes (a folder reads as "<folder>").
    std::map<std::string, std::string> entries() const {
        std::map<std::string, std::string> out = harness::files_in("");
        for (const std::string& name : harness::folders_in("")) out[name] = "<folder>";
        return out;
    }

    std::string read(const std::string& name) const { return harness::file_bytes(name).value_or("(missing)"); }

    void write(const std::string& name, const std::string& bytes, bool read_only = false) const {
        harness::put_file(name, bytes, read_only);
    }

    void make_folder(const std::string& name) const { harness::make_folder(name); }

    bool read_only(const std::string& name) const { return harness::file_read_only(name); }
};

// The record's "call" lines from index `from` of the record on, without their
// "frame F call " prefix.
inline std::vector<std::string> file_calls(std::size_t from = 0) {
    std::vector<std::string> out;
    const std::vector<std::string>& lines = harness::record_lines();
    for (std::size_t i = from; i < lines.size(); ++i) {
        for (const std::string& line : harness::lines_of_kind({lines[i]}, "call")) {
            out.push_back(line.substr(line.find(" call ") + 6));
        }
    }
    return out;
}

// The names the CreateFileA calls of the record asked for (from index `from` on), in order.
inline std::vector<std::string> created_names(std::size_t from = 0) {
    std::vector<std::string> out;
    for (const std::string& call : file_calls(from)) {
        if (call.rfind("CreateFileA \"", 0) != 0) continue;
        const std::size_t end = call.find("\" access=");
        out.push_back(harness::unquote(call.substr(12, end - 12 + 1)));
    }
    return out;
}
inline std::string block_bytes(const ContentBlock& block) {
    return std::string(reinterpret_cast<const char*>(block.bytes), block_length(block));
}

}  // namespace files_test
