// Runs a script on the headless platform and writes the frames it captures as PNG files.
//
//   brenvald-snapshot SCRIPT OUTDIR
//
// Every "capture F" line of the script gives OUTDIR/frameF.png (RGB, each 5-6-5 channel
// widened by repeating its top bits).
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "harness/harness.h"
#include "shell/app.h"

namespace {

bool write_png(const std::string& path, const std::vector<std::uint16_t>& pixels) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(harness::SCREEN_WIDTH * 3);
    bool ok = png != nullptr && info != nullptr;
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, harness::SCREEN_WIDTH, harness::SCREEN_HEIGHT, 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (std::uint32_t y = 0; y < harness::SCREEN_HEIGHT; ++y) {
            for (std::uint32_t x = 0; x < harness::SCREEN_WIDTH; ++x) {
                const std::uint16_t p = pixels[y * harness::SCREEN_WIDTH + x];
                const unsigned r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
                row[3 * x] = static_cast<png_byte>(r << 3 | r >> 2);
                row[3 * x + 1] = static_cast<png_byte>(g << 2 | g >> 4);
                row[3 * x + 2] = static_cast<png_byte>(b << 3 | b >> 2);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: brenvald-snapshot SCRIPT OUTDIR\n");
        return 2;
    }
    std::string text;
    std::string errors;
    if (!harness::load_script_file("brenvald-snapshot", argv[1], text, errors)) return 1;
    const std::set<std::uint32_t> captures = harness::script().captures;
    if (captures.empty()) {
        std::fprintf(stderr, "brenvald-snapshot: %s has no \"capture F\" line, so there is nothing to write\n",
                     harness::excerpt(argv[1], 200).c_str());
        return 1;
    }
    std::error_code made;
    std::filesystem::create_directories(argv[2], made);
    if (made) {
        std::fprintf(stderr, "brenvald-snapshot: cannot make the folder %s: %s\n", argv[2], made.message().c_str());
        return 1;
    }
    const harness::ChildRecord record = harness::run_in_child(text, [] { program_entry(); });
    int status = 0;
    for (std::uint32_t frame : captures) {
        const auto found = record.frames.find(frame);
        if (found == record.frames.end()) {
            std::fprintf(stderr, "brenvald-snapshot: frame %u was never presented\n", frame);
            status = 1;
            continue;
        }
        const std::string path = std::string(argv[2]) + "/frame" + std::to_string(frame) + ".png";
        if (!write_png(path, found->second)) {
            std::fprintf(stderr, "brenvald-snapshot: cannot write %s\n", path.c_str());
            status = 1;
            continue;
        }
        std::printf("%s\n", path.c_str());
    }
    return status;
}
