#include "tray_labels.h"

namespace pavu {

namespace {
std::string trim(const std::string& s) {
    const char* ws = " \t\r\n\v\f";
    auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}
}  // namespace

TrayItemText trayUpdateItem(const std::string& phase, const std::string& version) {
    const std::string v = trim(version);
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
