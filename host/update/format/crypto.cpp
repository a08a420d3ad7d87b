/*
 * Wraps OpenSSL's EVP calls for the updater: streaming and whole-file SHA-256, hex and strict
 * Base64 conversion, Ed25519 verification with raw keys, and an Ed25519 signing key. The signing
 * key can be loaded, generated, saved as PEM and asked for its raw public key. Sha256 and
 * SigningKey own their OpenSSL objects, while the free functions allocate and free their own on
 * each call. Verification and decoding return false on failure; the rest throw pavu::Error.
 */
#include "crypto.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "service/error.h"
#include "service/utf8_path.h"

namespace pavu::update {

// A null context or a failed init throws here, so add and finish never run on an unset context.
Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1) throw Error("SHA-256 is unavailable");
}

Sha256::~Sha256() { EVP_MD_CTX_free(ctx_); }

void Sha256::add(const void* data, size_t size) { EVP_DigestUpdate(ctx_, data, size); }

Digest Sha256::finish() {
    Digest d{};
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx_, d.data(), &n);
    return d;
}

std::string hexOf(const Digest& d) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // High nibble first, in lowercase: byte 0xAB becomes "ab", so a Digest gives 64 characters.
    for (unsigned char c : d) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

Digest sha256File(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("cannot read " + pathUTF8(path));
    Sha256 h;
    std::vector<char> buf(1 << 16);
    // The last read usually comes up short and sets failbit, but gcount still reports the bytes it
    // got, and they are hashed before the loop ends. Only badbit counts as an error.
    while (in) {
        in.read(buf.data(), buf.size());
        h.add(buf.data(), static_cast<size_t>(in.gcount()));
    }
    if (in.bad()) throw Error("cannot read " + pathUTF8(path));
    return h.finish();
}

std::string base64Encode(std::string_view bytes) {
    // EVP_EncodeBlock writes four characters for each started group of three bytes, plus a NUL
    // that the resize drops: 4 bytes need 9 characters and leave 8.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n);
    return out;
}

bool base64Decode(std::string_view text, std::string& out) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The text is checked by hand before decoding. Its length must be a multiple of 4, '=' may
    // appear only in the last two places with nothing but '=' after it, and every other character
    // must come from the standard alphabet. So "QQ=A" fails, and so do the URL-safe '-' and '_'.
    if (text.size() % 4 != 0) return false;
    size_t pad = 0;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '=') {
            if (i < text.size() - 2) return false;
            pad++;
        } else if (pad || alphabet.find(c) == std::string::npos) {
            return false;
        }
    }
    out.assign(3 * text.size() / 4, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return false;
    // EVP_DecodeBlock counts padding as decoded zero bytes: "QQ==" gives n = 3, and taking away
    // pad 2 leaves 1 byte.
    out.resize(static_cast<size_t>(n) - pad);
    return true;
}

bool ed25519Verify(std::string_view publicKey, std::string_view message, std::string_view signature) {
    // Wrong sizes return false before OpenSSL is called. Ed25519 takes the whole message, so no
    // digest is passed and the one-shot verify is used.
    if (publicKey.size() != 32 || signature.size() != 64) return false;
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char*>(publicKey.data()), 32);
    if (!key) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
              EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), 64,
                               reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

// With EVP_PKEY_free as the deleter, copies share one key, which is freed with the last copy.
SigningKey::SigningKey(EVP_PKEY* key) : key_(key, EVP_PKEY_free) {}

SigningKey SigningKey::load(const std::string& pemPath) {
    FILE* f = std::fopen(pemPath.c_str(), "rb");
    if (!f) throw Error("cannot open the key file " + pemPath);
    EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (!key || EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        throw Error(pemPath + " is not an Ed25519 private key in PEM form");
    }
    return SigningKey(key);
}

SigningKey SigningKey::generate() {
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key) != 1) {
        EVP_PKEY_CTX_free(ctx);
        throw Error("cannot generate an Ed25519 key");
    }
    EVP_PKEY_CTX_free(ctx);
    return SigningKey(key);
}

void SigningKey::savePem(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw Error("cannot write " + path);
    bool ok = PEM_write_PrivateKey(f, key_.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // fclose runs even after a failed write, and its own failure also makes the save throw.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) throw Error("cannot write " + path);
}

std::string SigningKey::sign(std::string_view message) const {
    std::string sig(64, '\0');
    size_t len = sig.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_.get()) == 1 &&
              EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok || len != 64) throw Error("signing failed");
    return sig;
}

std::string SigningKey::publicKey() const {
    std::string pub(32, '\0');
    size_t len = pub.size();
    if (EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(pub.data()), &len) != 1 || len != 32)
        throw Error("cannot read the public key");
    return pub;
}

}  // namespace pavu::update
