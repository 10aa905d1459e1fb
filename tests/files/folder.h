// A fresh working folder for a test: made empty, made the current directory, and removed
// again with the previous current directory restored.  Also reads the file calls back from
// the headless platform's record.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "reader/content.h"

namespace files_test {

class WorkingFolder {
public:
    WorkingFolder() {
        char pattern[] = "/tmp/bvfiles.XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            ADD_FAILURE() << "cannot make a working folder";
            return;
        }
        path_ = pattern;
        char here[PATH_MAX];
        if (getcwd(here, sizeof here) != nullptr) previous_ = here;
        if (chdir(path_.c_str()) != 0) ADD_FAILURE() << "cannot enter " << path_;
    }
    ~WorkingFolder() {
        if (!previous_.empty() && chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << previous_;
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    const std::string& path() const { return path_; }

    // Every entry of the folder: name -> bytes (a folder reads as "<folder>").
    std::map<std::string, std::string> entries() const {
        std::map<std::string, std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            const std::string name = entry.path().filename().string();
            out[name] = entry.is_directory() ? std::string("<folder>") : read(name);
        }
        return out;
    }

    std::string read(const std::string& name) const {
        std::ifstream file(path_ + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    void write(const std::string& name, const std::string& bytes, bool read_only = false) const {
        const std::string full = path_ + "/" + name;
        {
            std::ofstream file(full, std::ios::binary | std::ios::trunc);
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        if (read_only) chmod(full.c_str(), 0444);
    }

    mode_t mode(const std::string& name) const {
        struct stat info {};
        if (stat((path_ + "/" + name).c_str(), &info) != 0) return 0;
        return info.st_mode & 07777;
    }

private:
    std::string path_;
    std::string previous_;
};

// The record's "call" lines without their "frame F call " prefix.
inline std::vector<std::string> file_calls() {
    std::vector<std::string> out;
    for (const std::string& line : headless::record_lines_of("call")) {
        const std::size_t at = line.find(" call ");
        out.push_back(line.substr(at + 6));
    }
    return out;
}

// The names the CreateFileA calls of the record asked for, in order.
inline std::vector<std::string> created_names() {
    std::vector<std::string> out;
    for (const std::string& call : file_calls()) {
        if (call.rfind("CreateFileA \"", 0) != 0) continue;
        const std::size_t end = call.find("\" access=");
        out.push_back(headless::unquote(call.substr(12, end - 12 + 1)));
    }
    return out;
}

inline std::string block_bytes(const ContentBlock& block) {
    return std::string(reinterpret_cast<const char*>(block.bytes), block_length(block));
}

}  // namespace files_test
