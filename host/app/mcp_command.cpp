#include "mcp_command.h"

#include <QApplication>
#include <QTimer>
#include <QWebEngineProfile>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "export/files.h"
#include "mcp_protocol.h"
#include "mcp_session.h"
#include "mcp_tools.h"
#include "offscreen_render.h"
#include "root_sandbox.h"
#include "service/page_bridge.h"
#include "service/terminal_text.h"
#include "settings/settings.h"
#include "studio_page.h"

namespace pavu {

namespace {

// A call that takes longer is stopped: the agent waiting on it deserves an answer.
constexpr std::chrono::seconds kCallLimit{120};

std::atomic<bool> stopRequested{false};

void log(const std::string& message) { std::cerr << "pavu mcp: " << terminalText(message) << std::endl; }

// The protocol's own channel: standard output as it was at start. Standard output itself
// then goes to standard error, so that nothing a library prints can break a message.
class Channel {
public:
    Channel() {
#ifdef _WIN32
        int fd = _dup(_fileno(stdout));
        _dup2(_fileno(stderr), _fileno(stdout));
        _setmode(fd, _O_BINARY);
        out_ = _fdopen(fd, "wb");
#else
        int fd = dup(STDOUT_FILENO);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        out_ = fdopen(fd, "w");
#endif
    }
    void send(const Json& message) {
        std::string line = message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
        std::lock_guard lock(mu_);
        if (!out_) return;
        if (std::fwrite(line.data(), 1, line.size(), out_) != line.size() || std::fflush(out_) != 0) {
            // The client went away.
            stopRequested = true;
        }
    }

private:
    std::mutex mu_;
    FILE* out_ = nullptr;
};

}  // namespace

int runMcpCommand(char** argv, const std::vector<std::string>& args) {
    if (!args.empty()) {
        bool help = args[0] == "-h" || args[0] == "--help";
        (help ? std::cout : std::cerr) << "Usage: pavu mcp\n\nA Model Context Protocol server on standard input/output: "
                                          "agents render cards with its tools render_cards, list_styles and describe_recipe.\n";
        return help ? 0 : 2;
    }
    if (std::string refusal = rootSandboxRefusal(); !refusal.empty()) {
        log(refusal);
        return 1;
    }
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Shared with the reader thread, which may outlive this function (see below).
    auto channel = std::make_shared<Channel>();
    auto storage = makeRenderStorage();
    if (!storage->isValid()) {
        log("cannot create a temporary folder: " + storage->errorString().toStdString());
        return 1;
    }
    prepareOffscreenQt();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    copyStudioStorage(studioProfileFolder(), storage->path(), log);

    auto structured = std::make_shared<std::atomic<bool>>(true);
    auto session = std::make_shared<McpSession>(
        [channel](const Json& m) { channel->send(m); },
        [] {
            std::string dir = resolveExportDir(loadSettings());
            // What killed runs left there; folders of runs still going are kept.
            if (!dir.empty()) removeStaleWorkFolders(dir, kStagingPrefix, kStaleAfter);
            return dir;
        },
        kCallLimit, [structured] { return structured->load(); });
    MethodTable methods = session->methods();

    // Standard input is read on a thread of its own: the main thread runs the page.
    std::thread reader([channel, session, structured, version = QCoreApplication::applicationVersion().toStdString()] {
        McpProtocol protocol(mcpTools(), version);
        std::string line;
        for (;;) {
            LineRead got = readMcpLine(std::cin, line, kMaxMcpLineBytes);
            if (got == LineRead::End) break;
            if (got == LineRead::TooLong) {
                channel->send(rpcError(nullptr, -32600, "message longer than the limit"));
                continue;
            }
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            McpRequest r = protocol.handle(line);
            *structured = protocol.structured();
            if (r.kind == McpRequest::Kind::Reply) channel->send(r.reply);
            else if (r.kind == McpRequest::Kind::ToolCall) session->submit(r.id, r.tool, r.arguments);
            else if (r.kind == McpRequest::Kind::Cancel) session->cancel(r.id);
        }
        stopRequested = true;
    });
    // Standard input may stay open after a termination request: the reader is not waited for.
    reader.detach();

    {
        auto* profile = createStudioProfile(storage->path(), nullptr);
        auto* page = new StudioPage(profile, nullptr);
        auto* bridge = new PageBridge(methods, page);
        connectPageRuntime(page, bridge);
        const QUrl url(QStringLiteral("pavu://studio/render.html?session"));
        QObject::connect(page, &QWebEnginePage::loadFinished, page, [session](bool ok) {
            if (!ok) session->pageLost("the render page did not load");
        });
        // The next page takes the calls after the lost one.
        QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page, [session, bridge, page, url] {
            session->pageLost("the render page crashed");
            bridge->pageGone();
            page->load(url);
        });
        QTimer watchdog;
        QObject::connect(&watchdog, &QTimer::timeout, &watchdog, [session] {
            if (stopRequested) QCoreApplication::exit(0);
            else session->watch();
        });
        watchdog.start(100);
        for (int sig : {SIGINT, SIGTERM}) std::signal(sig, [](int) { stopRequested = true; });
#ifndef _WIN32
        std::signal(SIGHUP, [](int) { stopRequested = true; });
#endif
        page->load(url);
        app.exec();
        session->close();
        bridge->shutdown(std::chrono::seconds(5));
        delete page;
        delete profile;
    }
    return 0;
}

}  // namespace pavu
