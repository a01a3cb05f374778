// The rest of the usage that "--help", "-h" and "/?" print after the help text of "-?".
#pragma once

namespace app {

void PrintUsageRest();

}  // namespace app
