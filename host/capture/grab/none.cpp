#include "none.h"

namespace pavu {

namespace {
class NoBackup : public ClipboardBackup {
public:
    void restore() override {}
    void discard() override {}
};
}  // namespace

std::unique_ptr<ClipboardBackup> NoCaptureSystem::backup() { return std::make_unique<NoBackup>(); }

}  // namespace pavu
