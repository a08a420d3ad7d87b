#pragma once
#include <string>

namespace pavu {

// What a tray item shows. Qt menus on Linux and Windows have no subtitles or badges,
// so they are folded into the item's text.
struct TrayItemText {
    std::string label;
    std::string subtitle;
    std::string badge;
};

// The update item for a phase of the update cycle and a version.
TrayItemText trayUpdateItem(const std::string& phase, const std::string& version);
// "label — subtitle  [badge]", leaving out what is empty.
std::string trayItemDisplay(const TrayItemText& item);

}  // namespace pavu
