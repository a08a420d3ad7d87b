#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace pavu {

// A queue of capacity one with no payload: sending never blocks, and a wake-up that is
// already waiting absorbs further sends.
class WakeSignal {
public:
    // Returns false when a wake-up was already waiting.
    bool send() {
        {
            std::lock_guard lock(mu_);
            if (waiting_) return false;
            waiting_ = true;
        }
        cv_.notify_all();
        return true;
    }

    // Waits up to `d` for a wake-up or the stop signal; true when woken (and consumes it).
    template <class Rep, class Period>
    bool waitFor(std::chrono::duration<Rep, Period> d, std::stop_token stop) {
        std::unique_lock lock(mu_);
        cv_.wait_for(lock, stop, d, [this] { return waiting_; });
        if (!waiting_) return false;
        waiting_ = false;
        return true;
    }

    bool pending() {
        std::lock_guard lock(mu_);
        return waiting_;
    }

private:
    std::mutex mu_;
    std::condition_variable_any cv_;
    bool waiting_ = false;
};

}  // namespace pavu
