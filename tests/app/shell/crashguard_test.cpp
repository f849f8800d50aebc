// The crash guard: a crash in the guarded loop ends the process with a non-zero status at once, without the
// exit-time destructors (an atexit handler that would exit with 99 never runs).
#include "app/shell/crashguard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include <sys/mman.h>
#include <unistd.h>

namespace {

void ExitWith99()
{
    ::_exit(99);
}

class CrashGuardDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(CrashGuardDeathTest, FatalSignal)
{
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        EXPECT_EXIT(
            {
                std::atexit(&ExitWith99);
                CCrashGuard guard;
                guard.Run([signal] {
                    std::raise(signal);
                    return 0;
                });
                std::exit(0);
            },
            ::testing::ExitedWithCode(128 + signal), "fatal error")
            << signal;
    }
}

TEST_F(CrashGuardDeathTest, RealFaultingRead)
{
    EXPECT_EXIT(
        {
            std::atexit(&ExitWith99);
            CCrashGuard guard;
            guard.Run([] {
                // A page that may not be read: a real fault, not a raised signal.
                void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                return *static_cast<volatile int*>(page);
            });
            std::exit(0);
        },
        ::testing::ExitedWithCode(128 + SIGSEGV), "fatal error");
}

TEST_F(CrashGuardDeathTest, ExceptionOutOfTheLoop)
{
    EXPECT_EXIT(
        {
            std::atexit(&ExitWith99);
            CCrashGuard guard;
            guard.Run([]() -> int { throw std::runtime_error("broken"); });
            std::exit(0);
        },
        ::testing::ExitedWithCode(128 + SIGABRT), "fatal error");
}

TEST_F(CrashGuardDeathTest, Terminate)
{
    EXPECT_EXIT(
        {
            std::atexit(&ExitWith99);
            CCrashGuard guard;
            guard.Run([] {
                std::terminate();
                return 0;
            });
        },
        ::testing::ExitedWithCode(128 + SIGABRT), "fatal error");
}

TEST(CrashGuard, NormalLoopReturnsItsResultAndPutsTheHandlersBack)
{
    struct sigaction before;
    ::sigaction(SIGSEGV, nullptr, &before);
    {
        CCrashGuard guard;
        EXPECT_EQ(guard.Run([] { return 7; }), 7);
    }
    struct sigaction after;
    ::sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(before.sa_handler, after.sa_handler);
}

}  // namespace
