#include "render_command.h"

#include <QApplication>
#include <QByteArray>
#include <QStringDecoder>
#include <QTimer>
#include <QWebEngineProfile>
#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "export/files.h"
#include "offscreen_render.h"
#include "render_args.h"
#include "root_sandbox.h"
#include "service/error.h"
#include "service/json.h"
#include "service/method_table.h"
#include "service/page_bridge.h"
#include "service/terminal_text.h"
#include "service/utf8_path.h"
#include "settings/settings.h"
#include "studio_page.h"

namespace fs = std::filesystem;

namespace pavu {

namespace {

constexpr int kBadArguments = 2;
constexpr int kFailed = 1;
// The page reports at least once per card and per font; silence this long means it hangs.
constexpr int kStallMs = 60'000;
// Far more than any deck; beyond it the page would work for minutes on gigabytes.
constexpr size_t kMaxDeckBytes = size_t{5} << 20;

// Set by Ctrl-C or a termination request: the run ends and removes what it staged.
std::atomic<bool> interrupted{false};

struct Failure {
    int status;
    std::string message;
};

// One line on standard error; what the deck, a code or the page put in it cannot steer the terminal.
void say(const std::string& message) { std::cerr << "pavu render: " << terminalText(message) << std::endl; }

// The deck text from FILE or standard input: UTF-8 without a byte-order mark, not blank.
std::string readDeckText(const RenderArgs& args) {
    std::string text;
    std::string what = args.file.empty() || args.file == "-" ? "standard input" : args.file;
    // A windowed start on Windows may have no standard input at all (no descriptor).
    if (args.file.empty() && fileno(stdin) >= 0 && isatty(fileno(stdin))) throw Failure{kBadArguments, "no FILE given (use - to read standard input)"};
    // Reads one byte past the limit, so that a longer text is known without reading it all.
    auto readLimited = [&](std::istream& in) {
        text.resize(kMaxDeckBytes + 1);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<size_t>(in.gcount()));
        if (in.bad()) throw Failure{kBadArguments, "cannot read " + what};
        if (text.size() > kMaxDeckBytes) throw Failure{kBadArguments, what + " is larger than 5 MB: split it into smaller decks"};
    };
    if (args.file.empty() || args.file == "-") {
        readLimited(std::cin);
    } else {
        std::error_code ec;
        if (fs::is_directory(utf8Path(args.file), ec)) throw Failure{kBadArguments, "cannot read " + what + ": it is a folder"};
        std::ifstream in(utf8Path(args.file), std::ios::binary);
        if (!in) throw Failure{kBadArguments, "cannot read " + what + ": " + std::strerror(errno)};
        readLimited(in);
    }
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString decoded = utf8(QByteArray::fromStdString(text));
    if (utf8.hasError()) throw Failure{kBadArguments, what + " is not UTF-8 text"};
    if (decoded.trimmed().isEmpty()) throw Failure{kBadArguments, "nothing to render: " + what + " is empty"};
    return text;
}

std::string outputFolder(const RenderArgs& args) {
    if (!args.out.empty()) return pathUTF8(fs::absolute(utf8Path(args.out)));
    std::string dir = resolveExportDir(loadSettings());
    if (dir.empty()) throw Failure{kFailed, "no export folder is set and there is no Downloads folder: give --out DIR"};
    return dir;
}

struct WrittenCard {
    std::string name;
    int width = 0, height = 0;
    size_t bytes = 0;
    bool truncated = false;
    Json fontSize, lines;  // the page's layout report
    Json pages;            // a PDF: each page's size and layout report, in order; else null
};

// One run: the job for the page, the images it hands back, and how the run ends.
class RenderSession {
public:
    RenderSession(RenderArgs args, std::string text, std::string folder)
        : args_(std::move(args)), text_(std::move(text)), folder_(std::move(folder)) {}

