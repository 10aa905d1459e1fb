// png2bv16: convert a PNG picture into the reader's BV16 picture record.
//
//   png2bv16 IN.png OUT.bv16 [--size WxH]
//
// The record is the four bytes "BV16", the width and the height as
// little-endian u32, then width * height pixels, row by row from the top, each
// a little-endian u16 in RGB 5-6-5 (red in bits 15-11, green 10-5, blue 4-0).
// Any PNG is accepted: palette, grey, 16-bit and alpha pictures are first
// turned into 8-bit RGB (alpha is dropped), then each channel keeps its top
// bits.  With --size the picture must be exactly W x H.
//
// Exit status: 0 done, 1 bad input or output, 2 bad command line.

#include <png.h>

#include <cerrno>
#include <charconv>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Far above any screen picture, and small enough to allocate.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 26;

// What libpng's callbacks need: the bytes being read and room for the error.
struct Source {
    const unsigned char* data;
    std::size_t size;
    std::size_t pos;
    char error[256];
};

[[noreturn]] void on_error(png_structp png, png_const_charp msg) {
    auto* src = static_cast<Source*>(png_get_error_ptr(png));
    std::snprintf(src->error, sizeof src->error, "%s", msg);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {
    // Warnings (unknown chunks, odd gamma) do not change the pixels we keep.
}

void on_read(png_structp png, png_bytep out, png_size_t length) {
    auto* src = static_cast<Source*>(png_get_io_ptr(png));
    if (length > src->size - src->pos) {
        png_error(png, "the file ends early (truncated PNG)");
    }
    std::memcpy(out, src->data + src->pos, length);
    src->pos += length;
}

// Owns libpng's read structures; frees them however decoding ends.
class Reader {
public:
    explicit Reader(Source& src) {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, on_error, on_warning);
        if (png_ != nullptr) {
            info_ = png_create_info_struct(png_);
        }
        if (png_ != nullptr && info_ != nullptr) {
            png_set_read_fn(png_, &src, on_read);
        }
    }
    ~Reader() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool ok() const { return png_ != nullptr && info_ != nullptr; }

    // Reads the header and sets the transforms to 8-bit RGB.  No object with
    // a destructor lives in this frame after setjmp, so libpng's longjmp
    // skips nothing that needs cleaning up.
    bool read_header(std::uint32_t& width, std::uint32_t& height) {
        if (setjmp(png_jmpbuf(png_))) {
            return false;
        }
        png_read_info(png_, info_);
        png_set_expand(png_);          // palette -> RGB, low-bit grey -> 8 bits, tRNS -> alpha
        png_set_strip_16(png_);
        png_set_gray_to_rgb(png_);
        png_set_strip_alpha(png_);
        png_set_interlace_handling(png_);
        png_read_update_info(png_, info_);
        width = png_get_image_width(png_, info_);
        height = png_get_image_height(png_, info_);
        if (png_get_bit_depth(png_, info_) != 8 || png_get_channels(png_, info_) != 3 ||
            png_get_rowbytes(png_, info_) != std::size_t{width} * 3) {
            png_error(png_, "unexpected pixel layout after conversion to 8-bit RGB");
        }
        return true;
    }

    // Reads all rows into the caller's buffers (sized before this call).
    bool read_pixels(png_bytepp rows) {
        if (setjmp(png_jmpbuf(png_))) {
            return false;
        }
        png_read_image(png_, rows);
        png_read_end(png_, nullptr);
        return true;
    }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

void put_u32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_size(std::string_view s) {
    const auto x = s.find('x');
    if (x == std::string_view::npos || x == 0 || x + 1 == s.size()) {
        return std::nullopt;
    }
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    const char* end = s.data() + s.size();
    auto r1 = std::from_chars(s.data(), s.data() + x, w);
    auto r2 = std::from_chars(s.data() + x + 1, end, h);
    if (r1.ec != std::errc{} || r1.ptr != s.data() + x || r2.ec != std::errc{} || r2.ptr != end ||
        w == 0 || h == 0) {
        return std::nullopt;
    }
    return std::pair{w, h};
}

// Whole file into bytes; an empty string on success, else what went wrong.
std::string read_file(const std::string& path, std::vector<unsigned char>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return std::string("cannot open: ") + std::strerror(errno);
    }
    unsigned char buf[65536];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        bytes.insert(bytes.end(), buf, buf + n);
    }
    const int err = std::ferror(f) != 0 ? errno : 0;
    std::fclose(f);
    if (err != 0) {
        return std::string("cannot read: ") + std::strerror(err);
    }
    return {};
}

int usage() {
    std::fputs("usage: png2bv16 IN.png OUT.bv16 [--size WxH]\n", stderr);
    return 2;
}

int fail(const std::string& what) {
    std::fprintf(stderr, "png2bv16: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> files;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> want;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--size") {
            if (i + 1 >= argc) {
                std::fputs("png2bv16: --size needs WxH, e.g. --size 640x480\n", stderr);
                return usage();
            }
            want = parse_size(argv[++i]);
            if (!want) {
                std::fprintf(stderr, "png2bv16: --size %s is not WxH (two positive numbers)\n",
                             argv[i]);
                return usage();
            }
        } else if (arg.starts_with("-") && arg.size() > 1) {
            std::fprintf(stderr, "png2bv16: unknown option %s\n", argv[i]);
            return usage();
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) {
        return usage();
    }
    const std::string in_path(files[0]);
    const std::string out_path(files[1]);

    std::vector<unsigned char> bytes;
    if (const std::string err = read_file(in_path, bytes); !err.empty()) {
        return fail(in_path + ": " + err);
    }
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        return fail(in_path + ": not a PNG file (no PNG signature at the start)");
    }

    Source src{bytes.data(), bytes.size(), 0, {}};
    Reader reader(src);
    if (!reader.ok()) {
        return fail("out of memory setting up libpng");
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!reader.read_header(width, height)) {
        return fail(in_path + ": damaged PNG: " + src.error);
    }
    if (std::uint64_t{width} * height > kMaxPixels) {
        return fail(in_path + ": picture is " + std::to_string(width) + "x" +
                    std::to_string(height) + ", too large for a picture record");
    }
    if (want && (want->first != width || want->second != height)) {
        return fail(in_path + ": picture is " + std::to_string(width) + "x" +
                    std::to_string(height) + ", expected " + std::to_string(want->first) + "x" +
                    std::to_string(want->second));
    }

    std::vector<unsigned char> rgb(std::size_t{width} * height * 3);
    std::vector<png_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y) {
        rows[y] = rgb.data() + std::size_t{y} * width * 3;
    }
    if (!reader.read_pixels(rows.data())) {
        return fail(in_path + ": damaged PNG: " + src.error);
    }

    std::vector<unsigned char> out;
    out.reserve(12 + std::size_t{width} * height * 2);
    out.insert(out.end(), {'B', 'V', '1', '6'});
    put_u32(out, width);
    put_u32(out, height);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        const auto px = static_cast<std::uint16_t>(((rgb[i] >> 3) << 11) |
                                                   ((rgb[i + 1] >> 2) << 5) | (rgb[i + 2] >> 3));
        out.push_back(static_cast<unsigned char>(px & 0xFF));
        out.push_back(static_cast<unsigned char>(px >> 8));
    }

    std::ofstream os(out_path, std::ios::binary | std::ios::trunc);
    if (!os) {
        return fail(out_path + ": cannot create: " + std::strerror(errno));
    }
    os.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    os.close();
    if (!os) {
        std::remove(out_path.c_str());
        return fail(out_path + ": write failed");
    }
    return 0;
}
