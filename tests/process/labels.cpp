#include "tests/process/labels.h"

#include <map>
#include <set>

namespace harness {
namespace {

// Filled by the statics of the test files before main: a function's static, so that it exists
// before the first of them.
std::map<std::string, std::set<std::string>>& Labels() {
    static std::map<std::string, std::set<std::string>> labels;
    return labels;
}

bool Has(const std::string& name, const std::string& label) {
    const auto it = Labels().find(name);
    return it != Labels().end() && it->second.count(label) != 0;
}

// "Prefix/Suite" -> "Suite", "Case/3" -> "Case": what a label names.
std::string Bare(std::string name, bool suite) {
    if (suite) {
        const std::size_t slash = name.find('/');
        if (slash != std::string::npos) name.erase(0, slash + 1);
    } else {
        name = name.substr(0, name.find('/'));
    }
    return name;
}

}  // namespace

bool AddLabel(const char* name, const char* label) {
    Labels()[name].insert(label);
    return true;
}

bool CurrentTestHas(const std::string& label) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr) return false;
    const std::string suite = Bare(info->test_suite_name(), true);
    return Has(suite, label) || Has(suite + "." + Bare(info->name(), false), label);
}

void PrintLabels(std::FILE* out) {
    for (const auto& [name, labels] : Labels()) {
        for (const std::string& label : labels)
            std::fprintf(out, "%s %s\n", name.c_str(), label.c_str());
    }
}

}  // namespace harness
