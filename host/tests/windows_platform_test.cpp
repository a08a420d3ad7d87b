// The Windows platform layer against the real system interfaces (run under Wine here).
#include <gtest/gtest.h>
#include <windows.h>
#include <wincred.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/autostart.h"
#include "platform/hotkey.h"
#include "platform/paths.h"
#include "platform/secrets.h"
#include "platform/win_text.h"
#include "platform/window_frame.h"
#include "service/error.h"
#include "windows_test_env.h"

using namespace pavu;
namespace fs = std::filesystem;

namespace {

// Key whose value, named with the program's id, holds the command started at sign-in. The tests
// read and write it directly so they can check setOpenAtLogin and openAtLogin from outside.
const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Key whose binary value of the same name openAtLogin reads as a mark. setApprovedMark writes that
// value and approvedMarkPresent checks for it.
const wchar_t* kApprovedKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// Holds what a test checks of a stored credential, copied out so the system buffer can be freed at
// once.
struct StoredCredential {
    std::string user, blob;
    DWORD persist = 0;
};

// Reads straight from the system credential store rather than through SecretStore, so tests see
// the stored target, user, blob bytes and persistence. Returns nullopt whenever CredReadW fails,
// as it does for a missing target.
std::optional<StoredCredential> readCredential(const std::string& target) {
    PCREDENTIALW cred = nullptr;
    if (!CredReadW(widen(target).c_str(), CRED_TYPE_GENERIC, 0, &cred)) return std::nullopt;
    // A null UserName becomes empty. The blob is copied by its byte count, so embedded NUL bytes
    // are kept.
    StoredCredential out{narrow(cred->UserName ? cred->UserName : L""),
                         std::string(reinterpret_cast<const char*>(cred->CredentialBlob), cred->CredentialBlobSize),
                         cred->Persist};
    // Called only after every field has been copied into out.
    CredFree(cred);
    return out;
}

std::optional<std::wstring> readRunValue() {
    wchar_t buf[4096];
    // RegGetValueW takes and returns the size in bytes, so this is twice the character count of
    // buf.
    DWORD size = sizeof buf;
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, L"ai.verasi.pavu", RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(buf);
}

// Writes a 12-byte record whose first byte is `first` and whose other bytes are zero. A failed
// ASSERT here ends only this helper, not the calling test.
void setApprovedMark(BYTE first) {
    BYTE record[12] = {first};
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kApprovedKey, L"ai.verasi.pavu", REG_BINARY, record, sizeof record),
              ERROR_SUCCESS);
}

bool approvedMarkPresent() {
    // With null type, data and size arguments, RegGetValueW only reports whether a value of any
    // type exists.
    return RegGetValueW(HKEY_CURRENT_USER, kApprovedKey, L"ai.verasi.pavu", RRF_RT_ANY, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

}  // namespace

// For each id, the target is ai.verasi.pavu/ followed by the name, and the user name is the name
// itself. The ids include non-ASCII text and / and : to show they reach the target unchanged.
TEST(WindowsCredentials, GenericCredentialPerKeyStoredReplacedAndDeleted) {
    SKIP_UNLESS_USER_ENTRIES_MAY_CHANGE();
    SecretStore& store = systemSecretStore();
    for (std::string id : {"test-openai", "test-通义 千问", "test-a/b:c"}) {
        SCOPED_TRACE(id);
        const std::string name = "apikey:" + id, target = "ai.verasi.pavu/apikey:" + id;
        // Clears whatever an earlier, interrupted run left under this name.
        store.remove(name);
        EXPECT_EQ(store.get(name), std::nullopt);

        store.set(name, "sk-first");
        auto cred = readCredential(target);
        ASSERT_TRUE(cred);
        EXPECT_EQ(cred->user, name);
        EXPECT_EQ(cred->blob, "sk-first");
        EXPECT_EQ(cred->persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));

        // Built with an explicit length so the embedded NUL stays part of the value.
        store.set(name, std::string("sk-二\0\xff", 7));
        EXPECT_EQ(store.get(name), std::string("sk-二\0\xff", 7));
        EXPECT_EQ(readCredential(target)->blob, std::string("sk-二\0\xff", 7));

        store.remove(name);
        EXPECT_EQ(readCredential(target), std::nullopt);
        EXPECT_EQ(store.get(name), std::nullopt);
        // Removing a name that is already absent must not throw.
        EXPECT_NO_THROW(store.remove(name));  // already gone
    }
}

