/*
 * Builds the descriptions of the three tools that mcpTools lists, each with an input schema and an
 * output schema, and reads a render_cards call's arguments into the RenderCall job for the render
 * page. optString and optBool treat an absent or null key as not given and throw ToolError on a
 * wrong type, so a bad argument turns into a readable tool error rather than a failed request.
 * toolResult and toolError wrap a value or a message into the content shape of a tool answer.
 */
#include "mcp_tools.h"

#include <QString>
#include <filesystem>
#include <optional>

#include "service/utf8_path.h"

namespace fs = std::filesystem;

namespace pavu {

namespace {

// Far more than any deck; beyond it the page would work for minutes on gigabytes.
constexpr size_t kMaxDeckBytes = size_t{5} << 20;

// A string property with its description, the shape most render_cards inputs take.
Json str(const char* description) { return {{"type", "string"}, {"description", description}}; }

Json renderCardsTool() {
    // One entry of the output's files array: all six fields are required, so every written card
    // must report each of them.
    Json file = {{"type", "object"},
                 {"properties",
                  {{"path", {{"type", "string"}}},
                   {"width", {{"type", "integer"}}},
                   {"height", {{"type", "integer"}}},
                   {"bytes", {{"type", "integer"}}},
                   {"truncated", {{"type", "boolean"}, {"description", "the text did not fit and was cut with ……"}}},
                   {"fontSize", {{"type", "number"}, {"description", "body text size used, in card units"}}}}},
                 {"required", {"path", "width", "height", "bytes", "truncated", "fontSize"}}};
    // The input schema admits only the listed keys (additionalProperties false), with text the
    // only required one; the output's folder is null when a single card was written.
    return {
        {"name", "render_cards"},
        {"title", "Render cards"},
        {"description",
         "Renders a deck text into finished image cards with the Pavu studio's engine and writes them to a folder "
         "(a deck of several cards goes into a new folder of its own; existing files are never replaced). "
         "Returns the files with their sizes, each card's layout report and a small preview of the first card. "
         "A card whose text does not fit is an error unless allowCut is set. Call list_styles for the valid ids."},
        {"inputSchema",
         {{"type", "object"},
          {"properties",
           {{"text", str("The deck text (UTF-8, at most 5 MB): '# title', '## heading', **bold**, ==highlight==; "
                         "a line '===' starts the next card")},
            {"autoPaging", {{"type", "boolean"}, {"description", "page a long text into cards automatically"}}},
            {"theme", str("theme id (list_styles); default: the studio's last style")},
            {"ratio", str("ratio id such as 3:4, 1:1 or 16:9 (list_styles)")},
            {"font", str("font id (list_styles)")},
            {"recipe", str("a TESSARO:v1: recipe code; the options above override it")},
            {"format", str("image format id such as png, jpeg or webp (list_styles)")},
            {"scale", {{"type", "integer"}, {"description", "pixel scale of the export size (list_styles)"}}},
            {"folder", str("folder to write into; default: the studio's export folder")},
            {"allowCut", {{"type", "boolean"}, {"description", "write cards whose text does not fit, cut with ……"}}}}},
          {"required", {"text"}},
          {"additionalProperties", false}}},
        {"outputSchema",
         {{"type", "object"},
          {"properties",
           {{"folder", {{"type", {"string", "null"}}, {"description", "the deck's folder; null for a single card"}}},
            {"files", {{"type", "array"}, {"items", file}}},
            {"warnings", {{"type", "array"}, {"items", {{"type", "string"}}}}}}},
          {"required", {"folder", "files", "warnings"}}}},
    };
}

Json listStylesTool() {
    // Wraps an item schema as an array schema, for each list that list_styles returns.
    auto listOf = [](Json item) { return Json{{"type", "array"}, {"items", std::move(item)}}; };
    Json named = {{"type", "object"}, {"properties", {{"id", {{"type", "string"}}}, {"name", {{"type", "string"}}}}}, {"required", {"id", "name"}}};
    // theme and font are copies of named with extra properties, so named itself keeps only id and
    // name for ratios, highlight styles and formats.
    Json theme = named;
    theme["properties"]["description"] = {{"type", "string"}};
    theme["properties"]["dark"] = {{"type", "boolean"}};
    Json font = named;
    font["properties"]["offline"] = {{"type", "boolean"}, {"description", "drawn without a network (installed or imported)"}};
    return {
        {"name", "list_styles"},
        {"title", "List styles"},
        {"description", "The themes (id, name, short description), card ratios, fonts (and whether each works offline), "
                        "highlight styles, image formats and scales that render_cards takes."},
        {"inputSchema", {{"type", "object"}, {"properties", Json::object()}, {"additionalProperties", false}}},
        {"outputSchema",
         {{"type", "object"},
          {"properties",
           {{"themes", listOf(theme)},
            {"ratios", listOf(named)},
            {"fonts", listOf(font)},
            {"highlightStyles", listOf(named)},
            {"formats", listOf(named)},
            {"scales", listOf({{"type", "integer"}})}}},
          {"required", {"themes", "ratios", "fonts", "highlightStyles", "formats", "scales"}}}},
    };
}

Json describeRecipeTool() {
    return {
        {"name", "describe_recipe"},
        {"title", "Describe a recipe code"},
        {"description", "What a Pavu recipe code (TESSARO:v1:...) sets: theme, font, ratio, background, highlight and "
                        "the other style fields, in words and as fields."},
        {"inputSchema",
         {{"type", "object"},
          {"properties", {{"code", str("the recipe code")}}},
          {"required", {"code"}},
          {"additionalProperties", false}}},
        {"outputSchema",
         {{"type", "object"},
          {"properties",
           {{"name", {{"type", "string"}}}, {"summary", {{"type", "string"}}}, {"fields", {{"type", "object"}}}}},
          {"required", {"name", "summary", "fields"}}}},
    };
}

// Absent and null both give nullopt; an empty string comes back as it is, and the caller decides
// what empty means. A number such as 3 for theme throws "theme must be a string".
std::optional<std::string> optString(const Json& args, const char* key) {
    if (!args.contains(key) || args[key].is_null()) return std::nullopt;
    if (!args[key].is_string()) throw ToolError(std::string(key) + " must be a string");
    return args[key].get<std::string>();
}

// Absent or null counts as false, so every flag read here is off unless set to true.
bool optBool(const Json& args, const char* key) {
    if (!args.contains(key) || args[key].is_null()) return false;
    if (!args[key].is_boolean()) throw ToolError(std::string(key) + " must be true or false");
    return args[key].get<bool>();
}

}  // namespace

// The order of the tools as the client lists them.
Json mcpTools() { return Json::array({renderCardsTool(), listStylesTool(), describeRecipeTool()}); }

RenderCall readRenderCall(const Json& args, const std::function<std::string()>& defaultFolder) {
    RenderCall call;
    // A missing text becomes "" and then fails the blank check below; a non-string text throws
    // instead. The size check counts bytes before any decoding, so anything over 5 << 20 =
    // 5,242,880 bytes is refused.
    std::string text = optString(args, "text").value_or("");
    if (text.size() > kMaxDeckBytes) throw ToolError("the text is larger than 5 MB: split it into smaller decks");
    // Trimmed first: a text of only spaces and line breaks counts as empty.
    if (QString::fromUtf8(text).trimmed().isEmpty()) throw ToolError("nothing to render: the text is empty");
    call.job = {{"text", text}};
    // Only keys given as strings are copied; absent ones stay off the job so that the page's
    // defaults apply.
    for (const char* key : {"theme", "ratio", "font", "recipe", "format"})
        if (auto v = optString(args, key)) call.job[key] = *v;
    // Only an integer JSON number passes: 2.5 or the string "2" is refused. Its range is not
    // checked here.
    if (args.contains("scale") && !args["scale"].is_null()) {
        if (!args["scale"].is_number_integer()) throw ToolError("scale must be a whole number");
        call.job["scale"] = args["scale"];
    }
    // autoPaging goes to the page under the key carousel, and only when true.
    if (optBool(args, "autoPaging")) call.job["carousel"] = true;
    call.allowCut = optBool(args, "allowCut");
    // An empty folder string counts as not given. A given folder is made absolute against the
    // working folder and normalised, so "out/../cards" becomes the working folder's "cards".
    if (auto folder = optString(args, "folder"); folder && !folder->empty()) {
        call.folder = pathUTF8(fs::absolute(utf8Path(*folder)).lexically_normal());
    } else {
        // The callback gives "" when there is no export folder and no Downloads folder.
        call.folder = defaultFolder();
        if (call.folder.empty()) throw ToolError("no export folder is set and there is no Downloads folder: give folder");
    }
    return call;
}

Json toolResult(const Json& value, bool structured, Json extraContent) {
    // The text copy is one compact line (indent -1), with invalid UTF-8 replaced rather than
    // throwing; extra content such as a preview follows it.
    Json content = Json::array({{{"type", "text"}, {"text", value.dump(-1, ' ', false, Json::error_handler_t::replace)}}});
    for (auto& c : extraContent) content.push_back(std::move(c));
    Json result = {{"content", content}};
    // structuredContent is added only for clients that take structured results; the text copy is
    // always there.
    if (structured) result["structuredContent"] = value;
    return result;
}

Json toolError(const std::string& message) {
    // A failed call carries only its message as text, with isError set.
    return {{"content", Json::array({{{"type", "text"}, {"text", message}}})}, {"isError", true}};
}

}  // namespace pavu
