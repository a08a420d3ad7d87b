/*
 * Turns each incoming JSON-RPC 2.0 line into a ready reply, a tool call to hand on, a cancel, or
 * nothing. McpProtocol keeps the tool list and the revision chosen by initialize. That revision
 * decides whether listed tools keep outputSchema and whether results are structured. readMcpLine
 * feeds it lines with a byte cap, so an oversized message is skipped whole instead of buffered.
 */
#include "mcp_protocol.h"

#include <algorithm>

#include "service/json_reader.h"

namespace pavu {

namespace {

// JSON-RPC 2.0 error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

// Ids may be strings or whole numbers of either sign; null, fractions, arrays and objects are
// refused.
bool validId(const Json& id) { return id.is_string() || id.is_number_integer() || id.is_number_unsigned(); }

}  // namespace

// Newest first: the front is the revision in force before initialize and the answer to any unknown
// request.
const std::vector<std::string> kMcpVersions = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

std::string negotiateMcpVersion(const Json& requested) {
    if (requested.is_string() && std::find(kMcpVersions.begin(), kMcpVersions.end(), requested.get<std::string>()) != kMcpVersions.end())
        return requested.get<std::string>();
    return kMcpVersions.front();
}

LineRead readMcpLine(std::istream& in, std::string& line, size_t limit) {
    line.clear();
    bool tooLong = false, any = false;
    std::streambuf* buf = in.rdbuf();
    for (;;) {
        // Bytes come straight from the stream buffer one at a time, so the cap holds without first
        // storing the whole line.
        int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            // End of input with nothing read ends the stream; a last line without a newline is
            // still returned as a Line.
            if (!any) return LineRead::End;
            break;
        }
        any = true;
        if (c == '\n') break;
        // Past the cap the collected bytes are dropped and the rest is skipped up to the newline.
        // With a limit of 3, "abc" is a Line but "abcd" is TooLong.
        if (line.size() >= limit) {
            tooLong = true;
            line.clear();
            continue;
        }
        if (!tooLong) line.push_back(char(c));
    }
    if (tooLong) return LineRead::TooLong;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return LineRead::Line;
}

Json rpcResult(const Json& id, Json result) { return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}; }

Json rpcError(const Json& id, int code, const std::string& message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

McpProtocol::McpProtocol(Json tools, std::string serverVersion)
    : tools_(std::move(tools)), serverVersion_(std::move(serverVersion)), version_(kMcpVersions.front()) {}

// Revision names are year-month-day dates, so comparing the strings orders them; "2025-03-26"
// gives false.
bool McpProtocol::structured() const { return version_ >= "2025-06-18"; }

McpRequest McpProtocol::reply(const Json& id, Json result) {
    return {McpRequest::Kind::Reply, rpcResult(id, std::move(result))};
}

McpRequest McpProtocol::fail(const Json& id, int code, const std::string& message) {
    return {McpRequest::Kind::Reply, rpcError(id, code, message)};
}

McpRequest McpProtocol::handle(std::string_view line) {
    Json msg = parseJson(line);
    if (msg.is_discarded()) return fail(nullptr, kParseError, "not a JSON message");
    if (!msg.is_object() || msg.value("jsonrpc", Json()) != "2.0") return fail(nullptr, kInvalidRequest, "not a JSON-RPC 2.0 message");
    // Answers to requests of ours: none are sent, so there is nothing to match them with.
    if (!msg.contains("method")) return {};
    // The id is echoed only when it is a valid one; otherwise the error carries null.
    if (!msg["method"].is_string()) return fail(validId(msg.value("id", Json())) ? msg["id"] : Json(), kInvalidRequest, "method must be a string");
    const std::string method = msg["method"];
    const Json params = msg.value("params", Json::object());
    if (!msg.contains("id")) {
        // Only a cancel notification with a valid requestId becomes a Cancel; every other
        // notification gets no answer.
        if (method == "notifications/cancelled" && params.is_object() && validId(params.value("requestId", Json())))
            return {McpRequest::Kind::Cancel, {}, params["requestId"]};
        return {};  // notifications/initialized and any other notification need no answer
    }
    const Json& id = msg["id"];
    if (!validId(id)) return fail(nullptr, kInvalidRequest, "id must be a string or a whole number");
    // Absent params count as an empty object; only params that are present and not an object fail.
    if (!params.is_object()) return fail(id, kInvalidParams, "params must be an object");

    if (method == "initialize") {
        // Each initialize resets the revision, so structured() follows the client's latest choice.
        version_ = negotiateMcpVersion(params.value("protocolVersion", Json()));
        return reply(id, {{"protocolVersion", version_},
                          {"capabilities", {{"tools", Json::object()}}},
                          {"serverInfo", {{"name", "pavu"}, {"title", "Pavu"}, {"version", serverVersion_}}},
                          {"instructions",
                           "Pavu turns text into designed image cards. Call list_styles to see themes, ratios and "
                           "fonts, then render_cards with the deck text (\"===\" lines between cards)."}});
    }
    if (method == "ping") return reply(id, Json::object());
    if (method == "tools/list") {
        Json tools = tools_;
        // The copy loses outputSchema for older revisions while tools_ keeps it.
        if (!structured())
            for (auto& t : tools) t.erase("outputSchema");
        return reply(id, {{"tools", tools}});
    }
    if (method == "tools/call") {
        const Json name = params.value("name", Json());
        const Json arguments = params.value("arguments", Json::object());
        // A name is known only when it equals the name of one of the tools given at construction.
        bool known = name.is_string() && std::any_of(tools_.begin(), tools_.end(), [&](const Json& t) { return t["name"] == name; });
        if (!known) return fail(id, kInvalidParams, "unknown tool " + (name.is_string() ? name.get<std::string>() : name.dump()));
        if (!arguments.is_object()) return fail(id, kInvalidParams, "arguments must be an object");
        return {McpRequest::Kind::ToolCall, {}, id, name.get<std::string>(), arguments};
    }
    return fail(id, kMethodNotFound, "method not found: " + method);
}

}  // namespace pavu
