#pragma once
// The head of an HTTP/1.1 request (request line and header lines), read as its bytes
// arrive, within fixed bounds: nothing a client sends before its body can make the host
// hold more than `maxBytes` for it.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pavu {

struct HeadLimits {
    size_t maxBytes = 16 * 1024;  // request line, header lines and the blank line
    size_t maxHeaders = 100;
};

struct RequestHead {
    std::string method;
    std::string path;   // percent-decoded, without the query
    std::string query;  // as sent, without the '?'
    std::vector<std::pair<std::string, std::string>> headers;

    // The first header of that name (any case), empty when there is none.
    std::string header(std::string_view name) const;
    // The first query parameter of that name, percent-decoded.
    std::string queryParam(std::string_view name) const;
};

// Where the bytes received so far stand. `status` is 0 while the head is incomplete,
// 200 when it is complete, else the status to refuse it with: 400 malformed, 431 past the
// limits, 505 not HTTP/1.x.
struct HeadScan {
    int status = 0;
    RequestHead head;
};

// Collects a request head as its bytes arrive; each byte is looked at once.
class RequestHeadReader {
public:
    explicit RequestHeadReader(HeadLimits limits = {}) : limits_(limits) {}

    // How many more bytes it takes; a read should ask for no more.
    size_t room() const { return limits_.maxBytes - buf_.size(); }
    HeadScan add(std::string_view bytes);
    // Bytes that came after the head (the start of the body), once it is complete.
    std::string_view rest() const { return std::string_view(buf_).substr(headLength_); }

private:
    HeadLimits limits_;
    std::string buf_;
    size_t scanned_ = 0, lines_ = 0, headLength_ = 0;
};

// "%41b+" -> "Ab+" (or "Ab " with `plusIsSpace`); an invalid escape is kept as it is.
std::string percentDecode(std::string_view s, bool plusIsSpace = false);

}  // namespace pavu
