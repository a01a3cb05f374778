// The rest of the usage that "--help", "-h" and "/?" print after the help text of "-?".
#pragma once

#include <string>

namespace app {

std::string UsageRestText();

}  // namespace app
