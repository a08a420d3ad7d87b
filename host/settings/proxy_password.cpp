#include "proxy_password.h"

#include <iostream>
#include <optional>

#include "service/error.h"
#include "service/trim.h"
#include "settings.h"

namespace pavu {

namespace {

// "scheme://user:password@host…" in pieces; the user part ends at the last "@" of the
// authority, the password starts at the first ":" of the user part.
struct UserInfo {
    std::string before;  // "scheme://"
    std::string user;
    std::optional<std::string> password;
    std::string after;  // "host:port/…"
};

std::optional<UserInfo> splitUserInfo(const std::string& url) {
    size_t sep = url.find("://");
    if (sep == std::string::npos) return std::nullopt;
    size_t start = sep + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t at = authority.rfind('@');
    if (at == std::string::npos) return std::nullopt;
    UserInfo u{url.substr(0, start), authority.substr(0, at), std::nullopt, url.substr(start + at + 1)};
    if (size_t colon = u.user.find(':'); colon != std::string::npos) {
        u.password = u.user.substr(colon + 1);
        u.user.resize(colon);
    }
    return u;
}

std::string join(const UserInfo& u, const std::string& password) {
    return u.before + u.user + (password.empty() ? "" : ":" + password) + "@" + u.after;
}

// The setting with `password` put in, when the setting names a user without one.
std::string withStoredPassword(const std::string& setting, SecretStore& store, bool masked) {
    auto u = splitUserInfo(setting);
    if (!u || u->password) return setting;
    std::string password;
    try {
        password = store.get(kProxyPasswordSecret).value_or("");
    } catch (const std::exception&) {
        // No store: no password to join.
    }
    if (password.empty()) return setting;
    return join(*u, masked ? kProxyPasswordMask : password);
}

}  // namespace

ProxyPasswordChange proxyPasswordChange(const std::string& pageValue) {
    ProxyPasswordChange c;
    c.setting = trimAscii(pageValue);
    auto u = splitUserInfo(c.setting);
    if (!u) return c;
    c.hasUser = true;
    c.setting = join(*u, "");
    if (u->password == kProxyPasswordMask) {
        c.action = ProxyPasswordChange::Action::Keep;
    } else if (u->password && !u->password->empty()) {
        c.action = ProxyPasswordChange::Action::Store;
        c.password = *u->password;
    }
    return c;
}

void storeProxyPassword(const std::string& password, SecretStore& store) {
    try {
        store.set(kProxyPasswordSecret, password);
    } catch (const std::exception& e) {
        throw Error(std::string("代理密码无法保存到系统凭据存储（") + e.what() +
                    "），为免明文保存，代理未更改。请改用无需密码的代理，或在系统代理设置中填写");
    }
}

void forgetProxyPassword(SecretStore& store) {
    try {
        store.remove(kProxyPasswordSecret);
    } catch (const std::exception&) {
        // Nothing stored can be read without the store.
    }
}

std::mutex& proxyPasswordMutex() {
    static std::mutex mu;
    return mu;
}

void moveProxyPasswordToStore(SecretStore& store) {
    // A save or move under way settles the proxy itself; one waiting here behind a store
    // that does not answer (a keyring prompt) would hold up the settings.
    std::unique_lock lock(proxyPasswordMutex(), std::try_to_lock);
    if (!lock.owns_lock()) return;
    std::string stored = loadSettings().proxy;
    ProxyPasswordChange change = proxyPasswordChange(stored);
    if (change.action != ProxyPasswordChange::Action::Store) return;
    try {
        // Into the store first: the file gives it up only once the store holds it.
        store.set(kProxyPasswordSecret, change.password);
    } catch (const std::exception& e) {
        std::cerr << "settings: the proxy password stays in settings.json, the credential store cannot take it: " << e.what() << std::endl;
        return;
    }
    try {
        if (!replaceStoredProxy(stored, change.setting))
            std::cerr << "settings: settings.json is damaged or changed; the proxy password stays in it" << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "settings: the proxy password stays in settings.json: " << e.what() << std::endl;
    }
}

std::string maskedProxy(const std::string& setting, SecretStore& store) {
    return withStoredPassword(setting, store, true);
}

std::string proxyWithPassword(const std::string& setting, SecretStore& store) {
    return withStoredPassword(setting, store, false);
}

}  // namespace pavu
