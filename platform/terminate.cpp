// What the utility does when std::terminate is called: it says so on standard error and aborts.
//
// The GNU C++ runtime's default handler (__gnu_cxx::__verbose_terminate_handler) prints the
// type of an escaped exception by name, and so links the runtime's demangler into every
// program: about 50 KiB of the static utility's file, which a run maps whether it crashes or
// not. This definition takes that handler's place at link time (the runtime's default refers
// to it by name, and a program's own definition comes first), so neither it nor the demangler
// is linked. No exception leaves the utility's main; if one ever did, the run would still end
// in abort() as before, with its what() text but without the type's name.
#include <cstdio>
#include <cstdlib>
#include <exception>

#if defined(__GLIBCXX__)

namespace __gnu_cxx {

void __verbose_terminate_handler() {
    static bool terminating = false;
    if (terminating) {
        std::fputs("terminate called recursively\n", stderr);
        std::abort();
    }
    terminating = true;
    if (const std::exception_ptr escaped = std::current_exception()) {
        std::fputs("terminate called after throwing an exception", stderr);
        try {
            std::rethrow_exception(escaped);
        } catch (const std::exception& e) {
            std::fputs("\n  what():  ", stderr);
            std::fputs(e.what(), stderr);
        } catch (...) {
        }
        std::fputs("\n", stderr);
    } else {
        std::fputs("terminate called without an active exception\n", stderr);
    }
    std::abort();
}

}  // namespace __gnu_cxx

#endif
