/*
 * Runs the registered benchmark cases and turns their figures into Markdown table rows. Main
 * splits the command line, lets `declare` register cases, then runs them through a reporter that
 * prints each run and files its figures in a Results map. `summarize` reads that map once the run
 * is over and returns the rows to print. The reporter also remembers whether a case failed, which
 * decides the exit code.
 */
#include "bench/table.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace bench {
namespace {

// Passes every run to the console and keeps its figures; repetitions and aggregates are not
// used here, so each case reports once.
class KeepingReporter : public benchmark::ConsoleReporter {
  public:
    explicit KeepingReporter(Results& into) : results(into) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            Figures f;
            if (run.error_occurred) {
                // An error without a message still gets a non-empty text, since an empty `error`
                // means the case has figures.
                f.error = run.error_message.empty() ? "failed" : run.error_message;
                failed = true;
            } else {
                f.realNs = run.GetAdjustedRealTime();
                for (const auto& [name, counter] : run.counters) f.counters[name] = counter.value;
            }
            // By the name it was registered with, without what Iterations() and the like add.
            results.Add(run.run_name.function_name, std::move(f));
        }
        ConsoleReporter::ReportRuns(runs);
    }

    bool Failed() const { return failed; }

  private:
    Results& results;
    bool failed = false;
};

const char* MetText(Met met) {
    switch (met) {
        case Met::Yes:
            return "yes";
        case Met::No:
            return "**no**";
        case Met::NotJudged:
            break;
    }
    return "—";
}

}  // namespace

// A second run under the same name replaces the first.
void Results::Add(const std::string& name, Figures figures) { byName[name] = std::move(figures); }

const Figures& Results::Get(const std::string& name) const {
    // Static, so the reference returned for an absent name stays valid after the call.
    static const Figures missing{0, {}, kDidNotRun};
    auto it = byName.find(name);
    return it == byName.end() ? missing : it->second;
}

double Results::Counter(const std::string& name, const std::string& counter) const {
    const Figures& f = Get(name);
    auto it = f.counters.find(counter);
    return it == f.counters.end() ? 0 : it->second;
}

Met Judge(const Setup& setup, bool ok) {
    if (setup.smoke) return Met::NotJudged;
    return ok ? Met::Yes : Met::No;
}

std::string Number(double v, int decimals) {
    if (!std::isfinite(v)) return "—";
    char raw[64];
    // Formats the magnitude only: a minus sign would count as a digit in the grouping below and
    // turn -123 into "-,123". The sign goes back on at the end.
    std::snprintf(raw, sizeof raw, "%.*f", decimals, std::fabs(v));
    // Thousands apart by commas in the whole part.
    std::string whole = raw;
    std::string rest;
    if (auto dot = whole.find('.'); dot != std::string::npos) {
        rest = whole.substr(dot);
        whole.resize(dot);
    }
    std::string out;
    for (std::size_t k = 0; k < whole.size(); ++k) {
        // A comma goes in where the digits left are a multiple of three: 12345 has three left at k
        // = 2, giving "12,345". `k > 0` prevents a leading comma.
        if (k > 0 && (whole.size() - k) % 3 == 0) out += ',';
        out += whole[k];
    }
    return (v < 0 ? "-" : "") + out + rest;
}

// Two decimals below 10, one from there on: 6.1 gives "6.10×", 12.34 gives "12.3×".
std::string Times(double ratio) { return Number(ratio, ratio < 10 ? 2 : 1) + "×"; }

int Main(int argc, char** argv, const std::function<void(const Setup&)>& declare,
         const std::function<std::vector<Row>(const Results&, const Setup&)>& summarize) {
    Setup setup;
    std::string tableFile;
    std::vector<char*> args{argv[0]};
    // A writable array, because the argument list holds `char*` and a string literal does not
    // convert to that.
    static char smokeTime[] = "--benchmark_min_time=0.001";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            setup.smoke = true;
            args.push_back(smokeTime);
        } else if (std::strncmp(argv[i], "--table=", 8) == 0) {
            tableFile = argv[i] + 8;
        } else {
            args.push_back(argv[i]);
        }
    }
    int n = static_cast<int>(args.size());
    // Added after `n` is taken, so the list ends in a null pointer as argv does without counting
    // it as an argument.
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    // Initialize has removed the flags it knows and lowered `n`; anything left beyond the program
    // name is an error, reported before any case runs.
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 2;

    declare(setup);
    Results results;
    KeepingReporter reporter(results);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::FILE* out = stdout;
    if (!tableFile.empty()) {
        // Append mode keeps the rows already in the file.
        out = std::fopen(tableFile.c_str(), "a");
        if (out == nullptr) {
            std::fprintf(stderr, "cannot append to %s: %s\n", tableFile.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    for (const Row& r : summarize(results, setup)) {
        // A case left out by --benchmark_filter gives no row.
        if (r.measured.empty()) continue;
        std::fprintf(out, "| %s | %s | %s | %s | %s | %s |\n", r.figure.c_str(), r.measured.c_str(),
                     r.compared.c_str(), r.ratio.c_str(), r.goal.c_str(), MetText(r.met));
    }
    if (out != stdout) std::fclose(out);
    // Cases that were filtered out never reach the reporter, so they do not make the run fail.
    return reporter.Failed() ? 1 : 0;
}

}  // namespace bench
