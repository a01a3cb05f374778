/*
 * Decides from the kernel's list of links and from /proc whether a test may send anything. SetUp
 * checks the links and the namespace first, then, for a Windows utility or a set launcher, looks
 * for the wineserver; either refusal ends in a fatal failure that carries the reason. The
 * wineserver search walks the numeric entries of /proc, picks the processes that hold the prefix's
 * server directory open and compares their network namespace with this one. No result is kept, so
 * the checks run again for each test.
 */
#include "tests/process/namespace_check.h"

#include <net/if.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tests/process/files.h"
#include "tests/process/programs.h"

namespace harness {
namespace {

// The entries of a directory that may vanish while it is read, as /proc's do.
std::vector<std::filesystem::path> Entries(const std::string& dir) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    // The error_code forms report a directory that vanishes mid-walk instead of throwing: the loop
    // ends and what was gathered so far is returned, so an unreadable directory looks like an
    // empty one.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path());
    return out;
}

// Whether process `pid` has a file or directory of this name open.
bool HoldsOpen(const std::string& pid, const std::string& name) {
    for (const auto& fd : Entries("/proc/" + pid + "/fd"))
        if (std::filesystem::path(ReadLink(fd.string())).filename() == name) return true;
    return false;
}

}  // namespace

bool InPrivateNamespace(std::string* why) {
    std::string reason;
    if (struct if_nameindex* links = if_nameindex()) {
        // The array ends with an entry whose index is 0, not with a count.
        for (struct if_nameindex* l = links; l->if_index != 0; ++l) {
            if (std::strcmp(l->if_name, "lo") != 0) reason += std::string(" ") + l->if_name;
        }
        if_freenameindex(links);
        if (!reason.empty()) reason = "links other than lo exist:" + reason;
    } else {
        reason = std::string("cannot list the links: ") + std::strerror(errno);
    }
    if (reason.empty()) {
        const std::string mine = ReadLink("/proc/self/ns/net");
        const std::string init = ReadLink("/proc/1/ns/net");
        // An empty text on either side decides nothing: the verdict then rests on the links alone.
        if (!mine.empty() && !init.empty() && mine == init)
            reason = "this is the network namespace of PID 1";
    }
    if (why) *why = reason;
    return reason.empty();
}

bool WineServerIsInThisNamespace(std::string* why) {
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix == nullptr || *prefix == '\0') {
        *why = "WINEPREFIX is not set: give the wine programs a prefix of their own";
        return false;
    }
    struct stat st {};
    if (stat(prefix, &st) != 0) {
        *why = std::string("WINEPREFIX ") + prefix + ": " + std::strerror(errno);
        return false;
    }
    // A wineserver keeps a directory named after its prefix's device and inode open for as long
    // as it runs (its working directory changes while it works).
    char dirName[64];
    // Device 0x801 and inode 42 give "server-801-2a". Two 64-bit numbers in hex need at most 41
    // bytes with the terminator, so the name always fits.
    std::snprintf(dirName, sizeof dirName, "server-%llx-%llx",
                  static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    const std::string mine = ReadLink("/proc/self/ns/net");
    if (mine.empty()) {
        *why = "cannot read /proc/self/ns/net";
        return false;
    }
    int found = 0;
    for (const auto& entry : Entries("/proc")) {
        const std::string pid = entry.filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string dir = "/proc/" + pid;
        // Compares the beginning only, since comm ends in a newline and the name may go on, as in
        // "wineserver64".
        if (ReadFile(dir + "/comm").rfind("wineserver", 0) != 0) continue;
        if (!HoldsOpen(pid, dirName)) continue;
        const std::string theirs = ReadLink(dir + "/ns/net");
        // One server elsewhere refuses at once, even after a match. `mine` is not empty here, so a
        // namespace that cannot be read counts as elsewhere too.
        if (theirs != mine) {
            *why = "the wineserver of WINEPREFIX=" + std::string(prefix) + " (pid " + pid +
                   ") runs in the network namespace " + (theirs.empty() ? "?" : theirs) +
                   ", not in this one (" + mine + ")";
            return false;
        }
        ++found;
    }
    if (found == 0) {
        *why = "no wineserver serves WINEPREFIX=" + std::string(prefix) +
               ": start one in this namespace first (wineserver -p)";
        return false;
    }
    return true;
}

void NamespaceTest::SetUp() {
    std::string why;
    // GTEST_FAIL returns from SetUp, and GoogleTest does not run the body of a test whose SetUp
    // failed fatally, so nothing is sent.
    if (!InPrivateNamespace(&why)) {
        GTEST_FAIL() << "not in a private network namespace (" << why
                     << "); run this test through tests/netns-run, as ctest does";
    }
    if ((UtilityIsWindowsProgram() || !Launcher().empty()) && !WineServerIsInThisNamespace(&why)) {
        GTEST_FAIL() << why;
    }
}

}  // namespace harness
