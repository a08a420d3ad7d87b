/*
 * Runs tool calls one at a time between the standard-input reader thread and the render page, with
 * all shared state guarded by mu_. The reader submits calls into a queue. The page's RenderJob
 * call blocks in nextJob until a call is there, which becomes running_ under a fresh job number.
 * The page then reports warnings, cards and a finish, answer or failure tagged with that number,
 * and current() ignores any report whose number is not the running job's. watch() expires late
 * calls, and cancel, pageLost and close drop the running job so its later reports are ignored.
 */
#include "mcp_session.h"

#include <QByteArray>
#include <algorithm>
#include <filesystem>

#include "mcp_protocol.h"
#include "service/error.h"
#include "service/utf8_path.h"

namespace fs = std::filesystem;

namespace pavu {

namespace {

// Joins through UTF-8 paths so non-ASCII folder and card names survive on every platform.
std::string joined(const std::string& folder, const std::string& name) { return pathUTF8(utf8Path(folder) / utf8Path(name)); }

// A card that does not fit is an error unless the caller accepts cut cards: an agent reads the
// error and fixes the text, where a flag in a result is easily missed.
std::string cutMessage(const std::vector<std::string>& cut) {
    std::string list;
    // Names are comma-joined: cut cards "2" and "5" give "cards 2, 5", a single one "card 2".
    for (const auto& name : cut) list += (list.empty() ? "" : ", ") + name;
    return "the text does not fit on " + std::string(cut.size() == 1 ? "card " : "cards ") + list +
           " (it would be cut with ……); nothing was written. Shorten it, split it with === lines, set autoPaging, "
           "choose a taller ratio, or set allowCut to write the cards cut.";
}

}  // namespace

McpSession::McpSession(Send send, std::function<std::string()> defaultFolder, std::chrono::milliseconds limit,
                       std::function<bool()> structured)
    : send_(std::move(send)), defaultFolder_(std::move(defaultFolder)), limit_(limit), structured_(std::move(structured)) {}

void McpSession::submit(const Json& id, const std::string& tool, const Json& arguments) {
    std::lock_guard lock(mu_);
    // After close a call is dropped without any answer.
    if (closed_) return;
    // The deadline is fixed at submission, so time spent waiting in the queue counts against the
    // limit.
    queue_.push_back({id, tool, arguments, std::chrono::steady_clock::now() + limit_});
    wake_.notify_all();
}

void McpSession::cancel(const Json& id) {
    std::lock_guard lock(mu_);
    // A cancelled call, queued or running, gets no answer from here.
    std::erase_if(queue_, [&](const Call& c) { return c.id == id; });
    // Its staged files go with it; the page learns on its next card that the job is gone.
    if (running_ && running_->call.id == id) running_.reset();
}

void McpSession::watch() {
    std::lock_guard lock(mu_);
    auto now = std::chrono::steady_clock::now();
    // The limit is shown in whole seconds: 120000 ms reads "120 s".
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit_).count();
    Json late = toolError("the call took longer than " + std::to_string(seconds) + " s and was stopped; nothing was written");
    // The expired running job is answered and dropped; the page's later reports carry its old
    // number and current() ignores them.
    if (running_ && now >= running_->call.deadline) {
        answer(running_->call.id, late);
        running_.reset();
    }
    // Queued calls expire too, each answered with the same error.
    std::erase_if(queue_, [&](const Call& c) {
        if (now < c.deadline) return false;
        answer(c.id, late);
        return true;
    });
}

void McpSession::close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    queue_.clear();
    running_.reset();
}

void McpSession::pageLost(const std::string& why) {
    std::lock_guard lock(mu_);
    if (!running_) return;
    answer(running_->call.id, toolError(why));
    running_.reset();
}

// Every answer goes through here, and nothing is sent once the session is closed.
void McpSession::answer(const Json& id, Json result) {
    if (!closed_) send_(rpcResult(id, std::move(result)));
}

McpSession::Running* McpSession::current(const Json& job) {
    // Only an integer job equal to the running job's number matches; a missing, stale or
    // non-integer job gives null.
    return running_ && job.is_number_integer() && job.get<int>() == running_->job ? &*running_ : nullptr;
}

Json McpSession::nextJob(CallContext& ctx) {
    std::unique_lock lock(mu_);
    for (;;) {
        // The wait ends when a call is queued or the caller's stop is requested; a stop with an
        // empty queue ends the page's request with an error.
        if (!wake_.wait(lock, ctx.token(), [&] { return !queue_.empty(); })) throw Error("the session ended");
        Running r{std::move(queue_.front()), ++lastJob_};
        queue_.pop_front();
        Json args = r.call.arguments;
        // render_cards arguments are checked here; a bad call is answered at once and the loop
        // takes the next one, so the page never sees it.
        if (r.call.tool == "render_cards") {
            try {
                r.render = readRenderCall(r.call.arguments, defaultFolder_);
                // Made now, so that a folder that cannot be written is known before any drawing.
                r.staged = std::make_unique<StagedFiles>(r.render->folder);
            } catch (const std::exception& e) {
                answer(r.call.id, toolError(e.what()));
                continue;
            }
            // The page gets the job prepared by readRenderCall, not the caller's raw arguments.
            args = r.render->job;
        }
        Json job = {{"id", r.job}, {"tool", r.call.tool}, {"args", args}};
        running_ = std::move(r);
        return job;
    }
}

