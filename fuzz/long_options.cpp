// The long options taken out of arbitrary command lines: the words, one per line, each in a
// buffer of exactly its length, so a read past its NUL is out of bounds.
//
// Checks: the words left are the command line's own, in order, word 0 first, with a null after
// them; every word taken out is a long option, a help word, or the value right after a long
// option, and that value never begins with "--"; no word is taken without the long options; a
// run with none taken out has no error unless a word begins with "-" or "/".
#include "app/cli/long_options.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"

namespace {

using fuzzing::Check;

// The long options, written out here on their own: name, and whether a value follows.
struct Long {
    std::string_view name;
    bool value;
};
constexpr Long kLong[] = {{"--timeout", true},
                          {"--interface", true},
                          {"--target", true},
                          {"--list", false},
                          {"--json", false},
                          {"--dry-run", false},
                          {"--each", false},
                          {"--count", true},
                          {"--plan", true},
                          {"--quiet", false},
                          {"--access-value-stdin", false}};

const Long* AsLong(std::string_view w) {
    const std::string_view name = w.substr(0, w.find('='));
    for (const Long& l : kLong)
        if (l.name == name) return &l;
    return nullptr;
}

// "help" or "version" in any case, with no dash, slash or "=".
bool IsBareHelp(std::string_view w) {
    std::string lower(w);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == "help" || lower == "version";
}

// "h", "help", "?" or "version" after dashes or a slash, in any case, cut at "="; "-?" is none.
// So are "help" and "version" without dashes, where the scan would pass them over.
bool IsHelp(std::string_view w) {
    if (IsBareHelp(w)) return true;
    if (w == "-?" || w.empty() || (w[0] != '-' && w[0] != '/')) return false;
    std::string_view bare = w[0] == '/'
                                ? w.substr(1)
                                : w.substr(w.find_first_not_of('-') == std::string_view::npos
                                               ? w.size()
                                               : w.find_first_not_of('-'));
    bare = bare.substr(0, bare.find('='));
    std::string lower(bare);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == "h" || lower == "help" || lower == "?" || lower == "version";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    fuzzing::CommandLine line;
    line.Add("vendrel");
    line.AddLines(rest, 64);
    std::vector<char*> argv;
    for (std::size_t k = 0; k < line.Size(); ++k) argv.push_back(line.Word(k));
    const int argc = static_cast<int>(argv.size());

    const std::vector<app::WordRole> roles = app::ClassifyWords(argc, argv.data(), true);
    Check(roles.size() == argv.size() && roles[0] == app::WordRole::Program, "one role a word");
    const std::vector<app::WordRole> plain = app::ClassifyWords(argc, argv.data(), false);
    for (app::WordRole r : plain) Check(r != app::WordRole::Long, "a long word without takeLong");

    app::Extracted x = app::ExtractLongOptions(argc, argv.data());
    Check(x.Argc() >= 1 && x.Argv()[0] == argv[0], "word 0 stays first");
    Check(x.Argv()[x.Argc()] == nullptr, "a null after the words");
    std::size_t k = 0;
    bool anyLong = false;
    for (int i = 0; i < argc; ++i) {
        const std::string_view w(argv[static_cast<std::size_t>(i)]);
        const bool kept = k < static_cast<std::size_t>(x.Argc()) && x.Argv()[k] == argv[i];
        if (kept) {
            ++k;
            Check(roles[static_cast<std::size_t>(i)] != app::WordRole::Long, "a Long word kept");
            continue;
        }
        anyLong = true;
        Check(roles[static_cast<std::size_t>(i)] == app::WordRole::Long, "a word taken out");
        const Long* l = AsLong(w);
        if (l == nullptr && !IsHelp(w)) {
            // Only as the value right after a long option that takes one.
            const Long* before = i > 1 ? AsLong(argv[static_cast<std::size_t>(i - 1)]) : nullptr;
            Check(before != nullptr && before->value &&
                      std::strchr(argv[static_cast<std::size_t>(i - 1)], '=') == nullptr,
                  "a word taken out that is no long option nor its value");
            Check(w.substr(0, 2) != "--", "a --word taken as a value");
        }
    }
    Check(k == static_cast<std::size_t>(x.Argc()), "the words left are the line's, in order");
    bool dashed = false;
    for (int i = 1; i < argc; ++i)
        dashed = dashed || argv[static_cast<std::size_t>(i)][0] == '-' ||
                 argv[static_cast<std::size_t>(i)][0] == '/';
    if (!anyLong && !dashed) Check(x.error.empty(), "an error without a long option");
    return 0;
}
