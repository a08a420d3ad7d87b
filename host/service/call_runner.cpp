/*
 * Runs each method call on its own detached thread and tracks it by ticket. start stores a
 * stop_source under a new ticket, and the thread invokes the method table with a context bound to
 * that source. It then hands the outcome to done, removes the ticket and wakes waitIdle. cancel
 * and cancelAll only request a stop; methods notice it through CallContext.
 */
#include "call_runner.h"

#include <thread>

namespace pavu {

CallRunner::~CallRunner() {
    cancelAll();
    // Gives calls that were asked to stop up to five seconds to finish.
    waitIdle(std::chrono::seconds(5));
}

uint64_t CallRunner::start(std::string method, Json args, Done done) {
    std::stop_source stop;
    uint64_t ticket;
    {
        std::lock_guard lock(mu_);
        // Tickets start at 1 and only grow.
        ticket = ++next_;
        calls_.emplace(ticket, stop);
    }
    std::thread([this, ticket, stop, method = std::move(method), args = std::move(args), done = std::move(done)] {
        CallContext ctx(stop.get_token());
        CallOutcome out = methods_.invoke(method, args, ctx);
        if (done) done(std::move(out));
        // Removed only after done returns, so running() counts a call until its callback ends.
        std::lock_guard lock(mu_);
        calls_.erase(ticket);
        idle_.notify_all();
    }).detach();
    return ticket;
}

void CallRunner::cancel(uint64_t ticket) {
    std::lock_guard lock(mu_);
    if (auto it = calls_.find(ticket); it != calls_.end()) it->second.request_stop();
}

void CallRunner::cancelAll() {
    std::lock_guard lock(mu_);
    for (auto& [ticket, stop] : calls_) stop.request_stop();
}

bool CallRunner::waitIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mu_);
    return idle_.wait_for(lock, limit, [this] { return calls_.empty(); });
}

size_t CallRunner::running() {
    std::lock_guard lock(mu_);
    return calls_.size();
}

}  // namespace pavu
