// Hints for the words users most often get wrong, and the warning about words passed over: one
// line each, for standard error, beside the run's own error line or before its run, never in
// place of either. A hint names the word that was wrong and how it is written; it never repeats
// a word that may be the access value.
#pragma once

#include <cstdint>
#include <string>

#include "app/long_options.h"
#include "app/motor_list.h"
#include "app/run_state.h"

namespace app {

// One line on standard error for each word that begins with "-" or "/", is no option word and
// was passed over, saying what the run does instead.
void WarnPassedOver(const Extracted& words, RunMode mode);

// Writes a hint line to standard error (nothing for an empty one), as a note of the run.
void Hint(const std::string& line);

// For a refused -setmac word that reads as six hexadecimal numbers between ':', '-' or '.'
// (00:11:22:33:44:55, 00-11-22-33-44-55, aa.bb.cc.dd.ee.ff), or as three groups of four hex
// digits between dots (001A.2B3C.4D5E): the line that names its decimal form. Empty for any
// other word.
//   "00:11:22:33:44:55" -> "... 00:11:22:33:44:55 is written 0.17.34.51.68.85\n"
//   "001A.2B3C.4D5E"    -> "... 001A.2B3C.4D5E is written 0.26.43.60.77.94\n"
//   "1.2.3"             -> ""
std::string MacNotationHint(const char* word);

// The address words of the options, each with its option, its place and its form.
enum class AddressWord : std::uint8_t { SetIpAddress, SetIpMask, SetIpRouter, SetMac, Gateway };

// For an address word that ReadAddressWord refuses: what is wrong with it and how it is written.
// Empty for a word of the right form (such as a -sendpswd address that names no one host).
//   SetIpAddress "192.168.2.256" -> "vendrel: -setip takes the address as four numbers of 0 to
//                                    255: 192.168.2.256 has 256\n"
//   SetIpMask "24"               -> "vendrel: -setip takes the mask as four numbers between
//                                    dots: 24 is written 255.255.255.0\n"
//   Gateway "127.0.0.1:50023"    -> "... 127.0.0.1:50023 is written 127.0.0.1\n"
//   SetMac "2.0.0.0.25"          -> "... such as 2.0.0.0.0.25: 2.0.0.0.25 has five\n"
std::string AddressWordHint(AddressWord which, const char* word);

// For the option word at `i` refused because the line does not hold exactly it and its value
// words: what the option takes. Another option word on the line makes two runs; words after the
// address of -sendpswd are taken for the access value, which is then pointed to its own ways
// and never shown.
//   -setcan                          -> "vendrel: -setcan takes one word after it, ...: -setcan
//                                        1000; this line gives it none\n"
//   -setcan 500 -reset               -> "vendrel: -setcan and -reset are two runs: ..., such as
//                                        vendrel -setcan 500, then vendrel -reset\n"
//   -setip 192.168.2.25/24 192.168.2.1 -> "... is written -setip 192.168.2.25 255.255.255.0
//                                        192.168.2.1\n"
std::string WordCountHint(int argc, const char* const* argv, int i);

// For a refused -setmot list: the entry, the word that failed it and how it is written.
//   0x0001 0x0002 VEL 1000 -> "vendrel: -setmot entry 1: VALUE is 0x and four hex digits:
//                              1000 is written 0x03E8 (0x1000 is 4096)\n"
std::string MotorListHint(int argc, const char* const* argv, MotorListResult result,
                          const MotorListFault& fault);

// For an accepted MAC address whose first number is odd (a multicast address, which no device
// takes as its own): the warning line. Empty for a unicast address.
//   {1, 2, 3, 4, 5, 6} -> "vendrel: warning: 1.2.3.4.5.6 is a multicast MAC address ..."
//   {2, 0, 0, 0, 0, 25} -> ""
std::string MulticastMacWarning(const std::uint8_t* mac);

// For accepted -setip numbers that a device may not work with, sent as typed all the same: a
// mask whose ones do not all come first, and a router outside the address's network (a router
// 0.0.0.0 is none). Empty when neither holds.
//   192.168.2.25 255.255.0.255 192.168.2.1 -> "vendrel: warning: the mask 255.255.0.255 ..."
//   192.168.2.25 255.255.255.0 192.168.3.1 -> "vendrel: warning: the router 192.168.3.1 ..."
std::string SetIpWarnings(const std::uint8_t* ip, const std::uint8_t* mask,
                          const std::uint8_t* router);

// For a -setcan rate word that is not taken: the line that names the rates that are.
std::string CanRateHint(const char* word);

}  // namespace app
