// The frame every benchmark binary shares: it runs the registered Google Benchmark cases, keeps
// what each one measured, and turns that into rows of one Markdown table (figure, measured,
// compared with, ratio, goal, met) that bench/run gathers from all binaries.
//
//   frame_codec_bench                       full run, rows on standard output after the cases
//   frame_codec_bench --smoke --table=F     every case once and briefly, rows appended to F
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Setup {
    // A short run that only shows the benchmarks still work; its figures are not judged.
    bool smoke = false;
};

// What one benchmark case measured.
struct Figures {
    double realNs = 0;                       // real time of one iteration
    std::map<std::string, double> counters;  // "bytes_per_second" and the case's own counters
    std::string error;                       // why the case gave no figures, or empty
};

class Results {
  public:
    void Add(const std::string& name, Figures figures);
    // The figures of case `name`; a case that did not run reads as an error.
    const Figures& Get(const std::string& name) const;
    // One counter of case `name`, 0 when absent.
    double Counter(const std::string& name, const std::string& counter) const;

  private:
    std::map<std::string, Figures> byName;
};

enum class Met { Yes, No, NotJudged };

// A row without a measured figure is left out of the table.
struct Row {
    std::string figure, measured, compared, ratio, goal;
    Met met = Met::NotJudged;
};

// The error of a case that was not run at all (left out by --benchmark_filter).
inline constexpr const char* kDidNotRun = "did not run";

// Judges `ok` in a full run; a smoke run or a case that failed is not judged.
Met Judge(const Setup& setup, bool ok);

// Numbers as the table shows them: "12,345", "1.23", "6.10×".
std::string Number(double v, int decimals = 0);
std::string Times(double ratio);

// Parses --smoke and --table=FILE and hands every other argument to Google Benchmark. Then
// `declare` registers the cases, they run with the console report, and `summarize` makes the
// rows, which go to FILE (appended) or to standard output. Returns the process's exit code:
// 0 unless a case failed to run.
int Main(int argc, char** argv, const std::function<void(const Setup&)>& declare,
         const std::function<std::vector<Row>(const Results&, const Setup&)>& summarize);

}  // namespace bench
