#pragma once
#include "system.h"

namespace pavu {

// For systems where the program cannot read other applications: fixed answers, so every
// capture ends at once with "no-access".
class NoCaptureSystem : public CaptureSystem {
public:
    std::function<void()> begin() override { return [] {}; }
    Source frontmost() override { return {}; }
    bool trusted() override { return false; }
    Selection selectedText() override { return {}; }
    void waitModifiersUp(std::chrono::milliseconds) override {}
    int64_t changeCount() override { return 0; }
    std::unique_ptr<ClipboardBackup> backup() override;
    void sendCopy() override {}
    ClipboardText readClipboard() override { return {}; }
};

}  // namespace pavu
