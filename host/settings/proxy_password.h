#pragma once
#include <mutex>
#include <string>

#include "platform/secrets.h"

namespace pavu {

// A proxy may need a password ("http://user:pass@host:port"). The password lives in the
// credential store beside the API keys; settings.json and the page only ever see the
// proxy without it.
inline constexpr const char* kProxyPasswordSecret = "proxy:password";
// Stands in for a stored password in what the page shows; saved back, it keeps it.
inline constexpr const char* kProxyPasswordMask = "••••";

// The page's proxy value taken apart: the setting to write (no password) and what becomes
// of the stored password.
struct ProxyPasswordChange {
    enum class Action { Keep, Store, Forget };
    std::string setting;
    Action action = Action::Forget;
    std::string password;  // for Store
    bool hasUser = false;
};
ProxyPasswordChange proxyPasswordChange(const std::string& pageValue);

// Stores the password; throws pavu::Error with a message for the user when the store
// cannot keep it (the password is then never written anywhere).
void storeProxyPassword(const std::string& password, SecretStore& store);
// Removes any stored password; a store that cannot be reached has none to use either.
void forgetProxyPassword(SecretStore& store);

// Held while the stored password and the proxy in settings.json change together.
std::mutex& proxyPasswordMutex();

// A password written into settings.json by hand moves into the store, and the file keeps
// the proxy without it. Without a store, or with a damaged file, the file stays as it is
// and the password in it keeps working. Returns at once while another change of the proxy
// is under way. The store may wait for the user (a keyring prompt): not for the main thread.
void moveProxyPasswordToStore(SecretStore& store);

// The setting as the page shows it: the user's password masked when one is stored.
std::string maskedProxy(const std::string& setting, SecretStore& store);
// The setting as the HTTP clients and agents use it: the stored password joined back.
std::string proxyWithPassword(const std::string& setting, SecretStore& store);

}  // namespace pavu
