/*
 * Builds the tray icon and its menu from a set of callbacks, and later rewrites the text of two
 * items found by object name. The constructor adds each item through one helper that names it when
 * given an id and calls its callback only when one is set. setCaptureSubtitle and setUpdateStatus
 * look their item up by that name and rebuild its label with trayItemDisplay.
 */
#include "tray.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <iostream>

#include "tray_labels.h"

namespace pavu {

Tray::Tray(const TrayActions& a, QObject* parent) : QObject(parent), menu_(std::make_unique<QMenu>()) {
    // The callback is checked when the item fires, so an empty one leaves the item inert instead
    // of failing.
    auto add = [this](const QString& text, std::function<void()> fn, const char* id = nullptr) {
        QAction* act = menu_->addAction(text);
        if (id) act->setObjectName(id);
        connect(act, &QAction::triggered, this, [fn = std::move(fn)] {
            if (fn) fn();
        });
        return act;
    };
    add("从选中文字生成海报", a.capture, "capture");
    add("打开工作室", a.showStudio);
    add("打开导出文件夹", a.openExportFolder);
    menu_->addSeparator();
    add("偏好设置…", a.openPreferences);
    // The label starts from an empty phase and version until setUpdateStatus replaces it.
    add(QString::fromStdString(trayItemDisplay(trayUpdateItem("", ""))), a.updateItem, "update");
    add("开启辅助功能权限…", a.grantAccess);
    menu_->addSeparator();
    // QuitRole lets macOS move this item into the application menu.
    add("退出 Pavu", a.quit)->setMenuRole(QAction::QuitRole);

    QIcon image(":/app/tray.png");
    image.setIsMask(true);  // a template image: the system tints it
    icon_ = new QSystemTrayIcon(image, this);
    icon_->setToolTip("Pavu · 划词生成海报");
    icon_->setContextMenu(menu_.get());
    // A left click shows the studio on Windows and Linux; the menu stays on the right button
    // (on macOS every click opens the menu, and the click is reported as well).
#ifndef Q_OS_MACOS
    connect(icon_, &QSystemTrayIcon::activated, this, [show = a.showStudio](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && show) show();
    });
#endif
    // The icon is shown anyway, so it appears once a tray becomes available.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        std::cerr << "tray: no system tray is available; the icon appears when one starts" << std::endl;
    icon_->show();
}

Tray::~Tray() = default;

// Actions added to the menu are its children, so this finds them by name; it gives null for an
// unknown id, which both setters check.
QAction* Tray::item(const char* id) const { return menu_->findChild<QAction*>(id); }

void Tray::setCaptureSubtitle(const std::string& subtitle) {
    if (QAction* act = item("capture"))
        act->setText(QString::fromStdString(trayItemDisplay({"从选中文字生成海报", subtitle, ""})));
}

void Tray::setUpdateStatus(const std::string& phase, const std::string& version) {
    if (QAction* act = item("update")) act->setText(QString::fromStdString(trayItemDisplay(trayUpdateItem(phase, version))));
}

}  // namespace pavu
