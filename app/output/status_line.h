// The status line on standard error while a run waits, shown only when a person watches standard
// error at a terminal. Every other line written meanwhile goes through Note, which erases the
// status line, writes the other line and draws the status line again, so that nothing is glued
// to it; and it is cut to the terminal's width, so that it never wraps into a stale line.
#pragma once

#include <cstdio>
#include <string>

namespace app {

class StatusLine {
  public:
    StatusLine();
    // Draws `text` (one line, no line end) in place of the one shown.
    void Show(const std::string& text);
    // Erases the line for good.
    void Clear();
    // Writes `text` to `to` with the status line out of its way.
    void Note(std::FILE* to, const char* text);
    // From now on no line is shown (--quiet).
    void Silence() { terminal = false; }

  private:
    void Draw();
    void Erase();

    bool terminal;
    std::string text;  // the line shown, as cut to fit; empty: none
    int drawn = 0;     // the columns of the widest line drawn since it was last erased
    std::string erase;
};

// The run's one status line.
StatusLine& Status();

// Writes a note, one whole line, to standard error with the status line out of its way; a
// quiet run writes none.
void Notice(const std::string& line);
// Makes the run quiet (--quiet): no status line and no notes, only the run's own lines and its
// errors.
void BeQuiet();

// `text` cut to at most `columns` characters (0: no limit), never inside a UTF-8 sequence.
//   ("Waiting for a gateway", 7) -> "Waiting"    ("aé b", 2) -> "aé"
std::string FitToColumns(const std::string& text, int columns);

}  // namespace app
