#pragma once
// The tool calls of one `pavu mcp` conversation, served by one render page: queued in the
// order they came, handed to the page one at a time, answered when the page is done, when
// the client cancels one (no answer then) or when one outlives its time limit (counted from
// its arrival, so that a page that stopped working cannot hold calls forever).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "export/files.h"
#include "mcp_tools.h"
#include "service/method_table.h"

namespace pavu {

class McpSession {
public:
    using Send = std::function<void(const Json& message)>;

    // `send` writes one message to the client, from any thread. `defaultFolder` gives the
    // settings' export folder. `structured` says whether results carry structured content.
    McpSession(Send send, std::function<std::string()> defaultFolder, std::chrono::milliseconds limit,
               std::function<bool()> structured);

    // Reader thread.
    void submit(const Json& id, const std::string& tool, const Json& arguments);
    void cancel(const Json& id);
    // Main thread, now and then: ends the calls that outlived the limit.
    void watch();
    // The conversation is over: nothing more is answered, staged files are removed.
    void close();
    // The page went away: its call fails; the next page takes the calls after it.
    void pageLost(const std::string& why);

    // What the render page calls (from the bridge's worker threads).
    MethodTable methods();

private:
    struct Call {
        Json id;
        std::string tool;
        Json arguments;
        std::chrono::steady_clock::time_point deadline;  // counted from its arrival
    };
    struct Card {
        std::string name;
        int width = 0, height = 0;
        size_t bytes = 0;
        bool truncated = false;
        Json fontSize;
    };
    struct Running {
        Call call;
        int job = 0;
        std::optional<RenderCall> render;
        std::unique_ptr<StagedFiles> staged;
        std::vector<Card> cards;
        std::vector<std::string> warnings;
    };

    Json nextJob(CallContext& ctx);
    // Locked: the running call of page job `job`, or null when it was cancelled or ended.
    Running* current(const Json& job);
    void finish(const Json& report);
    void answer(const Json& id, Json result);
    Json renderResult(Running& r, const Json& report);

    Send send_;
    std::function<std::string()> defaultFolder_;
    std::chrono::milliseconds limit_;
    std::function<bool()> structured_;
    std::mutex mu_;
    std::condition_variable_any wake_;
    std::deque<Call> queue_;
    std::optional<Running> running_;
    int lastJob_ = 0;
    bool closed_ = false;
};

}  // namespace pavu
