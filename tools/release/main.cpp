// pavu-release: builds the signed update packages and manifest of a release.
#include <filesystem>
#include <iostream>

#include "release.h"
#include "update/format/crypto.h"

namespace {

const char* kUsage =
    "usage:\n"
    "  pavu-release --app DIR --version V --key KEY.pem --out DIR --base-url URL\n"
    "               [--notes TEXT] [--date RFC3339] [--from VERSION=DIR]...\n"
    "  pavu-release --new-key KEY.pem      write a new Ed25519 private key\n"
    "  pavu-release --public-key KEY.pem   print the key's public half (PAVU_UPDATE_PUBLIC_KEY)\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace pavu;
    // Any std::exception prints the message and the usage text, and exits with 1.
    try {
        release::Options o;
        for (int i = 1; i < argc; i++) {
            std::string a = argv[i];
            // Every option takes a value, so an option at the end with nothing after it is an
            // error; i advances by two for each option.
            if (i + 1 >= argc) throw std::runtime_error("missing value after " + a);
            std::string v = argv[++i];
            // --new-key and --public-key act at once and exit, so options before them are parsed
            // but unused, and options after them are never read.
            if (a == "--new-key") {
                update::SigningKey::generate().savePem(v);
                // Limits the new private key file to owner read and write.
                std::filesystem::permissions(v, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
                return 0;
            }
            if (a == "--public-key") {
                std::cout << update::base64Encode(update::SigningKey::load(v).publicKey()) << "\n";
                return 0;
            }
            if (a == "--app") o.appDir = v;
            else if (a == "--version") o.version = v;
            else if (a == "--key") o.keyPath = v;
            else if (a == "--out") o.outDir = v;
            else if (a == "--base-url") o.baseUrl = v;
            else if (a == "--notes") o.notes = v;
            else if (a == "--date") o.date = v;
            else if (a == "--from") {
                auto eq = v.find('=');
                // eq == 0 rejects an empty version; an empty folder after '=' passes here.
                if (eq == std::string::npos || eq == 0) throw std::runtime_error("--from wants VERSION=DIR");
                o.earlier.emplace_back(v.substr(0, eq), v.substr(eq + 1));
            } else {
                throw std::runtime_error("unknown option " + a);
            }
        }
        if (o.appDir.empty() || o.version.empty() || o.keyPath.empty() || o.outDir.empty() || o.baseUrl.empty())
            throw std::runtime_error("--app, --version, --key, --out and --base-url are required");
        auto r = release::makeRelease(o);
        // Prints the manifest path, then the full package, then each delta path, one per line.
        std::cout << r.manifestPath << "\n" << r.fullPackage << "\n";
        for (const auto& d : r.deltaPackages) std::cout << d << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "pavu-release: " << e.what() << "\n" << kUsage;
        return 1;
    }
}
