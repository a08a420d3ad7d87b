#pragma once
#include <memory>

namespace pavu {

// The system's permission to read other applications' selections.
class AccessPermission {
public:
    virtual ~AccessPermission() = default;
    // Whether it is granted; systems without such a permission count as granted.
    virtual bool granted() = 0;
    // Asks for it; throws pavu::Error when the system has no such permission to ask for.
    virtual bool request() = 0;
    // Opens the system's settings page where the user grants it to "Pavu".
    virtual void openSettings() = 0;
};

std::unique_ptr<AccessPermission> systemPermission();

}  // namespace pavu
