// Hints for the words users most often get wrong: one line each, for standard error, beside the
// run's own error line or before its run, never in place of either.
#pragma once

#include <cstdint>
#include <string>

namespace app {

// For a refused -setmac word that reads as six hexadecimal numbers between ':', '-' or '.'
// (00:11:22:33:44:55, 00-11-22-33-44-55, aa.bb.cc.dd.ee.ff): the line that names its decimal
// form. Empty for any other word.
//   "00:11:22:33:44:55" -> "... 00:11:22:33:44:55 is written 0.17.34.51.68.85\n"
//   "1.2.3"             -> ""
std::string MacNotationHint(const char* word);

// For an accepted MAC address whose first number is odd (a multicast address, which no device
// takes as its own): the warning line. Empty for a unicast address.
//   {1, 2, 3, 4, 5, 6} -> "vendrel: warning: 1.2.3.4.5.6 is a multicast MAC address ..."
//   {2, 0, 0, 0, 0, 25} -> ""
std::string MulticastMacWarning(const std::uint8_t* mac);

// For a -setcan rate word that is not taken: the line that names the rates that are.
std::string CanRateHint(const char* word);

}  // namespace app
