#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace pavu {

// Ends when the page abandons the call or goes away. Long operations poll `done()`
// or wait on it, and stop early.
class CallContext {
public:
    CallContext() = default;
    explicit CallContext(std::stop_token token) : token_(std::move(token)) {}

    bool done() const { return token_.stop_requested(); }
    const std::stop_token& token() const { return token_; }

    // Sleeps up to `d`; returns false when the context ended first.
    template <class Rep, class Period>
    bool sleepFor(std::chrono::duration<Rep, Period> d) const {
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        return !cv.wait_for(lock, token_, d, [] { return false; }) && !done();
    }

private:
    std::stop_token token_;
};

}  // namespace pavu
