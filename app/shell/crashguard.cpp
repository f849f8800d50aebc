#include "app/shell/crashguard.h"

#include "app/shell/crashfilter.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <exception>

#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

// The handler's own stack, so that a stack overflow can still be reported.
alignas(16) char g_altStack[64 * 1024];

std::atomic<bool> g_crashing{false};

// The instruction that was running when the signal came.
const void* InstructionOf(void* context)
{
    if (context == nullptr)
        return nullptr;
    const auto* machine = &static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
    return reinterpret_cast<const void*>(machine->gregs[REG_RIP]);
#elif defined(__i386__)
    return reinterpret_cast<const void*>(machine->gregs[REG_EIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<const void*>(machine->pc);
#else
    (void)machine;
    return nullptr;
#endif
}

void OnSignal(int signal, siginfo_t* info, void* context)
{
    CCrashGuard::Crash(signal, info != nullptr ? info->si_addr : nullptr, InstructionOf(context));
}

void OnTerminate()
{
    CCrashGuard::Crash(SIGABRT, nullptr);
}

struct tagSavedHandlers {
    struct sigaction actions[kSignalCount];
    stack_t stack;
    bool stackSet;
    std::terminate_handler terminate;
};

tagSavedHandlers g_saved;

}  // namespace

CCrashGuard::CCrashGuard()
{
    // Whatever the crash page needs is made now, while memory and locks can still be had.
    PrepareCrashFilter();

    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof(g_altStack);
    stack.ss_flags = 0;
    g_saved.stackSet = ::sigaltstack(&stack, &g_saved.stack) == 0;

    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = &OnSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &action, &g_saved.actions[i]);
    g_saved.terminate = std::set_terminate(&OnTerminate);
}

CCrashGuard::~CCrashGuard()
{
    std::set_terminate(g_saved.terminate);
    for (size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &g_saved.actions[i], nullptr);
    if (g_saved.stackSet)
        ::sigaltstack(&g_saved.stack, nullptr);
}

int CCrashGuard::Run(const std::function<int()>& loop)
{
    try {
        return loop();
    } catch (...) {
        Crash(SIGABRT, nullptr);
    }
}

void CCrashGuard::Crash(int signal, const void* address, const void* instruction)
{
    // A crash inside the filter ends the process without a second report.
    if (!g_crashing.exchange(true))
        CrashFilter(tagCrashInfo{signal, address, instruction});
    ::_exit(ExitCodeFor(signal));
}