    MethodTable methods() {
        MethodTable t;
        t.add("RenderJob", [this](CallContext&, const Json&) { return job(); });
        t.add("RenderWarning", [this](CallContext&, const Json& a) {
            touch();
            say("warning: " + argString(a, 0));
            return Json();
        });
        // A PDF's cards are drawn before the one file comes: each card is a sign of life.
        t.add("RenderProgress", [this](CallContext&, const Json&) {
            touch();
            return Json();
        });
        t.add("RenderCard", [this](CallContext&, const Json& a) {
            addCard(argAt(a, 0));
            return Json();
        });
        t.add("RenderFinish", [this](CallContext&, const Json& a) {
            publish(argAt(a, 0).value("folder", std::string()));
            return Json();
        });
        t.add("RenderFail", [this](CallContext&, const Json& a) {
            const Json& f = argAt(a, 0);
            int status = f.value("status", kFailed) == kBadArguments ? kBadArguments : kFailed;
            end(Failure{status, f.value("message", std::string("rendering failed"))});
            return Json();
        });
        return t;
    }

    // Main thread: gives up when the page went silent or away.
    void watch() {
        std::lock_guard lock(mutex_);
        if (interrupted) endLocked(Failure{kFailed, ""});
        else if (std::chrono::steady_clock::now() - lastSign_ > std::chrono::milliseconds(kStallMs))
            endLocked(Failure{kFailed, "the render page stopped responding"});
    }
    void pageFailed(const std::string& why) { end(Failure{kFailed, why}); }

    int report() {
        std::lock_guard lock(mutex_);
        if (failure_) {
            say(failure_->message);
            return failure_->status;
        }
        auto warnCut = [](const std::string& where) {
            std::cerr << "pavu render: warning: " << where << ": the text does not fit the card and was cut (……)" << std::endl;
        };
        for (size_t i = 0; i < cards_.size(); i++) {
            if (cards_[i].truncated) warnCut(paths_[i]);
            if (!cards_[i].pages.is_array()) continue;
            for (size_t p = 0; p < cards_[i].pages.size(); p++)
                if (cards_[i].pages[p].is_object() && cards_[i].pages[p].value("truncated", false)) warnCut(paths_[i] + " page " + std::to_string(p + 1));
        }
        if (args_.json) {
            Json files = Json::array();
            for (size_t i = 0; i < cards_.size(); i++) {
                const WrittenCard& c = cards_[i];
                if (c.pages.is_array())
                    files.push_back({{"path", paths_[i]}, {"bytes", c.bytes}, {"pages", c.pages}});
                else
                    files.push_back({{"path", paths_[i]}, {"width", c.width}, {"height", c.height}, {"bytes", c.bytes},
                                     {"truncated", c.truncated}, {"fontSize", c.fontSize}, {"lines", c.lines}});
            }
            Json doc = {{"folder", published_.empty() ? Json() : Json(published_)}, {"files", files}};
            std::cout << doc.dump(2, ' ', false, Json::error_handler_t::replace) << std::endl;
        } else {
            for (const auto& p : paths_) std::cout << p << "\n";
            std::cout.flush();
        }
        return 0;
    }

private:
    Json job() {
        touch();
        Json j = {{"text", text_}};
        auto put = [&](const char* key, const std::optional<std::string>& v) {
            if (v) j[key] = *v;
        };
        put("theme", args_.theme);
        put("ratio", args_.ratio);
        put("font", args_.font);
        put("format", args_.format);
        put("recipe", args_.recipe);
        if (args_.scale) j["scale"] = *args_.scale;
        if (args_.carousel) j["carousel"] = true;
        return j;
    }

    void touch() {
        std::lock_guard lock(mutex_);
        lastSign_ = std::chrono::steady_clock::now();
    }

    void addCard(const Json& card) {
        touch();
        QByteArray bytes = QByteArray::fromBase64Encoding(QByteArray::fromStdString(card.value("data", std::string())),
                                                          QByteArray::AbortOnBase64DecodingErrors)
                               .decoded;
        if (bytes.isEmpty()) throw Error("the page sent an empty image");
        std::lock_guard lock(mutex_);
        if (!staged_) staged_ = std::make_unique<StagedFiles>(folder_);
        WrittenCard c{card.value("name", std::string()), card.value("width", 0), card.value("height", 0),
                      size_t(bytes.size()), card.value("truncated", false), card.value("fontSize", Json()),
                      card.value("lines", Json::array()), card.value("pages", Json())};
        staged_->add(c.name, bytes.toStdString());
        cards_.push_back(c);
    }

