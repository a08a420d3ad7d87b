// One browser-mode request without the sockets. Input: method, path, Host and
// Authorization lines, then the body.
#include <QCoreApplication>
#include <fstream>

#include "fuzz_support.h"
#include "service/http_bridge.h"
#include "service/page_files.h"

using namespace pavu;

namespace {

// These are the expected host and token handed to screenRequest. The checks after screening
// compare the request's lines against them.
const std::string kToken = "0123456789abcdef0123456789abcdef";
const std::string kHost = "127.0.0.1:8080";

// The page's files, with a file beside (not inside) their folder that must never be served.
const fuzz::TempDir& site() {
    static fuzz::TempDir dir;
    // This static lambda runs only on the first call, so every input sees the same folder tree.
    static const bool made = [] {
        std::filesystem::create_directories(dir.path() / "page" / "assets");
        std::ofstream(dir.path() / "page" / "index.html") << "<html><head></head><body>studio</body></html>";
        std::ofstream(dir.path() / "page" / "assets" / "app.js") << "console.log(1)";
        // secret.txt sits beside the page folder. A path that escaped that folder would put SECRET
        // into a served body, which the last expectation catches.
        std::ofstream(dir.path() / "secret.txt") << "SECRET";
        return true;
    }();
    (void)made;
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest = fuzz::bytes(data, size);
    // Each call takes one line. Lines that are missing come out empty, and whatever follows the
    // fourth newline is the body.
    std::string method(fuzz::takeUntil(rest, '\n'));
    std::string path(fuzz::takeUntil(rest, '\n'));
    std::string host(fuzz::takeUntil(rest, '\n'));
    std::string auth(fuzz::takeUntil(rest, '\n'));

    auto refusal = screenRequest(method, path, host, auth, kHost, kToken);
    if (refusal) {
        FUZZ_EXPECT(refusal->status == 401 || refusal->status == 403 || refusal->status == 405);
        return 0;
    }
    // A request that passes screening must name exactly the expected host.
    FUZZ_EXPECT(host == kHost);
    if (method == "POST") {
        // POST gets through only for the two API paths and only with the exact bearer token.
        FUZZ_EXPECT((path == "/api/call" || path == "/api/cancel") && auth == "Bearer " + kToken);
        if (path == "/api/cancel") {
            readCancelId(rest);
            return 0;
        }
        CallBody call = readCallBody(rest);
        if (call.error.empty()) {
            FUZZ_EXPECT(call.args.is_array() && call.id.size() <= 64);
            // The replace handler turns invalid UTF-8 into replacement characters instead of
            // throwing, so any args that parsed must also dump.
            Json{{"result", call.args}}.dump(-1, ' ', false, Json::error_handler_t::replace);
        }
        return 0;
    }
    FUZZ_EXPECT(method == "GET" || method == "HEAD");
    auto file = readPageFile(QString::fromStdString((site().path() / "page").string()), QString::fromStdString(path),
                             "<script></script>");
    if (file) FUZZ_EXPECT(!file->body.contains("SECRET"));
    return 0;
}
