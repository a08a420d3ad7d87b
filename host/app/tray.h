#pragma once
#include <QObject>
#include <functional>
#include <memory>
#include <string>

class QMenu;
class QSystemTrayIcon;
class QAction;

namespace pavu {

// What the tray's items do; set by the application.
struct TrayActions {
    std::function<void()> capture, showStudio, openExportFolder, openPreferences, updateItem, grantAccess, quit;
};

// The tray icon and its menu of nine items. Without a tray host the menu still exists,
// so label updates keep working.
class Tray : public QObject {
    Q_OBJECT
public:
    explicit Tray(const TrayActions& actions, QObject* parent = nullptr);
    ~Tray() override;

    // Main thread.
    void setCaptureSubtitle(const std::string& subtitle);
    void setUpdateStatus(const std::string& phase, const std::string& version);
    QMenu* menu() const { return menu_.get(); }

private:
    QAction* item(const char* id) const;

    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* icon_ = nullptr;
};

}  // namespace pavu
