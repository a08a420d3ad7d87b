#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>

#include "method_table.h"

namespace pavu {

// Runs each page call on a worker thread of its own, with a call context that ends when
// the caller cancels it (the page abandoned the call or went away).
class CallRunner {
public:
    using Done = std::function<void(CallOutcome)>;

    explicit CallRunner(const MethodTable& methods) : methods_(methods) {}
    ~CallRunner();
    CallRunner(const CallRunner&) = delete;
    CallRunner& operator=(const CallRunner&) = delete;

    // Starts the call; `done` runs on the worker thread when it returns. The returned
    // ticket cancels it.
    uint64_t start(std::string method, Json args, Done done);
    void cancel(uint64_t ticket);
    void cancelAll();
    // Waits until no call runs, at most `limit`; true when all ended.
    bool waitIdle(std::chrono::milliseconds limit);
    size_t running();

private:
    const MethodTable& methods_;
    std::mutex mu_;
    std::condition_variable idle_;
    uint64_t next_ = 0;
    std::map<uint64_t, std::stop_source> calls_;
};

}  // namespace pavu
