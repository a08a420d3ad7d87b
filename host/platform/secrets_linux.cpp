// Secret Service (GNOME Keyring, KWallet) through libsecret.
#include <libsecret/secret.h>

#include "secrets.h"
#include "service/error.h"

namespace pavu {

namespace {

// Each secret is keyed by two string attributes, application and name, and the null-named entry
// ends the attribute list. Lookup, store and clear all pass both, so the same name under another
// application stays a separate item.
const SecretSchema* schema() {
    static const SecretSchema s = {
        "ai.verasi.pavu.Secret",
        SECRET_SCHEMA_NONE,
        {
            {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// Frees the GError, then throws with its message; a null error gives a generic message.
[[noreturn]] void fail(GError* error) {
    std::string msg = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    throw Error("系统密钥库不可用：" + msg);
}

class LibsecretStore : public SecretStore {
public:
    std::optional<std::string> get(const std::string& name) override {
        checkSecretName(name);
        GError* error = nullptr;
        // A binary lookup, so values of any bytes round-trip. An error means the store failed; a
        // null value without an error means no entry.
        SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "application",
                                                                secretAppId, "name", name.c_str(), nullptr);
        if (error) fail(error);
        if (!value) return std::nullopt;
        gsize len = 0;
        const gchar* data = secret_value_get(value, &len);
        // Copied by length, keeping any NUL bytes, before the unref releases the value.
        std::string out(data, len);
        secret_value_unref(value);
        return out;
    }

    void set(const std::string& name, const std::string& value) override {
        checkSecretName(name);
        checkSecretValue(value);
        SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
        GError* error = nullptr;
        // The item's label, "ai.verasi.pavu/<name>".
        std::string label = std::string(secretAppId) + "/" + name;
        secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret, nullptr,
                                          &error, "application", secretAppId, "name", name.c_str(), nullptr);
        // Released before the error check, so it is not leaked when fail throws.
        secret_value_unref(secret);
        if (error) fail(error);
    }

    void remove(const std::string& name) override {
        checkSecretName(name);
        GError* error = nullptr;
        // FALSE without an error means there was nothing to remove.
        secret_password_clear_sync(schema(), nullptr, &error, "application", secretAppId, "name", name.c_str(),
                                   nullptr);
        if (error) fail(error);
    }
};

}  // namespace

// A function-local static, built on first use and shared by every caller.
SecretStore& systemSecretStore() {
    static LibsecretStore store;
    return store;
}

}  // namespace pavu
