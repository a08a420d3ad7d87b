// The update module's wiring into the Studio surface, as a development build sees it.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "update/install.h"

using namespace pavu;

// The expected replies carry currentVersion 0.5.1 even though appVersion is set to blanks before
// installUpdates runs.
TEST(UpdateInstall, DevelopmentBuildHasUpdatingOff) {
    int argc = 1;
    char name[] = "update_install_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    Services services;
    services.appVersion = "  ";
    installUpdates(services);

    // Checked with ASSERT first so the calls below never invoke an empty callable.
    ASSERT_TRUE(services.startUpdateLoop && services.updaterEnabled && services.isUpdateReady);
    EXPECT_FALSE(services.updaterEnabled());
    EXPECT_FALSE(services.isUpdateReady());
    CallContext ctx;
    auto status = services.methods.invoke("Studio.GetUpdateStatus", Json::array(), ctx);
    ASSERT_TRUE(status.ok);
    EXPECT_EQ(status.result, Json::parse(R"({"enabled":false,"phase":"idle","currentVersion":"0.5.1"})"));
    auto check = services.methods.invoke("Studio.CheckUpdate", Json::array(), ctx);
    ASSERT_TRUE(check.ok);
    EXPECT_EQ(check.result, Json::parse(R"({"enabled":false,"available":false,"currentVersion":"0.5.1"})"));
    // Status and check both succeed with enabled false, but installing fails and returns only this
    // error text.
    auto install = services.methods.invoke("Studio.InstallUpdate", Json::array(), ctx);
    EXPECT_FALSE(install.ok);
    EXPECT_EQ(install.error, "当前构建未启用在线更新，请前往官网下载最新版");
    // The skip method stays registered even when updating is off.
    EXPECT_TRUE(services.methods.has("Studio.SkipUpdateVersion"));
    std::stop_source stop;
    // A fresh stop token must leave the phase at idle.
    services.startUpdateLoop(stop.get_token());  // nothing to start
    EXPECT_EQ(services.methods.invoke("Studio.GetUpdateStatus", Json::array(), ctx).result["phase"], "idle");
}
