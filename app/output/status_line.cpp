#include "app/output/status_line.h"

#include <cstring>

#include "platform/platform.h"

namespace app {
namespace {

bool quiet = false;  // --quiet

bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

int Columns(const std::string& text) {
    int n = 0;
    for (char c : text) n += StartsCharacter(c);
    return n;
}

}  // namespace

std::string FitToColumns(const std::string& text, int columns) {
    if (columns <= 0) return text;
    int n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (StartsCharacter(text[i]) && ++n > columns) return text.substr(0, i);
    }
    return text;
}

StatusLine::StatusLine() : terminal(platform::StderrIsTerminal()) {}

StatusLine& Status() {
    static StatusLine line;
    return line;
}

void Notice(const std::string& line) {
    if (!quiet) Status().Note(stderr, line.c_str());
}

void BeQuiet() {
    quiet = true;
    Status().Silence();
}

void StatusLine::Show(const std::string& line) {
    if (!terminal) return;
    // One column short of the width: a line that fills the last one wraps on some terminals.
    const int columns = platform::StderrColumns();
    text = FitToColumns(line, columns > 1 ? columns - 1 : 0);
    Draw();
}

void StatusLine::Draw() {
    if (text.empty()) return;
    const int len = Columns(text);
    if (len > drawn) {
        drawn = len;
        // Ctrl+C leaves no half line behind either: what erases the line is in place before
        // the line is.
        erase.assign(1, '\r');
        erase.append(static_cast<std::size_t>(drawn), ' ');
        erase.push_back('\r');
        platform::SetInterruptText(erase.c_str());
    }
    // Blanks over the rest of a longer line written before.
    std::fprintf(stderr, "\r%s%*s", text.c_str(), drawn - len, "");
    std::fflush(stderr);
}

void StatusLine::Erase() {
    if (drawn == 0) return;
    std::fputs(erase.c_str(), stderr);
    std::fflush(stderr);
    platform::SetInterruptText(nullptr);
    drawn = 0;
}

void StatusLine::Clear() {
    Erase();
    text.clear();
}

void StatusLine::Note(std::FILE* to, const char* line) {
    std::fflush(stdout);
    Erase();
    std::fputs(line, to);
    std::fflush(to);
    const std::size_t n = std::strlen(line);
    // A text without its line end is followed by the next output on the same line: the
    // status line goes below it.
    if (!text.empty() && n > 0 && line[n - 1] != '\n') std::fputs("\n", stderr);
    Draw();
}

}  // namespace app
