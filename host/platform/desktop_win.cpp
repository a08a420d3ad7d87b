/*
 * Hands targets to the Windows shell. Opening a URL or folder uses ShellExecuteW's open verb.
 * Revealing parses the path into an item list that Explorer opens with the item selected. Failures
 * become pavu::Error carrying the UTF-8 target.
 */
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <filesystem>

#include "desktop.h"
#include "service/error.h"
#include "win_text.h"

namespace pavu {

namespace {

void shellOpen(const std::string& target) {
    auto rc = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", widen(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // Results of 32 or less are shell error codes.
    if (rc <= 32) throw Error("无法调用系统打开：" + target);
}
}  // namespace

void openUrlExternally(const std::string& url) { shellOpen(url); }

void openFolderInFileManager(const std::string& path) { shellOpen(path); }

void revealInFileManager(const std::string& path) {
    std::wstring native = std::filesystem::path(widen(path)).make_preferred().wstring();
    PIDLIST_ABSOLUTE item = nullptr;
    HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HRESULT hr = SHParseDisplayName(native.c_str(), nullptr, &item, 0, nullptr);
    if (SUCCEEDED(hr)) {
        hr = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
        CoTaskMemFree(item);
    }
    // Balances only a successful COM start, which includes S_FALSE when this thread already had
    // COM.
    if (SUCCEEDED(init)) CoUninitialize();
    if (FAILED(hr)) throw Error("无法在资源管理器中显示：" + path);
}

}  // namespace pavu