// A value of exactly maxValueBytes and an empty value are both stored, and the empty one reads
// back as "" rather than as absent. Any value or name one byte over its limit is refused, and so
// are an empty name and a name with an embedded NUL.
TEST(WindowsCredentials, LimitsOfNamesAndValues) {
    SKIP_UNLESS_USER_ENTRIES_MAY_CHANGE();
    SecretStore& store = systemSecretStore();
    store.set("apikey:test-big", std::string(SecretStore::maxValueBytes, 'v'));
    EXPECT_EQ(store.get("apikey:test-big"), std::string(SecretStore::maxValueBytes, 'v'));
    store.set("apikey:test-big", "");
    EXPECT_EQ(store.get("apikey:test-big"), "");
    store.remove("apikey:test-big");

    const std::string longest(SecretStore::maxNameBytes, 'n');
    EXPECT_THROW(store.set("apikey:test-x", std::string(SecretStore::maxValueBytes + 1, 'v')), Error);
    EXPECT_THROW(store.set(longest + "n", "v"), Error);
    EXPECT_THROW(store.get(""), Error);
    EXPECT_THROW(store.remove(std::string("a\0b", 3)), Error);
    // The refused oversize set must leave no credential behind.
    EXPECT_EQ(readCredential("ai.verasi.pavu/apikey:test-x"), std::nullopt);
}

TEST(WindowsCredentials, LongestNameIsStored) {
    // Wine keeps credentials as registry keys, whose names end at 255 characters.
    if (underWine()) GTEST_SKIP() << "Wine cannot store a target name of " << 15 + SecretStore::maxNameBytes << " characters";
    SKIP_UNLESS_USER_ENTRIES_MAY_CHANGE();
    SecretStore& store = systemSecretStore();
    const std::string longest(SecretStore::maxNameBytes, 'n');
    store.set(longest, "v");
    EXPECT_EQ(store.get(longest), "v");
    store.remove(longest);
}

TEST(WindowsOpenAtLogin, RunValueStartsThisProgramWithTheLoginMarker) {
    SKIP_UNLESS_USER_ENTRIES_MAY_CHANGE();
    // Compares the Run value with the quoted executable path followed by --login-start, and checks
    // the module path by file identity rather than as text.
    setOpenAtLogin(true);
    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    auto value = readRunValue();
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, L"\"" + widen(currentExecutable()) + L"\" --login-start");
    EXPECT_TRUE(fs::equivalent(fs::path(widen(currentExecutable())), fs::path(module)));
    EXPECT_TRUE(openAtLogin());

    // Switching off deletes the value, and switching off again does not throw.
    setOpenAtLogin(false);
    EXPECT_EQ(readRunValue(), std::nullopt);
    EXPECT_FALSE(openAtLogin());
    EXPECT_NO_THROW(setOpenAtLogin(false));
}

// With the Run value present, openAtLogin still depends on the first byte of the approval record.
// The loop pins that dependence for four byte values.
TEST(WindowsOpenAtLogin, DisabledMarkIsReadAndClearedBySwitchingOn) {
    SKIP_UNLESS_USER_ENTRIES_MAY_CHANGE();
    setOpenAtLogin(true);
    struct Case {
        BYTE first;
        bool on;
    };
    for (Case c : {Case{0x03, false}, Case{0x02, true}, Case{0x07, false}, Case{0x06, true}}) {
        SCOPED_TRACE(int(c.first));
        setApprovedMark(c.first);
        EXPECT_EQ(openAtLogin(), c.on);
    }
    setApprovedMark(0x03);
    // Switching on removes the approval value entirely, so an earlier mark from the system cannot
    // keep the entry off.
    setOpenAtLogin(true);
    EXPECT_FALSE(approvedMarkPresent());
    EXPECT_TRUE(openAtLogin());

    setApprovedMark(0x03);
    // Switching off removes the mark as well as the Run value.
    setOpenAtLogin(false);
    EXPECT_FALSE(approvedMarkPresent());
    EXPECT_FALSE(openAtLogin());
}

