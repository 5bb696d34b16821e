/*
 * Splits the text of an HTTP request into its parts, builds the text of a response and finds where
 * a request ends in a growing buffer. The parser walks the message once with a position that the
 * line and word helpers move forward, so the order of the reads is the order of the format.
 * Malformed input raises no error; what is absent comes out as an empty string.
 */
#include "ui/graphics/mjpeg/HTTPMessage.h"

namespace brenlow::net {

namespace {
// The next line from pos (without its LF and a CR before it); pos moves
// behind the LF, or to the end.
std::string nextLine(const std::string& text, size_t& pos)
{
    const size_t end = text.find('\n', pos);
    // Without a further LF the rest of the text counts as the line, and pos at the end stops the
    // caller's loop.
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::string nextWord(const std::string& line, size_t& pos)
{
    const size_t end = line.find(' ', pos);
    std::string word = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? line.size() : end + 1;
    return word;
}
} // namespace

HTTPRequest::HTTPRequest(const std::string& message)
{
    size_t pos = 0;
    // "GET /eye HTTP/1.1" gives "GET", "/eye" and "HTTP/1.1"; a line of one word leaves target and
    // version empty.
    const std::string requestLine = nextLine(message, pos);
    size_t at = 0;
    method_ = nextWord(requestLine, at);
    target_ = nextWord(requestLine, at);
    version_ = requestLine.substr(at);

    while (pos < message.size()) {
        const std::string line = nextLine(message, pos);
        if (line.empty())
            break;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        size_t valueStart = colon + 1;
        while (valueStart < line.size() && line[valueStart] == ' ')
            ++valueStart;
        // A header sent twice keeps its last value.
        headers_[line.substr(0, colon)] = line.substr(valueStart);
    }
    body_ = message.substr(pos);
}

std::string HTTPRequest::getValue(const std::string& name) const
{
    auto found = headers_.find(name);
    return found == headers_.end() ? std::string() : found->second;
}

std::string HTTPResponse::serialize() const
{
    std::string out = version_ + " " + std::to_string(statusCode_) + " " + statusText_ + "\r\n";
    // The map yields the headers sorted by name, not in the order they were set.
    for (const auto& [name, value] : headers_)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    out += body_;
    return out;
}

size_t findRequestEnd(const std::string& data)
{
    // An empty line: LF, optional CR, LF.
    for (size_t at = data.find('\n'); at != std::string::npos; at = data.find('\n', at + 1)) {
        // For "GET / HTTP/1.1" with two CR LF pairs the first LF is at 15, CR at 16 and LF at 17,
        // so the result is 18. A real end is at least 2, which leaves 0 free to mean none.
        size_t next = at + 1;
        if (next < data.size() && data[next] == '\r')
            ++next;
        if (next < data.size() && data[next] == '\n')
            return next + 1;
    }
    return 0;
}

} // namespace brenlow::net
