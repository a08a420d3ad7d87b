#include "permission.h"

#include "service/error.h"

namespace pavu {

namespace {
// Neither X11 nor Windows gate reading selections behind a permission. X11 lets any
// client read them, so a request is simply granted; Windows reports that it has no such
// permission, as its capture system cannot read other applications anyway.
class SystemPermission : public AccessPermission {
public:
    bool granted() override { return true; }
    bool request() override {
#ifdef _WIN32
        throw Error("Windows 没有辅助功能权限可以授予");
#else
        return true;
#endif
    }
    void openSettings() override {}
};
}  // namespace

std::unique_ptr<AccessPermission> systemPermission() { return std::make_unique<SystemPermission>(); }

}  // namespace pavu
