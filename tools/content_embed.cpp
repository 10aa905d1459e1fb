// Turns the content files into compiled-in data.
//
//   content_embed OUT.cpp OUT.h [--lines NAME=N]... ITEM...
//
// Each ITEM is KIND:NAME:PATH with KIND one of
//   text    a stored text; emitted as  const char NAME[]  with a NUL after its bytes.  Every
//           CR must be followed by LF and every LF follow a CR; --lines NAME=N also requires
//           the text NAME to have exactly N lines.
//   block   a song or an archive; emitted as  BlockRecord<N> NAME  (bytes, then the u32 trailer)
//   image   a BV16 record file; emitted as  ImageRecord<W, H> NAME
//
// The header declares every item with its exact type, so that a picture of another size than
// the content table expects is a compile error where the table uses it.
// Bad input is answered with the item, the file and what is wrong, and exit code 1.

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Item {
    std::string kind;
    std::string name;
    std::string path;
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "content_embed: %s\n", message.c_str());
    std::exit(1);
}

std::vector<std::uint8_t> read_file(const Item& item) {
    std::ifstream in(item.path, std::ios::binary);
    if (!in) fail(item.name + ": cannot read " + item.path + ": " + std::strerror(errno));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool valid_name(const std::string& name) {
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

std::uint32_t read_u32(const std::vector<std::uint8_t>& data, std::size_t at) {
    return static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
           static_cast<std::uint32_t>(data[at + 2]) << 16 | static_cast<std::uint32_t>(data[at + 3]) << 24;
}

// Bytes as a string literal, one source line per text line, every byte that is not plain
// printable ASCII (and the characters C++ treats specially) as a three-digit octal escape.
void emit_text(std::ostream& cpp, const Item& item, const std::vector<std::uint8_t>& data, long expected_lines) {
    long lines = 1;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::string where = item.name + ": " + item.path + ": line " + std::to_string(lines) + ", byte offset " +
                                  std::to_string(i) + ": ";
        if (data[i] == 0) fail(where + "a NUL byte inside the text");
        if (data[i] == '\r' && (i + 1 == data.size() || data[i + 1] != '\n')) fail(where + "a CR not followed by LF");
        if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r')) fail(where + "an LF without CR");
        if (data[i] == '\r') ++lines;
    }
    if (expected_lines >= 0 && lines != expected_lines)
        fail(item.name + ": " + item.path + ": " + std::to_string(lines) + " lines, the issue needs " +
             std::to_string(expected_lines));
    cpp << "extern const char " << item.name << "[" << data.size() + 1 << "] =\n    \"";
    char escape[8];
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::uint8_t b = data[i];
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\' && b != '?') {
            cpp << static_cast<char>(b);
        } else {
            std::snprintf(escape, sizeof escape, "\\%03o", b);
            cpp << escape;
        }
        if (b == '\n' && i + 1 < data.size()) cpp << "\"\n    \"";
    }
    cpp << "\";\n\n";
}

void emit_bytes(std::ostream& cpp, const std::vector<std::uint8_t>& data) {
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i % 24 == 0) cpp << "\n        ";
        cpp << static_cast<unsigned>(data[i]) << ',';
    }
}

void emit_block(std::ostream& cpp, std::ostream& h, const Item& item, const std::vector<std::uint8_t>& data) {
    if (data.empty()) fail(item.name + ": " + item.path + ": the block is empty");
    if (data.size() > 0xFFFFFFFFu) fail(item.name + ": " + item.path + ": larger than a u32 length can say");
    const auto n = static_cast<std::uint32_t>(data.size());
    h << "extern const BlockRecord<" << n << "> " << item.name << ";\n";
    cpp << "extern const BlockRecord<" << n << "> " << item.name << " = {\n    {";
    emit_bytes(cpp, data);
    cpp << "\n    },\n    {" << (n & 0xFF) << ", " << ((n >> 8) & 0xFF) << ", " << ((n >> 16) & 0xFF) << ", "
        << (n >> 24) << "},\n};\n\n";
}

