/*
 * Turns a server-sent-events byte stream into collected answer text. feed splits the incoming
 * bytes into lines and keeps any unfinished tail in pending_. line gathers the data lines of one
 * event into data_, and a blank line makes dispatch parse that data as JSON and append its text,
 * or record an error message. finish must be called once the stream ends, so a last line or event
 * without its terminator still counts. anthropic_ chooses which event shape carries the text.
 */
#include "event_stream.h"

#include "ai/providers.h"
#include "ai/text.h"
#include "service/json_reader.h"

namespace pavu {

namespace {

// Gives empty text for a non-object, a missing key or a non-string value, so callers can compare
// the result without checking types first.
std::string textAt(const Json& j, const char* key) {
    if (!j.is_object()) return {};
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Returns a static null Json when nothing is found, so lookups can be chained as
// memberOf(memberOf(x, "a"), "b") with no checks between them.
const Json& memberOf(const Json& j, const char* key) {
    static const Json none;
    if (!j.is_object()) return none;
    auto it = j.find(key);
    return it == j.end() ? none : *it;
}

// `error` as a text or an object with `message`, as the services send it.
std::string errorMessage(const Json& event) {
    const Json& err = memberOf(event, "error");
    if (err.is_string()) return err.get<std::string>();
    std::string msg = textAt(err, "message");
    // An error object with no text message is shown as its whole JSON; invalid UTF-8 is replaced
    // rather than thrown on.
    if (msg.empty() && err.is_object()) msg = err.dump(-1, ' ', false, Json::error_handler_t::replace);
    return msg;
}

}  // namespace

bool EventStreamText::looksLikeStream(std::string_view contentType, std::string_view firstBytes) {
    if (contentType.find("text/event-stream") != std::string_view::npos) return true;
    // Leading whitespace is skipped, so an answer starting with "\r\n: ping" still counts as a
    // stream.
    size_t start = firstBytes.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return false;
    std::string_view head = firstBytes.substr(start);
    return head.starts_with("data:") || head.starts_with("event:") || head.starts_with(":");
}

bool EventStreamText::feed(std::string_view bytes) {
    size_t before = text_.size();
    pending_.append(bytes);
    size_t from = 0;
    // Each complete line is handled and `from` moves past its newline: with pending "data:
    // a\ndat", "data: a" is handled and "dat" waits for more bytes.
    for (size_t nl; (nl = pending_.find('\n', from)) != std::string::npos; from = nl + 1) {
        std::string_view l(pending_.data() + from, nl - from);
        if (l.ends_with('\r')) l.remove_suffix(1);
        line(l);
    }
    // The erase waits until after the loop because each `l` is a view into pending_, and erasing
    // earlier would leave it dangling.
    pending_.erase(0, from);
    // Error events and empty deltas leave the size unchanged, so they return false.
    return text_.size() > before;
}

void EventStreamText::finish() {
    if (!pending_.empty()) line(pending_);
    pending_.clear();
    dispatch();
}

void EventStreamText::line(std::string_view l) {
    // A blank line ends the event.
    if (l.empty()) return dispatch();
    if (!l.starts_with("data:")) return;  // comments, event names and ids carry no text
    l.remove_prefix(5);
    // Only one space after "data:" is dropped, so further spaces stay part of the text.
    if (l.starts_with(' ')) l.remove_prefix(1);
    if (!data_.empty()) data_ += '\n';
    data_.append(l);
}

void EventStreamText::dispatch() {
    // A moved-from string has an unspecified value, so the clear makes sure the next event starts
    // empty.
    std::string data = std::move(data_);
    data_.clear();
    if (data.empty() || data == "[DONE]") return;
    Json event = parseJson(data);
    if (!event.is_object()) return;
    // An `error` member that is null does not count as an error.
    if (event.contains("error") && !event["error"].is_null()) {
        error_ = errorMessage(event);
        return;
    }
    if (anthropic_) {
        const Json& delta = memberOf(event, "delta");
        if (textAt(event, "type") == "content_block_delta" && textAt(delta, "type") == "text_delta")
            text_ += textAt(delta, "text");
        return;
    }
    const Json& choices = memberOf(event, "choices");
    if (choices.is_array() && !choices.empty())
        text_ += extractTextContent(memberOf(memberOf(choices[0], "delta"), "content"));
}

}  // namespace pavu
