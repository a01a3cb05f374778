#include "sim/options.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "sim/words.h"

namespace sim {
namespace {

// Whether two paths name one file: the same file where both exist (a hard or symbolic link
// too), else the same path once made absolute and free of ".", ".." and links.
bool SameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const bool same = fs::equivalent(a, b, ec);
    // An error here means the files could not be compared on disk, as when neither exists yet; the
    // paths then decide.
    if (!ec) return same;
    // Made absolute first, because weakly_canonical may leave a relative path relative when its
    // file does not exist. From /tmp, "a.log" and "./a.log" both become /tmp/a.log.
    const fs::path pa = fs::weakly_canonical(fs::absolute(a, ec), ec);
    // When a path cannot be resolved, only the same spelling counts as the same file.
    if (ec) return a == b;
    const fs::path pb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    if (ec) return a == b;
    return pa == pb;
}

// The files the rows of kind File name, each against those before it.
bool FilesAreDistinct(const Options& o) {
    std::vector<const SimWord*> files;
    for (const SimWord& w : SimWords())
        if (w.kind == WordKind::File) files.push_back(&w);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& a = o.*files[i]->path;
        for (std::size_t j = i + 1; j < files.size(); ++j) {
            const std::string& b = o.*files[j]->path;
            if (a.empty() || b.empty() || !SameFile(a, b)) continue;
            std::fprintf(stderr, "vendrel-sim: %s %s: the same file as %s %s\n", files[j]->name,
                         b.c_str(), files[i]->name, a.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options& out) {
    for (int i = 1; i < argc; ++i) {
        const char* opt = argv[i];
        const SimWord* row = FindSimWord(opt);
        if (row != nullptr && row->kind == WordKind::Help) {
            out.help = true;
            return true;
        }
        if (row != nullptr && row->kind == WordKind::Version) {
            out.version = true;
            return true;
        }
        if (row != nullptr && row->value == nullptr) {
            row->take(*row, nullptr, out);
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "vendrel-sim: %s: unknown option or missing value\n", opt);
            return false;
        }
        const char* val = argv[++i];
        if (row == nullptr) {
            std::fprintf(stderr, "vendrel-sim: %s: unknown option\n", opt);
            return false;
        }
        if (!row->take(*row, val, out)) return false;
    }
    if (out.addresses.empty()) out.addresses.push_back(platform::kLoopbackAddress);
    return FilesAreDistinct(out);
}

}  // namespace sim
