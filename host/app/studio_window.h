#pragma once
#include <QWidget>
#include <functional>

#include "service/method_table.h"

class QWebEngineProfile;
class QWebEngineView;

namespace pavu {

class PageBridge;
class StudioPage;

// The studio window: frameless, created hidden, its content the studio page with the
// runtime bridge. Closing hides it unless the program is quitting.
class StudioWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 1220, kHeight = 790, kMinWidth = 760, kMinHeight = 560;

    // `profileFolder`: the web view's persistent storage.
    StudioWindow(const MethodTable& methods, const QString& profileFolder, std::function<bool()> quitting);
    ~StudioWindow() override;

    PageBridge* bridge() const { return bridge_; }
    void showStudio();
    void hideStudio();
    void saveState();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override;

private:
    void restoreState();

    std::function<bool()> quitting_;
    QWebEngineProfile* profile_;
    StudioPage* page_;
    QWebEngineView* view_;
    PageBridge* bridge_;
    bool maximizeOnShow_ = false;
};

}  // namespace pavu
