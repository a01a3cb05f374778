/*
 * Finds the programs under test, from the environment or else from paths built in, and fits the
 * tests' expectations to the kind of utility found. A path ending in ".exe" selects Winsock's
 * error codes and the trimming of recorded URLs. The environment is read at each call, so a
 * changed variable counts from the next one. FakeOpener writes a script that appends to a file in
 * its temporary directory, and Urls reads that file back.
 */
#include "tests/process/programs.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace harness {
namespace {

std::string FromEnvOr(const char* name, const char* built) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as not set.
    return v && *v ? v : built;
}

}  // namespace

std::string UtilityPath() { return FromEnvOr("VENDREL_BIN", VENDREL_BIN); }

std::string SimPath() { return FromEnvOr("VENDREL_SIM_BIN", VENDREL_SIM_BIN); }

std::string Launcher() {
    const char* v = std::getenv("VENDREL_LAUNCHER");
    return v ? v : "";
}

bool IsWindowsProgram(const std::string& path) {
    const std::string tail = ".exe";
    if (path.size() < tail.size()) return false;
    for (std::size_t k = 0; k < tail.size(); ++k) {
        const char c = path[path.size() - tail.size() + k];
        // tolower is undefined for negative values, which a plain char may hold, hence the cast.
        if (std::tolower(static_cast<unsigned char>(c)) != tail[k]) return false;
    }
    return true;
}

bool UtilityIsWindowsProgram() { return IsWindowsProgram(UtilityPath()); }

std::string Show(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += "[" + w + "]";
    return s;
}

Result RunVendrel(std::vector<std::string> words, const RunOptions& opts) {
    words.insert(words.begin(), UtilityPath());
    return Run(words, opts);
}

SocketErrors UtilitySocketErrors() {
    // WSAEADDRINUSE and WSAECONNREFUSED.
    if (UtilityIsWindowsProgram()) return {10048, 10061};
    return {EADDRINUSE, ECONNREFUSED};
}

FakeOpener::FakeOpener(int exitCode) {
    std::string script = dir.File("xdg-open");
    {
        // The inner block closes the stream, so the script is complete, and no longer open for
        // writing, before it can be run.
        std::ofstream out(script);
        out << "#!/bin/sh\n"
            << "# Records the URL it was asked to open instead of opening it.\n"
            << "printf '%s\\n' \"$1\" >> '" << dir.File("urls") << "'\n"
            << "exit " << exitCode << "\n";
    }
    chmod(script.c_str(), 0755);
}

std::string FakeOpener::PathEnv() const {
    const char* old = std::getenv("PATH");
    // The directory goes first, so that a search of PATH meets this xdg-open before an installed
    // one.
    return "PATH=" + dir.Path() + ":" + (old ? old : "/usr/bin:/bin");
}

std::vector<std::string> FakeOpener::Urls() const {
    std::vector<std::string> urls;
    std::istringstream lines(ReadFile(dir.File("urls")));
    for (std::string line; std::getline(lines, line);) {
        // Wine's browser launcher hands a URL on in its canonical form: "/" for an empty path.
        const std::size_t host = line.find("://");
        if (UtilityIsWindowsProgram() && host != std::string::npos &&
            line.find('/', host + 3) == line.size() - 1) {
            line.pop_back();
        }
        urls.push_back(line);
    }
    return urls;
}

}  // namespace harness
