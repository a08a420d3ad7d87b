/*
 * Implements global shortcuts with RegisterHotKey. One thread with a message queue registers every
 * hotkey and receives WM_HOTKEY. add and remove post it a pointer to a packaged task and block
 * until it has run, so errors reach the caller. Key names become virtual-key codes from a table,
 * function keys, keypad digits, or the layout's key for one ASCII character.
 */
#include <windows.h>

#include <cctype>
#include <future>
#include <map>
#include <thread>
#include <vector>

#include "hotkey.h"
#include "service/error.h"

namespace pavu {

namespace {

const std::map<std::string, UINT> kNamedKeys = {
    {"Plus", VK_OEM_PLUS},          {"Space", VK_SPACE},          {"Tab", VK_TAB},
    {"CapsLock", VK_CAPITAL},       {"NumLock", VK_NUMLOCK},      {"ScrollLock", VK_SCROLL},
    {"Backspace", VK_BACK},         {"Delete", VK_DELETE},        {"Insert", VK_INSERT},
    {"Return", VK_RETURN},          {"Up", VK_UP},                {"Down", VK_DOWN},
    {"Left", VK_LEFT},              {"Right", VK_RIGHT},          {"Home", VK_HOME},
    {"End", VK_END},                {"PageUp", VK_PRIOR},         {"PageDown", VK_NEXT},
    {"Escape", VK_ESCAPE},          {"VolumeUp", VK_VOLUME_UP},   {"VolumeDown", VK_VOLUME_DOWN},
    {"VolumeMute", VK_VOLUME_MUTE}, {"MediaNextTrack", VK_MEDIA_NEXT_TRACK},
    {"MediaPreviousTrack", VK_MEDIA_PREV_TRACK}, {"MediaStop", VK_MEDIA_STOP},
    {"MediaPlayPause", VK_MEDIA_PLAY_PAUSE}, {"PrintScreen", VK_SNAPSHOT},
    {"NumDec", VK_DECIMAL},         {"NumAdd", VK_ADD},           {"NumSub", VK_SUBTRACT},
    {"NumMult", VK_MULTIPLY},       {"NumDiv", VK_DIVIDE},
};

UINT virtualKey(const std::string& key) {
    if (auto it = kNamedKeys.find(key); it != kNamedKeys.end()) return it->second;
    if (key.size() >= 2 && key[0] == 'F' && isdigit(static_cast<unsigned char>(key[1])))
        return VK_F1 + std::stoi(key.substr(1)) - 1;
    if (key.size() == 4 && key.rfind("Num", 0) == 0) return VK_NUMPAD0 + (key[3] - '0');
    // VkKeyScanA's low byte is the key and its high byte the shift state, which is dropped: "P"
    // maps to the P key without Shift.
    if (key.size() != 1 || static_cast<unsigned char>(key[0]) >= 0x80) return 0;
    SHORT vk = VkKeyScanA(key[0]);
    return vk == -1 ? 0 : LOBYTE(vk);
}

// Private message whose lParam is a packaged task for the thread to run.
constexpr UINT kRunTask = WM_APP + 1;

// RegisterHotKey binds a hotkey to the registering thread: one thread with a message
// loop owns them all; add and remove post their work to it and wait.
class WinHotkeys : public GlobalHotkeys {
public:
    WinHotkeys() {
        std::promise<DWORD> id;
        auto ready = id.get_future();
        thread_ = std::thread([this, &id] {
            MSG msg;
            // PostThreadMessage fails for a thread without a queue, so the queue is created before
            // the id is published.
            PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // creates the queue
            id.set_value(GetCurrentThreadId());
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                if (msg.message == kRunTask) {
                    (*reinterpret_cast<std::packaged_task<void()>*>(msg.lParam))();
                } else if (msg.message == WM_HOTKEY) {
                    for (auto& g : grabs_)
                        if (g.id == static_cast<int>(msg.wParam)) g.onPress();
                }
            }
        });
        // Once the id is known, onThread can post; `id` on this stack outlives its only use.
        threadId_ = ready.get();
    }

    ~WinHotkeys() override {
        // WM_QUIT makes GetMessageW return 0, which ends the thread.
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }

    void add(const Hotkey& key, std::function<void()> onPress) override {
        onThread([&] {
            UINT vk = virtualKey(key.key);
            if (vk == 0) throw Error("按键「" + key.key + "」无法对应到系统按键");
            // MOD_NOREPEAT stops a held key from sending repeated WM_HOTKEY, keeping one call per
            // press.
            UINT mods = MOD_NOREPEAT;
            if (key.mods & kModAlt) mods |= MOD_ALT;
            if (key.mods & kModCtrl) mods |= MOD_CONTROL;
            if (key.mods & kModShift) mods |= MOD_SHIFT;
            if (key.mods & kModSuper) mods |= MOD_WIN;
            int id = ++lastId_;
            // With no window, WM_HOTKEY is posted to this thread's queue, where the loop matches
            // it by id.
            if (!RegisterHotKey(nullptr, id, mods, vk))
                throw Error("快捷键已被其他程序占用或被系统拒绝（错误 " + std::to_string(GetLastError()) + "）");
            grabs_.push_back({key, id, std::move(onPress)});
        });
    }

    void remove(const Hotkey& key) override {
        onThread([&] {
            for (auto it = grabs_.begin(); it != grabs_.end(); ++it) {
                if (it->key != key) continue;
                UnregisterHotKey(nullptr, it->id);
                grabs_.erase(it);
                return;
            }
        });
    }

private:
    struct Grab {
        Hotkey key;
        int id;
        std::function<void()> onPress;
    };

    void onThread(std::function<void()> fn) {
        std::packaged_task<void()> task(std::move(fn));
        auto done = task.get_future();
        // Posts the address of this stack task; done.get() keeps the frame alive until the message
        // thread has run it.
        PostThreadMessageW(threadId_, kRunTask, 0, reinterpret_cast<LPARAM>(&task));
        done.get();
    }

    std::thread thread_;
    DWORD threadId_ = 0;
    std::vector<Grab> grabs_;  // message thread only
    int lastId_ = 0;
};

}  // namespace

std::unique_ptr<GlobalHotkeys> systemHotkeys() { return std::make_unique<WinHotkeys>(); }

}  // namespace pavu
