// The motor-settings list after "-setmot": entries of four words and a closing word, read into
// the MotorSettingsBlock of the request (bytes 24..103).
//   -setmot 0x0001 0x0002 VEL 0x03E8 ,   -> one entry: byte1 0x01, byte2 0x02, name "VEL",
//                                           value 0x03E8; marker 0x5A, count 1
//   -setmot , , 0x0001 0x0002 A 0x0010 , 0x0003 0x0004 B 0x0020 .   -> two entries
//   -setmot .                             -> no entry, marker 0x5A, count 0
#pragma once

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

// Reads the list that follows "-setmot" at word `i` into `msg`: sets the marker, then adds each
// entry after those already there (the motor count is never reset here). Writes nothing outside
// the 104 bytes of `msg`, and never raises the count past three.
MotorListResult ParseMotorList(int argc, const char* const* argv, int i,
                               std::uint8_t (&msg)[gateway::GatewayRequest::kSize]);

// The line printed for a failed list.
const char* MotorListMessage(MotorListResult result);

}  // namespace app
