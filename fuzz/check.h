// What the fuzz targets share: a check that stops the run with a finding, and a buffer with a
// guard zone behind it that shows any write past the bytes a unit may touch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace fuzzing {

// A mismatch is a finding: abort, so libFuzzer keeps the input that caused it.
inline void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// `kSize` bytes a unit may write, then `kGuard` bytes it must leave alone. Both start as `fill`.
template <std::size_t kSize, std::size_t kGuard = 32>
class Guarded {
  public:
    explicit Guarded(std::uint8_t fill) : fill(fill) { std::memset(bytes, fill, sizeof bytes); }

    std::uint8_t* Data() { return bytes; }
    // The bytes as the array reference a unit's signature asks for.
    std::uint8_t (&Array())[kSize] { return *reinterpret_cast<std::uint8_t(*)[kSize]>(bytes); }
    char (&Chars())[kSize] { return *reinterpret_cast<char(*)[kSize]>(bytes); }

    bool GuardIntact() const {
        for (std::size_t i = kSize; i < kSize + kGuard; ++i) {
            if (bytes[i] != fill) return false;
        }
        return true;
    }

  private:
    std::uint8_t fill;
    std::uint8_t bytes[kSize + kGuard];
};

// A command line made of fuzz input: each word in a buffer of exactly its length (so a read past
// its NUL is out of bounds), cut at its first NUL as a command line would hand it over.
class CommandLine {
  public:
    void Add(std::string_view w) {
        w = w.substr(0, w.find('\0'));
        owned.push_back(std::make_unique<char[]>(w.size() + 1));
        w.copy(owned.back().get(), w.size());
    }
    // Adds the input's lines as words, while fewer than `most` words are held.
    void AddLines(std::string_view rest, std::size_t most = ~std::size_t{0}) {
        while (!rest.empty() && owned.size() < most) {
            const std::size_t nl = rest.find('\n');
            Add(rest.substr(0, nl));
            rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        }
    }
    std::size_t Size() const { return owned.size(); }
    char* Word(std::size_t i) const { return owned[i].get(); }

  private:
    std::vector<std::unique_ptr<char[]>> owned;
};

}  // namespace fuzzing
