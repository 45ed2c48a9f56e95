#pragma once

// Runs something in a child process that the kernel kills as it enters a
// chosen system call, as a writer killed at that point (SIGKILL from a
// debugger, a crash) would be: what the call was to do is not done. Linux
// on x86-64 and AArch64 only; elsewhere the child is not started.

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvan::test {

// Whether killedAtCall can run here.
inline bool canKillAtCall()
{
#if defined(__x86_64__) || defined(__aarch64__)
    return true;
#else
    return false;
#endif
}

// The wait status of a child that runs `act` and is killed (SIGSYS) at its
// first entry into system call `nr`; -1 when no child could be started.
inline int killedAtCall(long nr, const std::function<void()>& act)
{
#if defined(__x86_64__)
    constexpr std::uint32_t Arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t Arch = AUDIT_ARCH_AARCH64;
#else
    constexpr std::uint32_t Arch = 0;
    return -1;
#endif
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, Arch, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(nr), 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            ::_exit(120);
        act();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

// Whether the wait status is that of a child killedAtCall killed.
inline bool wasKilledAtCall(int status)
{
    return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS;
}

} // namespace korvan::test
