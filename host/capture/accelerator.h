#pragma once
#include <string>

#include "platform/hotkey.h"

namespace pavu {

// Parses accelerator text ("Alt+CmdOrCtrl+P"): modifiers and key in any case, blanks
// around parts ignored, "+" or a trailing "++" for the plus key. Two texts naming the same
// keys give equal results. Throws pavu::Error naming what is wrong.
Hotkey parseAccelerator(const std::string& text);

// Whether two accelerator texts name the same keys; false when either cannot be parsed.
bool sameShortcut(const std::string& a, const std::string& b);

// Throws pavu::Error naming what the combination is for when editing or the system relies
// on it (copy, paste, Alt+F4, Alt+Tab, Windows-key combinations ...): taking it as the
// global shortcut would take it away from every other program.
void refuseReservedShortcut(const Hotkey& key);

// The symbol form shown beside the tray item: "Alt+CmdOrCtrl+P" gives "⌥⌘P". Only the
// exact modifier spellings are recognised; every other part is kept as a key.
std::string prettyAccelerator(const std::string& text);

}  // namespace pavu
