/*
 * Checks secret names and values against SecretStore's byte limits, throwing pavu::Error with a
 * message for the page; every store shown calls these before touching storage.
 */
#include "secrets.h"

#include "service/error.h"

namespace pavu {

void checkSecretName(const std::string& name) {
    if (name.empty() || name.size() > SecretStore::maxNameBytes)
        throw Error("密钥名称长度必须在 1 到 256 字节之间");
    if (name.find('\0') != std::string::npos) throw Error("密钥名称不能包含 NUL 字符");
}

void checkSecretValue(const std::string& value) {
    if (value.size() > SecretStore::maxValueBytes) throw Error("API Key 不能超过 2560 字节");
}

}  // namespace pavu
