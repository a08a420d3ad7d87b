#pragma once
// What `pavu render` and `pavu mcp` share to run the studio's page off-screen.
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace pavu {

// What a killed run left (staging folders, storage copies) is removed after this long.
inline constexpr std::chrono::hours kStaleAfter{24};

// Before the application object: Qt's offscreen platform unless one is chosen, and only
// critical notes of Qt and the web engine on standard error.
void prepareOffscreenQt();

// A fresh folder for the page's storage in the temporary folder; day-old ones of killed runs
// are removed first. Invalid (see errorString) when it cannot be made.
std::unique_ptr<QTemporaryDir> makeRenderStorage();

// The studio's stored style and imported fonts, copied into `to`: the studio may hold its
// storage open (and locked) meanwhile, and a run must never change it.
void copyStudioStorage(const QString& from, const QString& to, const std::function<void(const std::string&)>& warn);

}  // namespace pavu
