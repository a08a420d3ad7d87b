// Export operations that need the desktop: the clipboard, the dialogs and the file
// manager's D-Bus interface, under a real X display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "capture_test_display.h"
#include "private_bus.h"
#include "export/install.h"
#include "service/services.h"
#include "settings/settings.h"

using namespace pavu;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const auto* kDisplayEnv = testing::AddGlobalTestEnvironment(new XDisplayEnvironment);

// Reveal speaks to the file manager on a bus of the test's own.
class PrivateBusEnvironment : public testing::Environment {
public:
    void SetUp() override { bus_ = test_bus::startPrivateBus(); }
    void TearDown() override { bus_.stop(); }

private:
    test_bus::PrivateBus bus_;
};
const auto* kBusEnv = testing::AddGlobalTestEnvironment(new PrivateBusEnvironment);

QApplication& app() {
    static int argc = 1;
    static char name[] = "export_desktop_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

class TestShell : public Shell {
public:
    void showStudio() override {}
    void hideStudio() override {}
    void emitEvent(const std::string&, const Json&) override {}
    void updateTrayShortcut(const std::string&) override {}
    void updateTrayUpdateStatus(const std::string&, const std::string&) override {}
    void relaunch() override {}
    void runOnMain(const std::function<void()>& fn) override {
        if (QThread::currentThread() == app().thread()) fn();
        else QMetaObject::invokeMethod(&app(), fn, Qt::BlockingQueuedConnection);
    }
};

template <class Pred>
bool pumpUntil(Pred done, std::chrono::milliseconds limit = 5000ms) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        app().processEvents();
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

QByteArray runPumping(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    pumpUntil([&] { return p.state() == QProcess::NotRunning; });
    return p.readAllStandardOutput();
}

// xclip serves the clipboard from a background child that may take a moment to own it.
void setClipboardWithXclip(const std::string& text) {
    QProcess::execute("sh", {"-c", QString::fromStdString("printf '" + text + "' | xclip -selection clipboard >/dev/null 2>&1")});
    ASSERT_TRUE(pumpUntil([&] { return runPumping("xclip", {"-o", "-selection", "clipboard"}).toStdString() == text; }))
        << "xclip did not take the clipboard";
}

std::string encoded(const char* format) {
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(QColor("#3366cc"));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes.toBase64().toStdString();
}

// Stands in for the file manager's ShowItems interface.
class FakeFileManager : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "ShowItems") return false;
        shown = message.arguments().value(0).toStringList();
        connection.send(message.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    QStringList shown;
};

// Answers the next modal file dialog once it is shown, however long it takes to come up.
std::unique_ptr<QTimer> onDialog(std::function<void(QFileDialog*)> answer) {
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(20);
    QTimer* t = timer.get();
    QObject::connect(t, &QTimer::timeout, [t, answer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        t->stop();
        answer(dialog);
    });
    timer->start();
    return timer;
}

class ExportDesktop : public testing::Test {
protected:
    void SetUp() override {
        app();
        home_ = fs::temp_directory_path() / ("pavu-export-desktop-" + std::to_string(getpid()));
        fs::remove_all(home_);
        fs::create_directories(home_);
        setenv("PAVU_HOME", home_.c_str(), 1);
        services_.shell = &shell_;
        installExport(services_);
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets()) delete w;
        fs::remove_all(home_);
    }

    CallOutcome invoke(const std::string& method, const Json& args) {
        CallContext ctx;
        return services_.methods.invoke("Studio." + method, args, ctx);
    }

    fs::path home_;
    TestShell shell_;
    Services services_;
};

}  // namespace

TEST_F(ExportDesktop, CopyImageTakesOnlyValidPng) {
    setClipboardWithXclip("保留的文字");

    auto jpeg = invoke("CopyImage", {encoded("JPG")});
    EXPECT_FALSE(jpeg.ok);
    EXPECT_EQ(jpeg.error.rfind("图片不是有效的 PNG：", 0), 0u) << jpeg.error;
    auto garbage = invoke("CopyImage", {"not base64!"});
    EXPECT_EQ(garbage.error, "图片数据不是有效的 Base64");
    EXPECT_EQ(runPumping("xclip", {"-o", "-selection", "clipboard"}).toStdString(), "保留的文字");

    auto png = invoke("CopyImage", {encoded("PNG")});
    ASSERT_TRUE(png.ok) << png.error;
    QImage back = QImage::fromData(runPumping("xclip", {"-o", "-selection", "clipboard", "-t", "image/png"}), "PNG");
    EXPECT_EQ(back.size(), QSize(40, 30));
    EXPECT_EQ(back.pixelColor(5, 5), QColor("#3366cc"));
}

TEST_F(ExportDesktop, DialogsNeedTheStudioWindow) {
    Settings s = loadSettings();
    s.exportDir = (home_ / "exports").string();
    saveSettings(s);
    auto out = invoke("SaveImage", {"a.png", encoded("PNG")});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, "没有工作室窗口，无法打开对话框（浏览器模式请直接保存到默认导出目录）");

    QWidget studio;
    studio.setWindowTitle("Pavu");
    fs::path chosen = home_ / "picked.png";
    QFileDialog* seen = nullptr;
    auto answerSave = onDialog([&](QFileDialog* d) {
        seen = d;
        auto* name = d->findChild<QLineEdit*>("fileNameEdit");
        if (name) name->setText(QString::fromStdString(chosen.string()));
        static_cast<QDialog*>(d)->accept();
    });
    out = invoke("SaveImage", {"a.png", encoded("PNG")});
    ASSERT_TRUE(out.ok) << out.error;
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(out.result, chosen.string());
    EXPECT_TRUE(QImage(QString::fromStdString(chosen.string())).size() == QSize(40, 30));

    std::string title;
    auto answerFolder = onDialog([&](QFileDialog* d) {
        title = d->windowTitle().toStdString();
        d->reject();
    });
    out = invoke("SaveFolder", {"周报", Json::array({{{"name", ""}, {"data", encoded("PNG")}}})});
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.result, "");
    EXPECT_EQ(title, "选择导出位置 — 将在所选目录下创建文件夹「周报」并保存 1 张图片");
}

TEST_F(ExportDesktop, RevealAsksTheFileManagerOverDBus) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no D-Bus session bus";
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-file-manager");
    FakeFileManager fm;
    ASSERT_TRUE(bus.registerVirtualObject("/org/freedesktop/FileManager1", &fm));
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
    std::atomic<bool> done{false};
    std::thread caller([&] {
        invoke("Reveal", {(home_ / "我的 海报.png").string()});
        done = true;
    });
    EXPECT_TRUE(pumpUntil([&] { return done.load(); }));
    caller.join();
    bus.unregisterService("org.freedesktop.FileManager1");
    QDBusConnection::disconnectFromBus("fake-file-manager");
    EXPECT_EQ(fm.shown, QStringList{QUrl::fromLocalFile(QString::fromStdString((home_ / "我的 海报.png").string()))
                                         .toString(QUrl::FullyEncoded)});
}
