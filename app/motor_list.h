// The motor-settings list after "-setmot": entries of four words and a closing word, read into
// the MotorSettingsBlock of the request (bytes 24..103).
//   -setmot 0x0001 0x0002 VEL 0x03E8 ,   -> one entry: byte1 0x01, byte2 0x02, name "VEL",
//                                           value 0x03E8; marker 0x5A, count 1
//   -setmot , , 0x0001 0x0002 A 0x0010 , 0x0003 0x0004 B 0x0020 .   -> two entries
//   -setmot .                             -> no entry, marker 0x5A, count 0
#pragma once

#include <cstddef>
#include <cstdint>

#include "gateway/datagrams.h"

namespace app {

// What reading a list can end in; the numbers are those printed as ErrCode.
enum MotorListResult : int {
    MotorListOk = 0,
    MotorListNoPrefix = 1,  // an entry's first word does not begin with "0x"
    MotorListTooShort = 2,  // fewer than four words left for an entry
    MotorListBadFirst = 3,  // the first word's four hex digits are missing (or spell FFFF)
    MotorListBadValue = 4,  // the same for the second or the fourth word
    MotorListTooMany = 5,   // a fourth entry: the block holds three
};

// Where the words of one entry stand on the command line.
struct MotorEntry {
    std::size_t index;  // the entry's slot in the block, 0 to 2
    int first, second, name, value;
    int closing;  // -1: the words ran out after the value
};

// What a walk over a list does with the words it finds. The walk is the list's one grammar: the
// reader stores the entries, and the long-option pass marks the words as the list's.
class MotorListWords {
  public:
    virtual ~MotorListWords() = default;
    // A word already taken out of the command line: it is none of the list's.
    virtual bool Absent(int k) const {
        (void)k;
        return false;
    }
    // Where an entry would begin: true when the word at `k` is taken out (and `k` moved past what
    // was taken), so that the list goes on after it.
    virtual bool TakeOut(int& k) {
        (void)k;
        return false;
    }
    // Each word the list reads: a ",", the "." that ends it, the words of an entry.
    virtual void Mark(int k) { (void)k; }
    // An entry of the right form and length; a result other than MotorListOk ends the walk.
    virtual MotorListResult Entry(const MotorEntry& e) {
        (void)e;
        return MotorListOk;
    }
};

// How many entries the block holds.
inline constexpr std::uint8_t kMaxMotorEntries = gateway::MotorSettingsBlock::kMaxMotors;

// Walks the list after "-setmot" at word `i`: "," words are passed over, a "." where an entry
// would begin ends the list, and an entry is a word beginning with "0x", three more and a
// closing word (whatever it is). `count` counts the entries begun, from where it stands, and
// never past three. On a result other than MotorListOk, `failedAt` (when given) receives the
// index of the first word of the entry that failed.
MotorListResult WalkMotorList(int argc, const char* const* argv, int i, std::uint8_t& count,
                              MotorListWords& words, int* failedAt = nullptr);

// Where a list failed, for the line that says how to write the entry.
struct MotorListFault {
    int entry = 0;   // the entry, counted over the run's lists from 1 (4: the one too many)
    int first = -1;  // the index of the entry's first word
};

// Reads the list that follows "-setmot" at word `i` into `msg`: sets the marker, then adds each
// entry after those already there (the motor count is never reset here). Writes nothing outside
// the 104 bytes of `msg`, and never raises the count past three. On a failure, `fault` (when
// given) says where.
MotorListResult ParseMotorList(int argc, const char* const* argv, int i,
                               std::uint8_t (&msg)[gateway::GatewayRequest::kSize],
                               MotorListFault* fault = nullptr);

// The line printed for a failed list.
const char* MotorListMessage(MotorListResult result);

}  // namespace app
