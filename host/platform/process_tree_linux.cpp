/*
 * Runs the tool supervisor: a constructor checks the arguments and, given the supervisor flag,
 * never returns to main. The supervisor becomes a child subreaper, forks the tool into its own
 * process group and waits for it. It then kills the group and every inherited child until none
 * remain, and exits as the tool did.
 */
#include "platform/process_tree.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace pavu {

namespace {

// The tool's process group, read by the SIGTERM handler, which does nothing while it is 0.
volatile sig_atomic_t toolGroup = 0;

void endToolGroup(int) {
    if (toolGroup > 0) ::kill(-static_cast<pid_t>(toolGroup), SIGKILL);
}

// Kills every direct child, as the kernel lists them (orphans of the tool become ours).
void killChildren() {
    std::string path = "/proc/self/task/" + std::to_string(::getpid()) + "/children";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buf[4096];
    pid_t child = 0;
    for (ssize_t got; (got = ::read(fd, buf, sizeof buf)) > 0;) {
        for (ssize_t i = 0; i < got; ++i) {
            if (buf[i] >= '0' && buf[i] <= '9') {
                child = child * 10 + (buf[i] - '0');
                continue;
            }
            // Pids in the children file are space-separated; any non-digit ends one.
            if (child > 0) ::kill(child, SIGKILL);
            child = 0;
        }
    }
    if (child > 0) ::kill(child, SIGKILL);
    ::close(fd);
}

[[noreturn]] void exitLike(int status) {
    // A tool killed by a signal is mirrored by raising that signal on this process with its
    // default action.
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        ::signal(sig, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, sig);
        ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
        ::kill(::getpid(), sig);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

[[noreturn]] void superviseTool(char** toolArgv) {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &term, nullptr);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // The host's thread that started us is gone: end the tool as on a kill.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    pid_t tool = ::fork();
    if (tool == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::sigprocmask(SIG_UNBLOCK, &term, nullptr);
        ::execvp(toolArgv[0], toolArgv);
        ::_exit(127);
    }
    if (tool < 0) ::_exit(127);
    ::setpgid(tool, tool);
    toolGroup = tool;
    struct sigaction sa {};
    sa.sa_handler = endToolGroup;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    // The output pipes must close when the tool's processes are gone, not with us.
    for (int fd = 0; fd <= 2; ++fd) ::close(fd);
    // If the parent died before PR_SET_PDEATHSIG was set, this process was already reparented to
    // init, so the tool is ended now.
    if (::getppid() == 1) endToolGroup(SIGTERM);
    ::sigprocmask(SIG_UNBLOCK, &term, nullptr);

    // Exit code 1 in wait-status form, used when waiting fails before the tool ends.
    int status = 1 << 8;
    for (;;) {
        int st = 0;
        pid_t done = ::waitpid(-1, &st, 0);
        if (done == tool) {
            status = st;
            break;
        }
        if (done < 0 && errno != EINTR) break;
    }
    ::kill(-tool, SIGKILL);
    // Loops until ECHILD: killed children still need reaping, and a 5 ms sleep spaces the checks
    // while they die.
    for (;;) {
        killChildren();
        pid_t done = ::waitpid(-1, nullptr, WNOHANG);
        if (done < 0 && errno == ECHILD) break;
        if (done == 0) ::usleep(5'000);
    }
    exitLike(status);
}

// glibc hands the program's arguments to constructors.
__attribute__((constructor)) void superviseWhenAsked(int argc, char** argv, char**) {
    if (argc >= 3 && std::strcmp(argv[1], kToolSupervisorFlag) == 0) superviseTool(argv + 2);
}

}  // namespace

const char* toolSupervisorProgram() { return "/proc/self/exe"; }

}  // namespace pavu
