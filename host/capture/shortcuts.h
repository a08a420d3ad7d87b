#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/hotkey.h"

namespace pavu {

// The program's global shortcuts by accelerator text. Texts naming the same keys name the
// same shortcut: one the program already holds is refused, `remove` and `has` find it.
class Shortcuts {
public:
    explicit Shortcuts(std::unique_ptr<GlobalHotkeys> hotkeys) : hotkeys_(std::move(hotkeys)) {}
    // Throws pavu::Error for malformed text, a reserved combination, a held shortcut or a
    // refusal of the system.
    void add(const std::string& accelerator, std::function<void()> onPress);
    void remove(const std::string& accelerator);
    bool has(const std::string& accelerator);

private:
    std::map<std::string, Hotkey>::iterator find(const std::string& accelerator);

    std::mutex mu_;
    std::map<std::string, Hotkey> held_;
    std::unique_ptr<GlobalHotkeys> hotkeys_;
};

}  // namespace pavu
