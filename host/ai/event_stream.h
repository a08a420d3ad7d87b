#pragma once
#include <string>
#include <string_view>

namespace pavu {

// Reads a streamed answer (server-sent events) piece by piece and collects its text:
// `choices[0].delta.content` for the OpenAI-compatible protocol, the `text_delta` of
// content blocks for the Anthropic one. An error event keeps its message.
class EventStreamText {
public:
    explicit EventStreamText(bool anthropic) : anthropic_(anthropic) {}

    // Whether an answer that starts with `firstBytes` and has this content type is a stream.
    static bool looksLikeStream(std::string_view contentType, std::string_view firstBytes);

    // Takes the next bytes; returns true when the text grew.
    bool feed(std::string_view bytes);
    // The stream ended: a last event without its blank line still counts.
    void finish();

    const std::string& text() const { return text_; }
    // The message of an error event; empty when there was none.
    const std::string& error() const { return error_; }

private:
    void line(std::string_view l);
    void dispatch();

    bool anthropic_;
    std::string pending_;  // bytes after the last line break
    std::string data_;     // data lines of the event being read
    std::string text_, error_;
};

}  // namespace pavu
