// Runs a libFuzzer target without libFuzzer, so GCC builds replay corpora and reproducers.
//
//   target FILE|DIR...            runs every file (folders recursively) through the target once
//   target --smoke N FILE|DIR...  also runs N deterministic mutations of those inputs
//
// A crash, a sanitizer report or an uncaught exception fails the run; the target itself decides
// which exceptions are expected answers to bad input.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Run(const std::vector<uint8_t>& input)
{
    // A copy of exactly the input's size lets AddressSanitizer see reads past the end.
    auto* copy = static_cast<uint8_t*>(std::malloc(input.empty() ? 1 : input.size()));
    std::copy(input.begin(), input.end(), copy);
    LLVMFuzzerTestOneInput(copy, input.size());
    std::free(copy);
}

std::vector<uint8_t> Mutate(std::vector<uint8_t> input, std::mt19937& random)
{
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < edits; ++i) {
        const size_t size = input.size();
        switch (random() % 6) {
        case 0: // flip a bit
            if (size > 0) {
                input[random() % size] ^= static_cast<uint8_t>(1u << (random() % 8));
            }
            break;
        case 1: // an interesting byte
        {
            static const uint8_t interesting[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x1B, 0x0A};
            if (size > 0) {
                input[random() % size] = interesting[random() % sizeof(interesting)];
            }
            break;
        }
        case 2: // truncate
            if (size > 0) {
                input.resize(random() % size);
            }
            break;
        case 3: // insert random bytes
        {
            const size_t at = size == 0 ? 0 : random() % (size + 1);
            const size_t n = 1 + random() % 8;
            std::vector<uint8_t> bytes(n);
            for (auto& b : bytes) {
                b = static_cast<uint8_t>(random());
            }
            input.insert(
                    input.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
            break;
        }
        case 4: // large little-endian 32-bit value, the usual length-field attack
            if (size >= 4) {
                const size_t at = random() % (size - 3);
                const uint32_t v = (random() % 2) ? 0xFFFFFFFFu : 0x7FFFFFF0u;
                for (int k = 0; k < 4; ++k) {
                    input[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
                }
            }
            break;
        default: // duplicate a slice
            if (size > 1) {
                const size_t from = random() % size;
                const size_t len = 1 + random() % std::min<size_t>(64, size - from);
                std::vector<uint8_t> slice(
                        input.begin() + static_cast<std::ptrdiff_t>(from),
                        input.begin() + static_cast<std::ptrdiff_t>(from + len));
                input.insert(
                        input.begin() + static_cast<std::ptrdiff_t>(random() % size),
                        slice.begin(),
                        slice.end());
            }
            break;
        }
    }
    return input;
}

} // namespace

int main(int argc, char** argv)
{
    long smoke = 0;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--smoke" && i + 1 < argc) {
            smoke = std::strtol(argv[++i], nullptr, 10);
        } else if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg)) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path());
                }
            }
        } else if (std::filesystem::exists(arg)) {
            files.emplace_back(arg);
        } else {
            std::fprintf(stderr, "no such input: %s\n", arg.c_str());
            return 2;
        }
    }
    std::sort(files.begin(), files.end());

    std::vector<std::vector<uint8_t>> inputs;
    for (const auto& file : files) {
        inputs.push_back(ReadFile(file));
        Run(inputs.back());
    }
    if (inputs.empty()) {
        inputs.emplace_back();
    }
    std::mt19937 random(12345);
    for (long i = 0; i < smoke; ++i) {
        Run(Mutate(inputs[static_cast<size_t>(i) % inputs.size()], random));
    }
    std::printf("%zu inputs replayed, %ld mutations run\n", files.size(), smoke);
    return 0;
}