void emit_image(std::ostream& cpp, std::ostream& h, const Item& item, const std::vector<std::uint8_t>& data) {
    if (data.size() < 12 || std::memcmp(data.data(), "BV16", 4) != 0)
        fail(item.name + ": " + item.path + ": not a BV16 record (the magic \"BV16\" is missing)");
    const std::uint32_t width = read_u32(data, 4);
    const std::uint32_t height = read_u32(data, 8);
    const std::uint64_t expected = 12 + 2ull * width * height;
    if (width == 0 || height == 0 || data.size() != expected)
        fail(item.name + ": " + item.path + ": a " + std::to_string(width) + " x " + std::to_string(height) +
             " record must be " + std::to_string(expected) + " bytes, the file has " + std::to_string(data.size()));
    h << "extern const ImageRecord<" << width << ", " << height << "> " << item.name << ";\n";
    cpp << "extern const ImageRecord<" << width << ", " << height << "> " << item.name << " = {\n    {'B', 'V', '1', '6'},\n    "
        << width << ",\n    " << height << ",\n    {";
    for (std::uint64_t i = 0; i < std::uint64_t{width} * height; ++i) {
        if (i % 16 == 0) cpp << "\n        ";
        const unsigned pixel = unsigned{data[12 + 2 * i]} | unsigned{data[13 + 2 * i]} << 8;
        char text[12];
        std::snprintf(text, sizeof text, "0x%04X,", pixel);
        cpp << text;
    }
    cpp << "\n    },\n};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: content_embed OUT.cpp OUT.h [--lines NAME=N]... KIND:NAME:PATH...\n");
        return 2;
    }
    std::vector<Item> items;
    std::map<std::string, long> expected_lines;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--lines") {
            const std::string rule = i + 1 < argc ? argv[++i] : "";
            const auto equals = rule.find('=');
            char* end = nullptr;
            const long n = equals == std::string::npos ? -1 : std::strtol(rule.c_str() + equals + 1, &end, 10);
            if (n < 1 || end == nullptr || *end != '\0') fail("--lines \"" + rule + "\": expected NAME=N with N at least 1");
            expected_lines[rule.substr(0, equals)] = n;
            continue;
        }
        const auto first = arg.find(':');
        const auto second = first == std::string::npos ? std::string::npos : arg.find(':', first + 1);
        if (second == std::string::npos) fail("item " + std::to_string(i - 2) + " \"" + arg + "\": expected KIND:NAME:PATH");
        Item item{arg.substr(0, first), arg.substr(first + 1, second - first - 1), arg.substr(second + 1)};
        if (item.kind != "text" && item.kind != "block" && item.kind != "image")
            fail("item \"" + arg + "\": unknown kind \"" + item.kind + "\" (text, block or image)");
        if (!valid_name(item.name)) fail("item \"" + arg + "\": \"" + item.name + "\" is not a C++ name");
        items.push_back(item);
    }

    std::ostringstream cpp, h;
    h << "// Generated by content_embed from the files in content/; do not edit.\n#pragma once\n\n"
         "#include \"reader/content.h\"\n\n";
    std::string header_name = argv[2];
    header_name = "content/" + header_name.substr(header_name.find_last_of('/') + 1);
    cpp << "// Generated by content_embed from the files in content/; do not edit.\n#include \"" << header_name << "\"\n\n";
    for (const Item& item : items) {
        const auto data = read_file(item);
        if (item.kind == "text") {
            h << "extern const char " << item.name << "[" << data.size() + 1 << "];\n";
            const auto rule = expected_lines.find(item.name);
            emit_text(cpp, item, data, rule == expected_lines.end() ? -1 : rule->second);
        } else if (item.kind == "block") {
            emit_block(cpp, h, item, data);
        } else {
            emit_image(cpp, h, item, data);
        }
    }
    for (int i = 1; i <= 2; ++i) {
        std::ofstream out(argv[i], std::ios::binary);
        out << (i == 1 ? cpp.str() : h.str());
        if (!out) fail(std::string("cannot write ") + argv[i]);
    }
    return 0;
}
