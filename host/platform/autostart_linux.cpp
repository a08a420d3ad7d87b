/*
 * Handles Linux open-at-login as an XDG autostart file named after kAppId, placed under
 * XDG_CONFIG_HOME or else ~/.config. setOpenAtLogin removes the file, or writes it through a
 * temporary file that is then renamed into place. openAtLogin reads the file back and checks it
 * against the current executable through desktopEntryActive.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "autostart.h"
#include "service/error.h"

namespace fs = std::filesystem;

namespace pavu {

namespace {
fs::path entryPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    fs::path base;
    if (config && *config) {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        // When neither variable is set the path is empty. setOpenAtLogin then throws and
        // openAtLogin answers false.
        if (!home || !*home) return {};
        base = fs::path(home) / ".config";
    }
    return base / "autostart" / (std::string(kAppId) + ".desktop");
}
}  // namespace

std::string currentExecutable() {
    std::error_code ec;
    fs::path p = fs::canonical("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

void setOpenAtLogin(bool on) {
    fs::path path = entryPath();
    if (path.empty()) throw Error("找不到用户配置目录，无法设置开机启动");
    std::error_code ec;
    if (!on) {
        // Removing a file that does not exist reports no error, so turning the entry off twice
        // does not throw.
        fs::remove(path, ec);
        if (ec) throw Error("无法删除开机启动项：" + ec.message());
        return;
    }
    std::string exe = currentExecutable();
    if (exe.empty()) throw Error("无法确定程序位置，无法设置开机启动");
    fs::create_directories(path.parent_path(), ec);
    if (ec) throw Error("无法创建开机启动目录：" + ec.message());
    // The text is written to a .tmp file that the rename puts over the entry in one step, so
    // readers never see a half-written entry.
    fs::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << desktopEntryText(exe);
        out.close();
        if (!out) throw Error("无法写入开机启动项：" + tmp.string());
    }
    fs::permissions(tmp, fs::perms(0644), fs::perm_options::replace, ec);
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        throw Error("无法写入开机启动项：" + path.string());
    }
}

bool openAtLogin() {
    fs::path path = entryPath();
    if (path.empty()) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    // An empty executable path never equals a non-empty Exec program, so the answer is then false.
    return desktopEntryActive(text.str(), currentExecutable());
}

}  // namespace pavu