Json McpSession::renderResult(Running& r, const Json& report) {
    // Errors thrown here become the call's tool error in finish.
    if (r.cards.empty()) throw Error("no cards were rendered");
    std::vector<std::string> cut;
    for (const auto& c : r.cards)
        if (c.truncated) cut.push_back(c.name);
    // Cards marked truncated fail the whole call unless allowCut was given.
    if (!cut.empty() && !r.render->allowCut) throw ToolError(cutMessage(cut));
    const std::string folderName = report.value("folder", std::string());
    std::vector<std::string> paths;
    Json folder;
    // Without a folder name from the page the staged output is published as one file; otherwise it
    // becomes a folder and each staged name is joined onto it.
    if (folderName.empty()) {
        paths.push_back(r.staged->publishFile());
    } else {
        folder = r.staged->publishFolder(folderName);
        for (const auto& name : r.staged->names()) paths.push_back(joined(folder, name));
    }
    Json files = Json::array();
    for (size_t i = 0; i < r.cards.size(); i++) {
        const Card& c = r.cards[i];
        files.push_back({{"path", paths[i]}, {"width", c.width}, {"height", c.height}, {"bytes", c.bytes},
                         {"truncated", c.truncated}, {"fontSize", c.fontSize}});
    }
    // folder stays null when a single file was published.
    Json value = {{"folder", folder}, {"files", files}, {"warnings", r.warnings}};
    Json images = Json::array();
    const Json preview = report.value("preview", Json());
    // A preview image is added only when the report has a preview object with string data; its
    // type defaults to image/jpeg.
    if (preview.is_object() && preview.value("data", Json()).is_string())
        images.push_back({{"type", "image"}, {"data", preview["data"]}, {"mimeType", preview.value("mimeType", "image/jpeg")}});
    // structured_ is read now, so it reflects the revision negotiated most recently.
    return toolResult(value, structured_(), images);
}

void McpSession::finish(const Json& report) {
    std::lock_guard lock(mu_);
    Running* r = current(report.value("job", Json()));
    if (!r) return;
    Json result;
    try {
        // A non-render job that finishes this way is answered with an error.
        result = r->render ? renderResult(*r, report) : toolError("no result");
    } catch (const std::exception& e) {
        result = toolError(e.what());
    }
    answer(r->call.id, std::move(result));
    running_.reset();
}

MethodTable McpSession::methods() {
    MethodTable t;
    // The page calls this to wait for its next job; the call blocks in nextJob.
    t.add("RenderJob", [this](CallContext& ctx, const Json&) { return nextJob(ctx); });
    t.add("RenderWarning", [this](CallContext&, const Json& a) {
        std::lock_guard lock(mu_);
        // Argument 0 is the warning text and argument 1 the job number.
        if (Running* r = current(argAt(a, 1))) r->warnings.push_back(argString(a, 0));
        return Json();
    });
    t.add("RenderCard", [this](CallContext&, const Json& a) {
        const Json& card = argAt(a, 0);
        // Decoding happens before taking the lock; invalid base64 decodes to nothing and is
        // refused like an empty image.
        QByteArray bytes = QByteArray::fromBase64Encoding(QByteArray::fromStdString(card.value("data", std::string())),
                                                          QByteArray::AbortOnBase64DecodingErrors)
                               .decoded;
        if (bytes.isEmpty()) throw Error("the page sent an empty image");
        std::lock_guard lock(mu_);
        Running* r = current(card.value("job", Json()));
        // A job that is no longer running, or one without staged files, is treated as cancelled
        // and the page gets an error.
        if (!r || !r->staged) throw Error("the call was cancelled");
        Card c{card.value("name", std::string()), card.value("width", 0), card.value("height", 0), size_t(bytes.size()),
               card.value("truncated", false), card.value("fontSize", Json())};
        r->staged->add(c.name, bytes.toStdString());
        r->cards.push_back(std::move(c));
        return Json();
    });
    t.add("RenderFinish", [this](CallContext&, const Json& a) {
        finish(argAt(a, 0));
        return Json();
    });
    t.add("RenderAnswer", [this](CallContext&, const Json& a) {
        const Json& report = argAt(a, 0);
        std::lock_guard lock(mu_);
        if (Running* r = current(report.value("job", Json()))) {
            // The page's result object is passed through as the tool result, an empty object when
            // absent.
            answer(r->call.id, toolResult(report.value("result", Json::object()), structured_()));
            running_.reset();
        }
        return Json();
    });
    t.add("RenderFail", [this](CallContext&, const Json& a) {
        const Json& report = argAt(a, 0);
        std::lock_guard lock(mu_);
        if (Running* r = current(report.value("job", Json()))) {
            // Without a message from the page the error reads "rendering failed".
            answer(r->call.id, toolError(report.value("message", std::string("rendering failed"))));
            running_.reset();
        }
        return Json();
    });
    return t;
}

}  // namespace pavu
