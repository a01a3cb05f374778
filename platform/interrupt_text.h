// What an interruption writes before the process ends, kept for both backends' handlers: the
// interrupt text of SetInterruptText, and the report of SetInterruptReport. A handler
// may run on any thread, at any moment, so everything here is kept ready: it reads, it never
// allocates or locks. Only the backends include this header.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace platform::interrupt {

inline char text[256];
// Set after the bytes it announces, so a handler on any thread reads only a whole text.
inline std::atomic<int> length{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads it");

inline void Store(const char* s) {
    length.store(0);
    if (s == nullptr) return;
    const std::size_t n = std::min(std::strlen(s), sizeof text);
    std::memcpy(text, s, n);
    length.store(static_cast<int>(n));
}

// One version of the report. Of the two, a handler reads the one `ready` names;
// the main thread fills the other and only then names it, and fills none once `state` has left
// kArmed. So the slot a handler reads is never the one being filled.
struct Slot {
    std::string before, after;  // the report, around the stop signal's name
    int saved = -1;             // where the report goes; -1: no report
};
inline Slot slots[2];
inline std::atomic<int> ready{-1};  // -1: nothing kept yet

enum State : int {
    kArmed,  // an interruption writes what `ready` names
    kHeld,   // the run writes its own end; an interruption waits for it (`held`)
    kTaken,  // an interruption is writing, and will end the process
    kDone,   // the run's end is written; an interruption writes nothing more
};
inline std::atomic<int> state{kArmed};
inline std::atomic<int> held{0};  // the signal (Windows: the event + 1) that came while kHeld

inline void Keep(int saved, const std::string& report) {
    if (state.load() != kArmed) return;
    Slot& s = slots[ready.load() == 0 ? 1 : 0];
    s.saved = saved;
    const std::size_t mark = report.find(kSignalNameMark);
    if (saved < 0 || mark == std::string::npos) {
        s.saved = -1;
        s.before.clear();
        s.after.clear();
    } else {
        s.before.assign(report, 0, mark);
        s.after.assign(report, mark + std::strlen(kSignalNameMark), std::string::npos);
    }
    ready.store(&s == &slots[0] ? 0 : 1);
}

enum class Outcome {
    kWritten,   // all of it written, or nothing to write
    kFailed,    // the report could not be written
    kDeferred,  // the run is writing its own end: the caller lets it finish
    kBusy,      // another interruption is writing: it ends the process
};

// What a handler does with the report: `write(where, data, size)` writes to the saved standard
// output `where` and says whether all went out.
template <class Write>
Outcome Leave(int signal, const char* name, Write write) {
    int expected = kArmed;
    if (!state.compare_exchange_strong(expected, kTaken)) {
        if (expected == kDone) return Outcome::kWritten;
        if (expected == kTaken) return Outcome::kBusy;
        int none = 0;
        held.compare_exchange_strong(none, signal);
        // Released meanwhile, perhaps before `held` was set: the run's end is written, so
        // the signal ends the process now.
        return state.load() == kDone ? Outcome::kWritten : Outcome::kDeferred;
    }
    const int r = ready.load();
    if (r < 0) return Outcome::kWritten;
    const Slot& s = slots[r];
    if (s.saved < 0) return Outcome::kWritten;
    const bool ok = write(s.saved, s.before.data(), s.before.size()) &&
                    write(s.saved, name, std::strlen(name)) &&
                    write(s.saved, s.after.data(), s.after.size());
    return ok ? Outcome::kWritten : Outcome::kFailed;
}

// HoldInterruptions: false when an interruption already writes (and will end the process).
inline bool Hold() {
    int expected = kArmed;
    return state.compare_exchange_strong(expected, kHeld) || expected == kHeld || expected == kDone;
}

// ReleaseInterruptions: the signal held meanwhile, or 0.
inline int Release() {
    int expected = kHeld;
    state.compare_exchange_strong(expected, kDone);
    return held.load();
}

}  // namespace platform::interrupt
