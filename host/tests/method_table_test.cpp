/*
 * Tests MethodTable: a method added under a bare name is invoked only as "Studio." plus that exact
 * name, with case kept; an Error thrown by a method becomes a failed outcome carrying just its
 * message and a null result; argString and argBool read positional arguments from the JSON array.
 */
#include <gtest/gtest.h>

#include "service/error.h"
#include "service/method_table.h"

using namespace pavu;

TEST(MethodTable, UnknownNameFailsWithTheNameAsCalled) {
    MethodTable t;
    t.add("AppInfo", [](CallContext&, const Json&) { return Json::object(); });
    CallContext ctx;
    // Both the prefix and the name are case-sensitive, the bare name alone is not found, and the
    // error repeats the name exactly as called.
    for (std::string name : {"Studio.Nope", "studio.AppInfo", "AppInfo", "Studio.appinfo"}) {
        auto out = t.invoke(name, Json::array(), ctx);
        EXPECT_FALSE(out.ok) << name;
        EXPECT_EQ(out.error, "method " + name + " is not bound");
    }
    EXPECT_TRUE(t.invoke("Studio.AppInfo", Json::array(), ctx).ok);
}

TEST(MethodTable, FailingCallDeliversOnlyItsMessage) {
    MethodTable t;
    t.add("SaveSettings", [](CallContext&, const Json&) -> Json { throw Error("快捷键不能为空"); });
    CallContext ctx;
    auto out = t.invoke("Studio.SaveSettings", Json::array({Json::object()}), ctx);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, "快捷键不能为空");
    EXPECT_TRUE(out.result.is_null());
}

TEST(MethodTable, ArgumentsArriveInOrder) {
    MethodTable t;
    t.add("Echo", [](CallContext&, const Json& a) { return Json(argString(a, 0) + "|" + (argBool(a, 1) ? "t" : "f")); });
    CallContext ctx;
    auto out = t.invoke("Studio.Echo", Json::array({"x", true}), ctx);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.result, "x|t");
    auto bad = t.invoke("Studio.Echo", Json::array({1}), ctx);
    EXPECT_FALSE(bad.ok);
    // The integer at index 0 is refused, and the message counts arguments from one.
    EXPECT_EQ(bad.error, "argument 1 must be text");
}
