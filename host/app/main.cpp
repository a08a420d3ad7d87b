#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "app_args.h"
#include "application.h"
#include "mcp_command.h"
#include "modules.h"
#include "page_scheme.h"
#include "platform/command_line.h"
#include "platform/paths.h"
#include "render_command.h"
#include "root_sandbox.h"
#include "scene_graph.h"
#include "service/terminal_text.h"
#include "single_instance.h"

#ifndef PAVU_VERSION
#define PAVU_VERSION ""
#endif

namespace {

bool hasDisplay() {
#if defined(Q_OS_LINUX)
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

// The per-user folder for the lock; without one, a folder in the temporary location. One
// that cannot be created is an error: the settings would go nowhere.
QString instanceFolder() {
    std::string why;
    std::string dir = pavu::appDataDir(&why);
    if (!why.empty()) throw std::runtime_error(why);
    if (!dir.empty()) return QString::fromStdString(dir);
    QString tmp = QDir::temp().filePath("Pavu-" + qEnvironmentVariable("USER", "user"));
    QDir().mkpath(tmp);
    return tmp;
}

// Before the application object exists.
void prepareQt() {
    // The web engine's start-up report is not a failure.
    QLoggingCategory::setFilterRules("qt.webenginecontext.info=false\nqt.webenginecontext.debug=false");
    pavu::PageSchemeHandler::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setApplicationName("Pavu");
    QCoreApplication::setOrganizationName("Pavu");
    QCoreApplication::setApplicationVersion(PAVU_VERSION);
}

// Said on standard error and, with the studio window, in a message box.
int cannotStart(const std::string& why, bool window) {
    const QString message = QString::fromStdString("Pavu cannot start: " + why);
    std::cerr << pavu::terminalText(message.toStdString()) << std::endl;
    if (window) QMessageBox::critical(nullptr, "Pavu", message);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Our own arguments in UTF-8; `argv` itself (ANSI on Windows) goes only to Qt.
    std::vector<std::string> raw = pavu::programArguments(argc, argv);
    if (!raw.empty() && raw[0] == "render") {
        prepareQt();
        return pavu::runRenderCommand(argv, {raw.begin() + 1, raw.end()});
    }
    if (!raw.empty() && raw[0] == "mcp") {
        prepareQt();
        return pavu::runMcpCommand(argv, {raw.begin() + 1, raw.end()});
    }
    pavu::AppArgs args = pavu::parseAppArgs(raw);
    if (!args.error.empty()) {
        std::cerr << "pavu: " << pavu::terminalText(args.error) << std::endl;
        return 2;
    }
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);  // a page that went away must not end the program
#endif
    if (args.serve && !hasDisplay()) qputenv("QT_QPA_PLATFORM", "offscreen");

    prepareQt();
    // The marker is not passed on to Qt.
    std::vector<char*> qtArgv{argv[0]};
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) != pavu::kLoginStartMarker) qtArgv.push_back(argv[i]);
    int qtArgc = int(qtArgv.size());
    qtArgv.push_back(nullptr);
    QApplication app(qtArgc, qtArgv.data());

    std::unique_ptr<pavu::SingleInstance> instance;
    QStringList handed;
    for (const auto& a : raw) handed << QString::fromStdString(a);
    try {
        instance = std::make_unique<pavu::SingleInstance>(instanceFolder());
        if (!instance->acquire(handed, QDir::currentPath())) return 0;
    } catch (const std::exception& e) {
        // Not another running instance: the per-user folder is unusable. Say so and fail.
        return cannotStart(e.what(), !args.serve);
    }
    // Browser mode has no web view of its own.
    if (std::string refusal = pavu::rootSandboxRefusal(); !args.serve && !refusal.empty()) return cannotStart(refusal, true);
    if (!args.serve) pavu::chooseSceneGraph();

    pavu::Services services;
    services.appVersion = QCoreApplication::applicationVersion().toStdString();
    int status;
    bool relaunch;
    {
        pavu::Application shell(services, args);
        QObject::connect(instance.get(), &pavu::SingleInstance::handedOver, &shell, [&shell] { shell.showStudio(); });
        pavu::installModules(services);
        status = shell.run();
        relaunch = shell.relaunchRequested();
    }
    if (relaunch) {
        instance->release();
        QStringList again;
        if (args.serve) again << "--serve";
        if (args.port) again << "--port" << QString::number(args.port);
        if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), again))
            std::cerr << "relaunch: cannot start " << QCoreApplication::applicationFilePath().toStdString() << std::endl;
    }
    return status;
}
