#pragma once
// The tools `pavu mcp` offers: their schemas, and a render call's arguments read into the
// job the render page takes. Ids of themes, ratios, fonts and formats are the page's to judge.
#include <functional>
#include <stdexcept>
#include <string>

#include "service/json.h"

namespace pavu {

// A call the tool cannot carry out as asked: answered as a tool error, for the agent to read.
class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Json mcpTools();

struct RenderCall {
    Json job;            // for the render page: text, theme, ratio, font, recipe, format, scale, carousel
    std::string folder;  // absolute
    bool allowCut = false;
};

// Throws ToolError. `defaultFolder` gives the export folder when none is asked for ("" for none).
RenderCall readRenderCall(const Json& args, const std::function<std::string()>& defaultFolder);

// A successful tool result: the structured value, also as text for clients without structured results.
Json toolResult(const Json& value, bool structured, Json extraContent = Json::array());
Json toolError(const std::string& message);

}  // namespace pavu
