#pragma once
// Ending every process a started tool leaves behind: helpers in its process group, helpers
// that left the group or the session, and helpers that outlive the tool.

namespace pavu {

#ifdef _WIN32
// A job object that holds a process started suspended and everything it starts. Ending or
// destroying the job ends them all.
class ProcessJob {
public:
    ProcessJob();
    ~ProcessJob();
    ProcessJob(const ProcessJob&) = delete;
    ProcessJob& operator=(const ProcessJob&) = delete;

    // Puts the suspended process into the job, then lets its first thread run. When it
    // cannot be placed the process is ended and false returned.
    bool adopt(void* process, void* thread);
    // Ends every process in the job.
    void end();

private:
    void* job_;
};
#else
// The first argument of this same executable (/proc/self/exe) that makes it a supervisor
// for the tool given after it: the supervisor starts the tool in a process group of its
// own and keeps every orphaned descendant as its own child. When the tool ends, or the
// supervisor gets SIGTERM, every descendant left is killed and the supervisor exits with
// the tool's status. It runs before main, in any program that links this file.
inline constexpr const char* kToolSupervisorFlag = "--pavu-supervise-tool";
// The program to start for that: this executable. (Calling it also links the supervisor in.)
const char* toolSupervisorProgram();
#endif

}  // namespace pavu
