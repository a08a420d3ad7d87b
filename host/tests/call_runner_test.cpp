/*
 * Checks that the call runner runs calls at the same time on worker threads, and that cancelling
 * stops a call through its context. Cancelling can target one ticket or every running call.
 * Methods are added under bare names and started with the "Studio." prefix.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "service/call_runner.h"

using namespace pavu;
using namespace std::chrono_literals;

TEST(CallRunner, CallsOverlapOnWorkerThreads) {
    MethodTable t;
    std::atomic<int> inside{0};
    std::promise<void> bothIn;
    t.add("Meet", [&](CallContext&, const Json&) {
        // The promise is kept only when two calls are inside at once, which proves they overlap.
        // Each call returns a hash of its thread id, so different results show different threads.
        if (++inside == 2) bothIn.set_value();
        std::this_thread::sleep_for(50ms);
        return Json(std::hash<std::thread::id>()(std::this_thread::get_id()));
    });
    CallRunner r(t);
    std::promise<CallOutcome> a, b;
    r.start("Studio.Meet", Json::array(), [&](CallOutcome o) { a.set_value(std::move(o)); });
    r.start("Studio.Meet", Json::array(), [&](CallOutcome o) { b.set_value(std::move(o)); });
    EXPECT_EQ(bothIn.get_future().wait_for(5s), std::future_status::ready);
    auto ra = a.get_future().get(), rb = b.get_future().get();
    EXPECT_TRUE(ra.ok && rb.ok);
    EXPECT_NE(ra.result, rb.result);
    EXPECT_TRUE(r.waitIdle(1s));
}

TEST(CallRunner, CancellingEndsTheCallContext) {
    MethodTable t;
    t.add("Wait", [](CallContext& ctx, const Json&) {
        // sleepFor returns false when the call is cancelled before the 30 s pass.
        bool finished = ctx.sleepFor(30s);
        return Json(finished ? "finished" : "stopped");
    });
    CallRunner r(t);
    std::promise<CallOutcome> one, two, three;
    auto ticket = r.start("Studio.Wait", Json::array(), [&](CallOutcome o) { one.set_value(std::move(o)); });
    r.start("Studio.Wait", Json::array(), [&](CallOutcome o) { two.set_value(std::move(o)); });
    r.start("Studio.Wait", Json::array(), [&](CallOutcome o) { three.set_value(std::move(o)); });
    auto f1 = one.get_future(), f2 = two.get_future(), f3 = three.get_future();
    r.cancel(ticket);
    ASSERT_EQ(f1.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(f1.get().result, "stopped");
    EXPECT_EQ(f2.wait_for(100ms), std::future_status::timeout);  // the others keep running
    // Cancelling one ticket leaves the other two calls counted as running.
    EXPECT_EQ(r.running(), 2u);
    r.cancelAll();  // the page went away
    ASSERT_EQ(f2.wait_for(5s), std::future_status::ready);
    ASSERT_EQ(f3.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(f2.get().result, "stopped");
    EXPECT_TRUE(r.waitIdle(1s));
}
