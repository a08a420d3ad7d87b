// Windows Credential Manager: one generic credential per secret, target
// "ai.verasi.pavu/<name>", user name <name>, blob the value bytes.
#include <windows.h>
#include <wincred.h>

#include <vector>

#include "secrets.h"
#include "service/error.h"
#include "win_text.h"

namespace pavu {

namespace {

// The credential's target name, "ai.verasi.pavu/<name>", in UTF-16; there is one credential per
// secret name.
std::wstring target(const std::string& name) { return widen(std::string(secretAppId) + "/" + name); }

// Puts the Win32 error code in the page's message.
[[noreturn]] void fail(DWORD code) {
    throw Error("系统凭据管理器不可用（错误 " + std::to_string(code) + "）");
}

class CredentialStore : public SecretStore {
public:
    std::optional<std::string> get(const std::string& name) override {
        checkSecretName(name);
        PCREDENTIALW cred = nullptr;
        // ERROR_NOT_FOUND is the only failure read as "no entry"; any other code throws.
        if (!CredReadW(target(name).c_str(), CRED_TYPE_GENERIC, 0, &cred)) {
            DWORD code = GetLastError();
            if (code == ERROR_NOT_FOUND) return std::nullopt;
            fail(code);
        }
        // Copied by blob size, before CredFree releases the buffer CredReadW returned.
        std::string out(reinterpret_cast<const char*>(cred->CredentialBlob), cred->CredentialBlobSize);
        CredFree(cred);
        return out;
    }

    void set(const std::string& name, const std::string& value) override {
        checkSecretName(name);
        checkSecretValue(value);
        std::wstring t = target(name), user = widen(name);
        // A mutable copy, since CredentialBlob is a non-const pointer. An empty value is written
        // as a null blob of size 0.
        std::vector<BYTE> blob(value.begin(), value.end());
        CREDENTIALW cred{};
        cred.Type = CRED_TYPE_GENERIC;
        cred.TargetName = t.data();
        cred.UserName = user.data();
        cred.CredentialBlobSize = static_cast<DWORD>(blob.size());
        cred.CredentialBlob = blob.empty() ? nullptr : blob.data();
        // Enterprise persistence keeps the credential across logon sessions.
        cred.Persist = CRED_PERSIST_ENTERPRISE;
        if (!CredWriteW(&cred, 0)) fail(GetLastError());
    }

    void remove(const std::string& name) override {
        checkSecretName(name);
        // A missing credential counts as removed, as the SecretStore contract requires.
        if (!CredDeleteW(target(name).c_str(), CRED_TYPE_GENERIC, 0)) {
            DWORD code = GetLastError();
            if (code != ERROR_NOT_FOUND) fail(code);
        }
    }
};

}  // namespace

SecretStore& systemSecretStore() {
    static CredentialStore store;
    return store;
}

}  // namespace pavu
