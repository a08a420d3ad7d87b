#pragma once
// The Model Context Protocol over standard input/output: one JSON-RPC 2.0 message per line.
// What does not need the render page is answered here; tool calls are handed on.
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "service/json.h"

namespace pavu {

// A deck text is at most 5 MB; escaped in JSON it may take twice that and more.
inline constexpr size_t kMaxMcpLineBytes = size_t{24} << 20;

// The protocol revisions spoken, newest first.
extern const std::vector<std::string> kMcpVersions;

// The client's requested revision when it is spoken here, else the newest.
std::string negotiateMcpVersion(const Json& requested);

enum class LineRead { Line, TooLong, End };
// The next line without its end (and a CR before it). A line over `limit` bytes is read
// to its end and dropped.
LineRead readMcpLine(std::istream& in, std::string& line, size_t limit);

Json rpcResult(const Json& id, Json result);
Json rpcError(const Json& id, int code, const std::string& message);

// What one incoming line asks for.
struct McpRequest {
    enum class Kind { Reply, ToolCall, Cancel, None };
    Kind kind = Kind::None;
    Json reply;        // Reply: the response to write
    Json id;           // ToolCall: the request's id; Cancel: the id of the request to stop
    std::string tool;  // ToolCall
    Json arguments;    // ToolCall: an object
};

class McpProtocol {
public:
    McpProtocol(Json tools, std::string serverVersion);
    McpRequest handle(std::string_view line);
    // Whether tool results carry `structuredContent` (revisions since 2025-06-18).
    bool structured() const;

private:
    McpRequest reply(const Json& id, Json result);
    McpRequest fail(const Json& id, int code, const std::string& message);

    Json tools_;
    std::string serverVersion_, version_;
};

}  // namespace pavu
