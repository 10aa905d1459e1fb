// Reading MCI command strings (see mci_commands.h).
#include "platform/winapi/mci_commands.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace winapi {
namespace {

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Words separated by blanks; a word in double quotes may hold blanks.
MCIERROR split(const char* text, std::vector<std::string>& words) {
    const char* p = text;
    for (;;) {
        while (blank(*p)) ++p;
        if (*p == '\0') return 0;
        std::string word;
        if (*p == '"') {
            const char* end = std::strchr(p + 1, '"');
            if (end == nullptr) return MCIERR_NO_CLOSING_QUOTE_CODE;
            word.assign(p + 1, end);
            p = end + 1;
        } else {
            while (*p != '\0' && !blank(*p)) word += *p++;
        }
        words.push_back(word);
    }
}

bool verb_of(const std::string& word, Verb& verb) {
    static constexpr struct {
        const char* name;
        Verb verb;
    } VERBS[] = {{"open", Verb::open}, {"play", Verb::play},  {"pause", Verb::pause},
                 {"stop", Verb::stop}, {"seek", Verb::seek}, {"close", Verb::close}};
    for (const auto& known : VERBS) {
        if (word == known.name) {
            verb = known.verb;
            return true;
        }
    }
    return false;
}

}  // namespace

bool same_name(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

bool has_midi_extension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    const std::string extension = lower(path.substr(dot + 1));
    return extension == "mid" || extension == "midi" || extension == "rmi";
}

MCIERROR check_midi_file(const std::string& posix_path) {
    struct stat info {};
    if (stat(posix_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return MCIERR_FILE_NOT_FOUND_CODE;
    std::FILE* file = std::fopen(posix_path.c_str(), "rb");
    if (file == nullptr) return MCIERR_FILE_NOT_FOUND_CODE;
    char magic[4] = {};
    const bool read = std::fread(magic, 1, 4, file) == 4;
    std::fclose(file);
    return read && std::memcmp(magic, "MThd", 4) == 0 ? 0 : MCIERR_INVALID_FILE_CODE;
}

MCIERROR parse(const char* text, Command& command) {
    command = Command{};
    if (text == nullptr) return MCIERR_MISSING_COMMAND_STRING_CODE;
    std::vector<std::string> words;
    if (const MCIERROR error = split(text, words); error != 0) return error;
    if (words.empty()) return MCIERR_MISSING_COMMAND_STRING_CODE;
    if (!verb_of(lower(words[0]), command.verb)) return MCIERR_UNRECOGNIZED_COMMAND_CODE;
    if (words.size() < 2) return MCIERR_MISSING_DEVICE_NAME_CODE;
    command.name = words[1];
    const bool open = command.verb == Verb::open;
    const bool seek = command.verb == Verb::seek;
    if (open) command.element = words[1];
    if (command.verb == Verb::close) command.all = lower(words[1]) == "all";
    std::string alias;
    std::string type;
    std::string to;
    for (std::size_t i = 2; i < words.size(); ++i) {
        const std::string word = lower(words[i]);
        if (word == "notify") {
            command.notify = true;
            continue;
        }
        // A play that waits would hold the program until the song's end.
        if (word == "wait" && command.verb != Verb::play) {
            command.wait = true;
            continue;
        }
        std::string* value = open && word == "alias"  ? &alias
                             : open && word == "type" ? &type
                             : seek && word == "to"   ? &to
                                                      : nullptr;
        if (value == nullptr) return MCIERR_UNRECOGNIZED_KEYWORD_CODE;
        if (i + 1 >= words.size()) return MCIERR_MISSING_PARAMETER_CODE;
        *value = words[++i];
    }
    if (command.notify && command.wait) return MCIERR_UNRECOGNIZED_KEYWORD_CODE;
    if (seek) {
        const std::string target = lower(to);
        if (target.empty()) return MCIERR_MISSING_PARAMETER_CODE;
        if (target != "start" && target != "end") return MCIERR_UNRECOGNIZED_KEYWORD_CODE;
        command.to_start = target == "start";
    }
    if (open) {
        if (!type.empty() && lower(type) != "sequencer") return MCIERR_INVALID_DEVICE_NAME_CODE;
        command.typed = !type.empty();
        if (!alias.empty()) command.name = alias;
    }
    return 0;
}

}  // namespace winapi
