#pragma once
#include <QObject>
#include <QRect>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "call_runner.h"
#include "json.h"

namespace pavu {

// The object behind `window.pavuRuntime` in the studio window, published over
// QWebChannel. Lives on the main thread; calls run on worker threads.
class PageBridge : public QObject {
    Q_OBJECT
    // Whether the page sends its drag region (where the window system's own hit test moves
    // the window); otherwise the page moves the window through startDrag.
    Q_PROPERTY(bool reportsDragRegion MEMBER reportsDragRegion CONSTANT)
    // How long the page waits while hidden before it gives back its pixels; 0: its own default.
    Q_PROPERTY(int hiddenReleaseMs MEMBER hiddenReleaseMs CONSTANT)
public:
    // Events held for a page that is not ready; the oldest go first past this.
    static constexpr std::size_t kMaxHeldEvents = 256;

    explicit PageBridge(const MethodTable& methods, QObject* parent = nullptr);
    ~PageBridge() override;

    // Any thread. Sent to this page only; held until the page says it is ready.
    void sendEvent(const std::string& name, const Json& payload);
    // The page navigated, reloaded, crashed or was discarded: its calls end and their answers
    // are dropped; events wait for the next page.
    void pageGone();
    // The next page comes back after its renderer ended unexpectedly; it is told once.
    void markRecovered() { recovered_ = true; }
    void shutdown(std::chrono::milliseconds limit);

    std::function<void()> onStartDrag;
    std::function<void()> onToggleMaximize;
    std::function<void()> onPageReady;
    bool reportsDragRegion = false;  // set before the page loads
    int hiddenReleaseMs = 0;         // set before the page loads

    // Whether a point in window coordinates lies in the page's last reported drag region.
    bool inDragRegion(int x, int y) const;

public slots:
    void call(int id, const QString& method, const QString& argsJson);
    void cancel(int id);
    void startDrag();
    void toggleMaximize();
    // The page restored its session and drew its card: held events go out. Answers whether
    // the page came back after a crash.
    bool pageReady();
    // {"drag": [[x, y, width, height], ...], "noDrag": [...]}: the drag rectangles minus the
    // no-drag ones. Anything unreadable clears the region.
    void setDragRegion(const QString& json);

signals:
    void reply(int id, bool ok, const QString& payload);
    void event(const QString& name, const QString& payload);

private:
    void finish(int id, uint64_t generation, const CallOutcome& out);
    void deliver(const QString& name, const QString& payload);

    CallRunner runner_;
    uint64_t generation_ = 0;
    std::map<int, uint64_t> tickets_;  // page call id -> runner ticket, this generation
    std::vector<QRect> drag_, noDrag_;
    bool ready_ = false;
    bool recovered_ = false;
    std::deque<std::pair<QString, QString>> held_;
};

}  // namespace pavu
