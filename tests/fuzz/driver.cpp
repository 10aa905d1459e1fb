// Runs the fuzz target without libFuzzer: a fixed number of pseudo-random inputs built from
// a seed, shaped like texts (line ends, tabs, long lines, high bytes, control bytes), plus
// the files named on the command line.  Exit 0 when every input ran.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    const char* env = std::getenv("FUZZ_RUNS");
    const long runs = env ? std::strtol(env, nullptr, 10) : 20000;
    std::mt19937 engine(20261222);
    const auto random = [&engine] { return static_cast<std::uint32_t>(engine()); };
    const std::uint8_t pieces[] = {'\r', '\n', '\t', 0x02, 0xA0, 0xB3, ' ', 'a', 'Z', 0xFF, 0x80, 0x1F};
    std::vector<std::uint8_t> input;
    for (long run = 0; run < runs; ++run) {
        input.clear();
        input.push_back(static_cast<std::uint8_t>(random()));
        input.push_back(static_cast<std::uint8_t>(random()));
        const std::size_t length = random() % 3000;
        for (std::size_t i = 0; i < length; ++i) {
            const std::uint32_t r = random();
            if (r % 97 == 0) {
                for (std::uint32_t k = r % 120; k > 0; --k) input.push_back('x');   // a long line
            } else if (r % 5 == 0) {
                input.push_back('\r');
                if (r % 3) input.push_back('\n');
            } else {
                input.push_back(r % 2 ? pieces[r % sizeof pieces] : static_cast<std::uint8_t>(1 + r % 255));
            }
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%ld generated inputs and %d files ran\n", runs, argc - 1);
    return 0;
}
