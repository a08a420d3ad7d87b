#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "service/json_reader.h"

using namespace pavu;

namespace {

std::string repeat(const std::string& piece, size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (size_t i = 0; i < n; i++) out += piece;
    return out;
}

std::string nested(size_t depth) { return repeat("[", depth) + repeat("]", depth); }

// CPU seconds of this process (one thread here): other work on the machine does not count.
double cpuSeconds() {
    return double(std::clock()) / CLOCKS_PER_SEC;
}

// Seconds for the fastest of five runs (one when it is plainly slow).
double fastest(const std::function<void()>& run) {
    double best = 1e9;
    for (int i = 0; i < 5 && (i == 0 || best < 1); i++) {
        double t0 = cpuSeconds();
        run();
        best = std::min(best, cpuSeconds() - t0);
    }
    return best;
}

}  // namespace

// Eight times the text takes about eight times as long, give or take (a quadratic reader
// takes 64 times; the margin is for caches, which hold less of the larger document).
TEST(JsonReader, ParseTimeGrowsLinearly) {
    struct Shape {
        const char* name;
        std::function<std::string(size_t)> make;
    } shapes[] = {
        {"empty objects", [](size_t n) { return "[" + repeat("{},", n) + "{}]"; }},
        {"object members",
         [](size_t n) {
             std::string s = "{";
             for (size_t i = 0; i < n; i++) s += "\"k" + std::to_string(i) + "\":{},";
             return s + "\"end\":0}";
         }},
        {"deep and wide", [](size_t n) { return "[" + repeat(nested(100) + ",", n / 100) + "0]"; }},
    };
    for (const auto& shape : shapes) {
        // Both stay below the reader's limit on the number of values in one document.
        const std::string small = shape.make(25'000), large = shape.make(200'000);
        for (bool lenient : {false, true}) {
            auto parse = [&](const std::string& text) {
                return [&text, lenient] {
                    if (lenient) ASSERT_TRUE(parseJsonLeniently(text).value.is_structured());
                    else ASSERT_TRUE(parseJson(text).is_structured());
                };
            };
            double ratio = fastest(parse(large)) / std::max(fastest(parse(small)), 1e-4);
            EXPECT_LT(ratio, 32) << shape.name << (lenient ? " (lenient)" : "");
        }
    }
}

TEST(JsonReader, StrictReadingRefusesDepthPastTheLimit) {
    EXPECT_TRUE(parseJson(nested(kMaxJsonDepth)).is_array());
    for (size_t depth : {size_t(kMaxJsonDepth) + 1, size_t(100'000)})
        EXPECT_TRUE(parseJson(nested(depth)).is_discarded()) << depth;
    for (std::string bad : {"", "[1,", "{\"a\" 1}", "tru", "[1] x"}) EXPECT_TRUE(parseJson(bad).is_discarded()) << bad;
    EXPECT_EQ(parseJson(R"({"b":1,"a":2,"b":3})").dump(), R"({"b":3,"a":2})");  // order kept, the last one wins
    EXPECT_EQ(parseJson(R"("[[[" )"), "[[[");
    // The array itself is a value too.
    EXPECT_TRUE(parseJson("[" + repeat("0,", kMaxJsonValues - 2) + "0]").is_array());
    EXPECT_TRUE(parseJson("[" + repeat("{},", kMaxJsonValues - 1) + "{}]").is_discarded());
    EXPECT_TRUE(parseJsonLeniently("[" + repeat("0,", kMaxJsonValues - 1) + "0]").value.is_null());
}

TEST(JsonReader, LenientReadingLeavesOutOnlyWhatCannotBeRead) {
    const std::string tooDeep = nested(kMaxJsonDepth + 1);
    struct Case {
        std::string text, value;
        bool damaged;
    } cases[] = {
        {R"({"a":1,"b":[1,2]})", R"({"a":1,"b":[1,2]})", false},
        {"{\"a\":\"ok\",\"b\":\"\xff\",\"c\":3}", R"({"a":"ok","c":3})", true},
        {"{\"\xff\":{\"x\":[1]},\"c\":3}", R"({"c":3})", true},
        {"[\"\xff\",1,\"\\ud800\"]", "[1]", true},
        {R"({"keep":1,"deep":)" + tooDeep + R"(,"after":2})", R"({"keep":1,"after":2})", true},
        {R"({"keep":1,"deep":[[)" + tooDeep + R"(]],"after":[3]})", R"({"keep":1,"after":[3]})", true},
        {R"({"a":1,"a":2})", R"({"a":2})", false},
        {tooDeep, "null", true},
        {"\"\xff\"", "null", true},
        {"{\"a\":1", R"({"a":1})", true},
        {R"({"a":NaN,"b":[1e999,2,01,1.,-,tru],"c":{"d":Infinity,"e":-0.5e-3}})", R"({"b":[2],"c":{"e":-0.0005}})", true},
        {R"({"a":1,"b":[1 2],"c":{"d":},"e":true} x)", R"({"a":1,"e":true})", true},
        {R"({"a":"x,}]","b":{"c":[1,)", R"({"a":"x,}]"})", true},
        {"[1,", "null", true},
    };
    for (const auto& c : cases) {
        LenientJson read = parseJsonLeniently(c.text);
        EXPECT_EQ(read.value.dump(), c.value) << c.text.substr(0, 60);
        EXPECT_EQ(read.damaged, c.damaged) << c.text.substr(0, 60);
    }
}
