/*
 * Parses accelerator text into a Hotkey, refuses reserved or already held keys, registers it with
 * the system and records it in `held_` under `mu_`. Lookups go through `sameShortcut`, so
 * differently written texts match; `find` expects `mu_` held.
 */
#include "shortcuts.h"

#include <algorithm>

#include "accelerator.h"
#include "service/error.h"

namespace pavu {

void Shortcuts::add(const std::string& accelerator, std::function<void()> onPress) {
    Hotkey key = parseAccelerator(accelerator);
    refuseReservedShortcut(key);
    std::lock_guard lock(mu_);
    for (const auto& [text, held] : held_)
        if (held == key) throw Error("快捷键「" + accelerator + "」已被 Pavu 占用（" + text + "）");
    // The system registers first, so a refusal leaves `held_` unchanged.
    hotkeys_->add(key, std::move(onPress));
    held_[accelerator] = key;
}

std::map<std::string, Hotkey>::iterator Shortcuts::find(const std::string& accelerator) {
    return std::find_if(held_.begin(), held_.end(), [&](const auto& h) { return sameShortcut(h.first, accelerator); });
}

void Shortcuts::remove(const std::string& accelerator) {
    std::lock_guard lock(mu_);
    auto it = find(accelerator);
    if (it == held_.end()) return;
    hotkeys_->remove(it->second);
    held_.erase(it);
}

bool Shortcuts::has(const std::string& accelerator) {
    std::lock_guard lock(mu_);
    return find(accelerator) != held_.end();
}

}  // namespace pavu
