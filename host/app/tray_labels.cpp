#include "tray_labels.h"

#include "service/trim.h"

namespace pavu {

TrayItemText trayUpdateItem(const std::string& phase, const std::string& version) {
    const std::string v = trimAscii(version);
    if (!v.empty()) {
        if (phase == "ready") return {"重启并更新到 v" + v, "已静默下载 · 退出也会生效", "就绪"};
        if (phase == "downloading") return {"正在下载更新 v" + v + "…", "后台静默下载增量包", ""};
        if (phase == "available") return {"发现新版本 v" + v + "…", "点击查看更新内容", "新"};
    }
    return {"检查更新…", "", ""};
}

std::string trayItemDisplay(const TrayItemText& item) {
    std::string text = item.label;
    if (!item.subtitle.empty()) text += " — " + item.subtitle;
    if (!item.badge.empty()) text += "  [" + item.badge + "]";
    return text;
}

}  // namespace pavu
