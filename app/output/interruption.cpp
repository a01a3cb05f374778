#include "app/output/interruption.h"

#include <string>

#include "app/output/report.h"
#include "platform/platform.h"

namespace app {
namespace {

int reportHandle = -1;

}  // namespace

void SetReportHandle(int saved) { reportHandle = saved; }

bool ReportIsKept() { return reportHandle >= 0; }

void KeepInterruptionReady(const RunReport& report) {
    const std::string error = std::string("Interrupted by ") + platform::kSignalNameMark;
    const std::string json = reportHandle >= 0 ? ReportJson(report, error.c_str()) : "";
    platform::SetInterruptReport(reportHandle, json);
}

}  // namespace app