    void publish(const std::string& folderName) {
        std::lock_guard lock(mutex_);
        if (!staged_ || cards_.empty()) throw Error("no cards were rendered");
        if (folderName.empty()) {
            paths_.push_back(staged_->publishFile());
        } else {
            published_ = staged_->publishFolder(folderName);
            for (const auto& name : staged_->names()) paths_.push_back(pathUTF8(utf8Path(published_) / utf8Path(name)));
        }
        staged_.reset();
        ended_ = true;
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }

    void end(Failure f) {
        std::lock_guard lock(mutex_);
        endLocked(std::move(f));
    }

    void endLocked(Failure f) {
        if (ended_) return;
        ended_ = true;
        // The web engine's processes get the same signal and may end first.
        if (interrupted) f = Failure{kFailed, "interrupted; nothing was written"};
        failure_ = std::move(f);
        staged_.reset();
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }

    RenderArgs args_;
    std::string text_, folder_;
    std::mutex mutex_;
    std::unique_ptr<StagedFiles> staged_;
    std::vector<WrittenCard> cards_;
    std::vector<std::string> paths_;
    std::string published_;
    std::optional<Failure> failure_;
    bool ended_ = false;
    std::chrono::steady_clock::time_point lastSign_ = std::chrono::steady_clock::now();
};

}  // namespace

int runRenderCommand(char** argv, const std::vector<std::string>& rawArgs) {
    RenderArgs args = parseRenderArgs(rawArgs);
    if (args.help) {
        std::cout << kRenderUsage;
        return 0;
    }
    if (!args.error.empty()) {
        say(args.error);
        std::cerr << "(see pavu render --help)" << std::endl;
        return kBadArguments;
    }
    if (std::string refusal = rootSandboxRefusal(); !refusal.empty()) {
        say(refusal);
        return kFailed;
    }
    std::string text, folder;
    try {
        text = readDeckText(args);
        folder = outputFolder(args);
    } catch (const Failure& f) {
        say(f.message);
        return f.status;
    }

    // What killed runs left behind; folders of runs still going are kept.
    removeStaleWorkFolders(folder, kStagingPrefix, kStaleAfter);
    // Goes after the web engine, which writes into it until the application object ends.
    auto storage = makeRenderStorage();
    if (!storage->isValid()) {
        say("cannot create a temporary folder: " + storage->errorString().toStdString());
        return kFailed;
    }
    prepareOffscreenQt();
    // Qt and the web engine read switches of their own from the command line: none of ours.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    copyStudioStorage(studioProfileFolder(), storage->path(), say);

    RenderSession session(std::move(args), std::move(text), std::move(folder));
    MethodTable methods = session.methods();
    {
        auto* profile = createStudioProfile(storage->path(), nullptr);
        auto* page = new StudioPage(profile, nullptr);
        auto* bridge = new PageBridge(methods, page);
        connectPageRuntime(page, bridge);
        QObject::connect(page, &QWebEnginePage::loadFinished, page, [&session](bool ok) {
            if (!ok) session.pageFailed("the render page did not load");
        });
        QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page,
                         [&session] { session.pageFailed("the render page crashed"); });
        QTimer watchdog;
        QObject::connect(&watchdog, &QTimer::timeout, &watchdog, [&session] { session.watch(); });
        watchdog.start(200);
        for (int sig : {SIGINT, SIGTERM}) std::signal(sig, [](int) { interrupted = true; });
#ifndef _WIN32
        // A closed terminal or Ctrl-\ too: otherwise the run ends at once and leaves its files.
        for (int sig : {SIGHUP, SIGQUIT}) std::signal(sig, [](int) { interrupted = true; });
#endif
        page->load(QUrl(QStringLiteral("pavu://studio/render.html")));
        app.exec();
        bridge->shutdown(std::chrono::seconds(5));
        // The page must go before its profile.
        delete page;
        delete profile;
    }
    return session.report();
}

}  // namespace pavu
