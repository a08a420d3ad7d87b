/*
 * Wraps a Windows job object so that a tool started suspended, and every process it starts, can be
 * ended together, either by end() or when the job handle is closed.
 */
#include "platform/process_tree.h"

#include <windows.h>

namespace pavu {

ProcessJob::ProcessJob() : job_(CreateJobObjectW(nullptr, nullptr)) {
    if (!job_) return;
    // Closing the last handle ends everything still in the job.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
}

ProcessJob::~ProcessJob() {
    if (!job_) return;
    end();
    CloseHandle(job_);
}

bool ProcessJob::adopt(void* process, void* thread) {
    if (!job_ || !AssignProcessToJobObject(job_, process)) {
        // A process that cannot be placed in the job is ended before it has run.
        TerminateProcess(process, 1);
        return false;
    }
    ResumeThread(thread);
    return true;
}

void ProcessJob::end() {
    if (job_) TerminateJobObject(job_, 1);
}

}  // namespace pavu
