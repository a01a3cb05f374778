// Replays seed corpora through a fuzz target's entry point, so that every build with tests (the
// sanitizer builds and the Windows build under wine among them) runs the seeds, not only the
// fuzzing build. Arguments are folders (every file in them) or files; each input is fed once,
// in a buffer of exactly its size, as libFuzzer does. A finding aborts, as it does there.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

bool ReadInput(const fs::path& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        if (fs::is_directory(argv[i], ec)) {
            for (fs::directory_iterator it(argv[i], ec), end; !ec && it != end; it.increment(ec)) {
                if (it->is_regular_file(ec)) inputs.push_back(it->path());
            }
        } else if (fs::is_regular_file(argv[i], ec)) {
            inputs.emplace_back(argv[i]);
        } else if (!ec) {
            ec = std::make_error_code(std::errc::no_such_file_or_directory);
        }
        if (ec) {
            std::fprintf(stderr, "%s: %s\n", argv[i], ec.message().c_str());
            return 1;
        }
    }
    // A replay that feeds nothing would pass without testing anything.
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s FOLDER|FILE...: no inputs to replay\n", argv[0]);
        return 1;
    }
    std::sort(inputs.begin(), inputs.end());

    std::vector<std::uint8_t> bytes;
    for (const fs::path& path : inputs) {
        if (!ReadInput(path, bytes)) {
            std::fprintf(stderr, "%s: cannot read\n", path.string().c_str());
            return 1;
        }
        // Named before it runs, so that the input of a finding is the last one shown.
        std::printf("%s: %zu bytes\n", path.filename().string().c_str(), bytes.size());
        std::fflush(stdout);
        const std::uint8_t none = 0;
        LLVMFuzzerTestOneInput(bytes.empty() ? &none : bytes.data(), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
