/*
 * Connects page calls to the CallRunner and queues events for the page, on the main thread. A call
 * parses its argument array and records the runner ticket under the page's id. The worker's
 * outcome is posted back to finish, which emits reply only if the generation and the ticket still
 * match; pageGone bumps the generation, so late answers are dropped. Events are also posted to the
 * main thread and held, up to kMaxHeldEvents, until pageReady flushes them in order.
 */
#include "page_bridge.h"

#include <QMetaObject>
#include <utility>

#include "json_reader.h"

namespace pavu {

PageBridge::PageBridge(const MethodTable& methods, QObject* parent) : QObject(parent), runner_(methods) {}

PageBridge::~PageBridge() { shutdown(std::chrono::seconds(2)); }

void PageBridge::shutdown(std::chrono::milliseconds limit) {
    pageGone();
    runner_.waitIdle(limit);
}

void PageBridge::call(int id, const QString& method, const QString& argsJson) {
    Json args = parseJson(argsJson.toStdString());
    if (args.is_discarded() || !args.is_array()) {
        emit reply(id, false, QStringLiteral("the arguments must be a JSON array"));
        return;
    }
    // Captured so that finish can recognise an answer for a page that has since gone; otherwise a
    // new page could receive a reply for a reused id.
    uint64_t generation = generation_;
    tickets_[id] = runner_.start(method.toStdString(), std::move(args), [this, id, generation](CallOutcome out) {
        // The runner's callback may run off the main thread; the queued invocation moves finish
        // onto this object's thread, where tickets_ is read and changed.
        QMetaObject::invokeMethod(this, [this, id, generation, out = std::move(out)] { finish(id, generation, out); },
                                  Qt::QueuedConnection);
    });
}

void PageBridge::finish(int id, uint64_t generation, const CallOutcome& out) {
    if (generation != generation_) return;  // the page that asked is gone
    auto it = tickets_.find(id);
    if (it == tickets_.end()) return;  // abandoned
    tickets_.erase(it);
    if (out.ok)
        emit reply(id, true, QString::fromStdString(out.result.dump(-1, ' ', false, Json::error_handler_t::replace)));
    else
        emit reply(id, false, QString::fromStdString(out.error));
}

void PageBridge::cancel(int id) {
    auto it = tickets_.find(id);
    if (it == tickets_.end()) return;
    runner_.cancel(it->second);
    tickets_.erase(it);
}

void PageBridge::pageGone() {
    ++generation_;
    ready_ = false;
    drag_.clear();
    noDrag_.clear();
    tickets_.clear();
    runner_.cancelAll();
}

void PageBridge::sendEvent(const std::string& name, const Json& payload) {
    QString n = QString::fromStdString(name);
    QString p = QString::fromStdString(payload.dump(-1, ' ', false, Json::error_handler_t::replace));
    QMetaObject::invokeMethod(this, [this, n, p] { deliver(n, p); }, Qt::QueuedConnection);
}

void PageBridge::deliver(const QString& name, const QString& payload) {
    if (ready_) {
        emit event(name, payload);
        return;
    }
    // When the queue is full, the oldest held event is dropped: with 256 held, a 257th pushes out
    // the first.
    if (held_.size() == kMaxHeldEvents) held_.pop_front();
    held_.emplace_back(name, payload);
}

bool PageBridge::pageReady() {
    ready_ = true;
    while (!held_.empty()) {
        auto [name, payload] = std::move(held_.front());
        held_.pop_front();
        emit event(name, payload);
    }
    if (onPageReady) onPageReady();
    // Returns recovered_ and clears it, so only the first ready page after markRecovered is told
    // true.
    return std::exchange(recovered_, false);
}

void PageBridge::startDrag() {
    if (onStartDrag) onStartDrag();
}

void PageBridge::toggleMaximize() {
    if (onToggleMaximize) onToggleMaximize();
}

namespace {
std::vector<QRect> rects(const Json& list) {
    std::vector<QRect> out;
    if (!list.is_array()) return out;
    for (const Json& r : list) {
        if (!r.is_array() || r.size() != 4) continue;
        bool numbers = true;
        for (const Json& v : r) numbers = numbers && v.is_number();
        // Entries that are not four numbers are skipped, not treated as an error; only a whole
        // value that is not an object clears the region.
        if (numbers) out.emplace_back(r[0].get<int>(), r[1].get<int>(), r[2].get<int>(), r[3].get<int>());
    }
    return out;
}

bool anyContains(const std::vector<QRect>& rs, QPoint p) {
    for (const QRect& r : rs)
        if (r.contains(p)) return true;
    return false;
}
}  // namespace

void PageBridge::setDragRegion(const QString& json) {
    Json j = parseJson(json.toStdString());
    bool ok = j.is_object();
    drag_ = ok ? rects(j.value("drag", Json())) : std::vector<QRect>{};
    noDrag_ = ok ? rects(j.value("noDrag", Json())) : std::vector<QRect>{};
}

bool PageBridge::inDragRegion(int x, int y) const {
    QPoint p(x, y);
    return anyContains(drag_, p) && !anyContains(noDrag_, p);
}

}  // namespace pavu