TEST(WindowsOpenAtLogin, EntryOfAnotherProgramIsOff) {
    SKIP_UNLESS_USER_ENTRIES_MAY_CHANGE();
    std::wstring other = L"\"C:\\Other\\pavu.exe\" --login-start";
    // The size is in bytes and counts the terminating NUL.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, L"ai.verasi.pavu", REG_SZ, other.c_str(),
                              static_cast<DWORD>((other.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    // A value under this program's name that starts a different executable does not count as on.
    // The following call deletes it so later tests start clean.
    EXPECT_FALSE(openAtLogin());
    setOpenAtLogin(false);
}

TEST(WindowsHotkeys, SecondRegistrationOfAHeldCombinationIsRefused) {
    // Two independent hotkey sets compete for one combination, as two programs would.
    auto first = systemHotkeys(), second = systemHotkeys();
    const Hotkey key{kModCtrl | kModAlt, "F7"};
    first->add(key, [] {});
    try {
        second->add(key, [] {});
        FAIL() << "a held combination was registered twice";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("快捷键已被其他程序占用"), std::string::npos) << e.what();
    }
    // The same key with other modifiers is a separate combination, so the second set can still
    // take it.
    second->add({kModCtrl | kModShift, "F7"}, [] {});  // other modifiers are another combination
    first->remove(key);
    // Once the first set removes the combination, it is free for the second.
    EXPECT_NO_THROW(second->add(key, [] {}));
    // An unknown key name is refused with Error.
    EXPECT_THROW(first->add({kModCtrl, "Bogus"}, [] {}), Error);
}

TEST(WindowsHotkeys, NamedAndPlainKeysRegister) {
    auto hotkeys = systemHotkeys();
    for (std::string key : {"P", "7", "F5", "F12", "Num3", "Space", "PageUp", "VolumeUp", "Plus", "NumAdd"}) {
        SCOPED_TRACE(key);
        Hotkey k{kModCtrl | kModShift | kModAlt, key};
        // Each key is removed right after it is added, so the next key and later tests find every
        // combination free.
        EXPECT_NO_THROW(hotkeys->add(k, [] {}));
        hotkeys->remove(k);
    }
}

TEST(WindowsPaths, AppDataFolderIsPavuInRoamingCreatedWithUnicodeNames) {
    const fs::path base = fs::temp_directory_path() / L"pavu 漫游 test";
    fs::remove_all(base);
    // Copied at once, because the returned pointer points into the environment that the following
    // _wputenv_s calls change.
    wchar_t* saved = _wgetenv(L"APPDATA");
    std::wstring savedAppData = saved ? saved : L"";
    // An empty value removes the variable, so appDataDir falls back to APPDATA plus Pavu and
    // creates that folder.
    ASSERT_EQ(_wputenv_s(L"PAVU_HOME", L""), 0);
    ASSERT_EQ(_wputenv_s(L"APPDATA", base.c_str()), 0);

    std::string dir = appDataDir();
    EXPECT_EQ(dir, narrow((base / L"Pavu").wstring()));
    EXPECT_TRUE(fs::is_directory(base / L"Pavu"));

    // A non-empty PAVU_HOME is used as it is, and appDataDir creates that folder.
    ASSERT_EQ(_wputenv_s(L"PAVU_HOME", (base / L"家").c_str()), 0);
    EXPECT_EQ(appDataDir(), narrow((base / L"家").wstring()));
    EXPECT_TRUE(fs::is_directory(base / L"家"));

    ASSERT_EQ(_wputenv_s(L"PAVU_HOME", L""), 0);
    ASSERT_EQ(_wputenv_s(L"APPDATA", L""), 0);
    // With neither variable set, appDataDir returns an empty string.
    EXPECT_EQ(appDataDir(), "");
    ASSERT_EQ(_wputenv_s(L"APPDATA", savedAppData.c_str()), 0);
    fs::remove_all(base);
}

TEST(WindowsFrame, HitTestInDevicePixelsFollowsTheFrameRules) {
    HWND hwnd = CreateWindowExW(0, L"STATIC", L"frame", WS_POPUP, 100, 50, 400, 300, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(hwnd);
    // Replaces WS_POPUP with a resizable frame: thick frame, caption, system menu, minimize and
    // maximize boxes.
    prepareNativeFrame(reinterpret_cast<std::uintptr_t>(hwnd));
    LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    EXPECT_EQ(style & WS_POPUP, 0);
    for (LONG_PTR s : {WS_THICKFRAME, WS_CAPTION, WS_SYSMENU, WS_MINIMIZEBOX, WS_MAXIMIZEBOX}) EXPECT_EQ(style & s, s);
    ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 100, 50, 800, 600, SWP_NOZORDER | SWP_NOACTIVATE));
    RECT r;
    ASSERT_TRUE(GetWindowRect(hwnd, &r));

    // At scale 2 the 800 × 600 device pixels are a 400 × 300 logical window; the drag
    // region is the top 40 logical pixels.
    struct Case {
        int dx, dy;  // device pixels from the window's top left
        LRESULT hit;
    };
    // The sizes come from the real window rectangle, so the expected cases hold whatever size the
    // window ended up with.
    const int w = r.right - r.left, h = r.bottom - r.top;
    // At scale 2, device rows 50 and 79 are below logical row 40 and so hit the caption, while row
    // 81 is past it and hits the client area. Every edge and corner pixel hits its border,
    // whatever the callback says.
    for (Case c : {Case{0, 0, HTTOPLEFT}, Case{w - 1, 0, HTTOPRIGHT}, Case{0, h - 1, HTBOTTOMLEFT},
                   Case{w - 1, h - 1, HTBOTTOMRIGHT}, Case{w / 2, 0, HTTOP}, Case{w / 2, h - 1, HTBOTTOM},
                   Case{0, h / 2, HTLEFT}, Case{w - 1, h / 2, HTRIGHT}, Case{w / 2, 50, HTCAPTION},
                   Case{w / 2, 79, HTCAPTION}, Case{w / 2, 81, HTCLIENT}, Case{w / 2, h / 2, HTCLIENT}}) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        // WM_NCHITTEST carries screen coordinates, so the offsets are added to the window's screen
        // position.
        MSG msg{hwnd, WM_NCHITTEST, 0, MAKELPARAM(r.left + c.dx, r.top + c.dy)};
        // Starts at -1 so a result that is never written cannot pass as a valid hit code.
        std::intptr_t result = -1;
        ASSERT_TRUE(nativeFrameMessage(&msg, &result, 2.0, [](int, int y) { return y < 40; }));
        EXPECT_EQ(result, c.hit);
    }

    NCCALCSIZE_PARAMS params{};
    params.rgrc[0] = r;
    MSG calc{hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params)};
    std::intptr_t result = -1;
    // With wParam TRUE, nativeFrameMessage returns 0 and leaves the proposed rectangle unchanged,
    // so no frame is taken from the client area.
    ASSERT_TRUE(nativeFrameMessage(&calc, &result, 1.0, [](int, int) { return false; }));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(EqualRect(&params.rgrc[0], &r));  // the client area is the whole window
    MSG other{hwnd, WM_PAINT, 0, 0};
    // Messages other than these two return false and get default handling.
    EXPECT_FALSE(nativeFrameMessage(&other, &result, 1.0, [](int, int) { return false; }));
    DestroyWindow(hwnd);
}
