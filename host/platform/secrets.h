#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pavu {

// Named secrets in the system's credential store. Names are at most 256 bytes without
// NUL; values at most 2560 bytes. Failures throw pavu::Error.
class SecretStore {
public:
    static constexpr size_t maxNameBytes = 256;
    static constexpr size_t maxValueBytes = 2560;

    virtual ~SecretStore() = default;
    // nullopt when there is no entry with this name.
    virtual std::optional<std::string> get(const std::string& name) = 0;
    // Replaces any earlier value.
    virtual void set(const std::string& name, const std::string& value) = 0;
    // A missing entry counts as removed.
    virtual void remove(const std::string& name) = 0;
};

// Throw pavu::Error naming the limit that `name` or `value` breaks.
void checkSecretName(const std::string& name);
void checkSecretValue(const std::string& value);

// The application identifier the store files entries under.
inline constexpr const char* secretAppId = "ai.verasi.pavu";

// Secret Service (libsecret) on Linux, Credential Manager on Windows.
SecretStore& systemSecretStore();

// Kept in memory; for tests and for systems without a store.
class MemorySecretStore : public SecretStore {
public:
    std::optional<std::string> get(const std::string& name) override {
        checkSecretName(name);
        std::lock_guard lock(mu_);
        auto it = entries_.find(name);
        if (it == entries_.end()) return std::nullopt;
        return it->second;
    }
    void set(const std::string& name, const std::string& value) override {
        checkSecretName(name);
        checkSecretValue(value);
        std::lock_guard lock(mu_);
        entries_[name] = value;
    }
    void remove(const std::string& name) override {
        checkSecretName(name);
        std::lock_guard lock(mu_);
        entries_.erase(name);
    }

private:
    std::mutex mu_;
    std::map<std::string, std::string> entries_;
};

}  // namespace pavu
