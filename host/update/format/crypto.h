#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

typedef struct evp_md_ctx_st EVP_MD_CTX;
typedef struct evp_pkey_st EVP_PKEY;

namespace pavu::update {

using Digest = std::array<unsigned char, 32>;

// Streaming SHA-256.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void add(const void* data, size_t size);
    Digest finish();

private:
    EVP_MD_CTX* ctx_;
};

std::string hexOf(const Digest& d);
// SHA-256 of a whole file; throws pavu::Error when it cannot be read.
Digest sha256File(const std::filesystem::path& path);

std::string base64Encode(std::string_view bytes);
// Strict standard Base64 (padding required); false on anything else.
bool base64Decode(std::string_view text, std::string& out);

// Plain Ed25519 over `message` with a 32-byte public key and a 64-byte signature.
bool ed25519Verify(std::string_view publicKey, std::string_view message, std::string_view signature);

// An Ed25519 private key read from a PEM file (PKCS#8, as `openssl genpkey -algorithm ed25519`).
class SigningKey {
public:
    static SigningKey load(const std::string& pemPath);
    static SigningKey generate();
    void savePem(const std::string& path) const;
    std::string sign(std::string_view message) const;  // 64 bytes
    std::string publicKey() const;                     // 32 bytes

private:
    explicit SigningKey(EVP_PKEY* key);
    std::shared_ptr<EVP_PKEY> key_;
};

}  // namespace pavu::update
