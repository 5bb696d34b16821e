#pragma once
// The little HTTP the streamer speaks: requests parsed from what a client
// sent, responses serialised with an empty body.

#include <map>
#include <string>

namespace brenlow::net {

class HTTPRequest {
public:
    // Parses a request: the request line, header lines up to the empty line,
    // then the body. Lines may end with CR LF or with a bare LF.
    explicit HTTPRequest(const std::string& message);

    const std::string& getMethod() const { return method_; }
    const std::string& getTarget() const { return target_; }
    const std::string& getVersion() const { return version_; }
    // The value of a header, "" when it was not sent.
    std::string getValue(const std::string& name) const;
    const std::string& getBody() const { return body_; }

private:
    std::string method_;
    std::string target_;
    std::string version_;
    std::map<std::string, std::string> headers_;
    std::string body_;
};

class HTTPResponse {
public:
    void setVersion(const std::string& version) { version_ = version; }
    void setStatusCode(int code) { statusCode_ = code; }
    void setStatusText(const std::string& text) { statusText_ = text; }
    void setValue(const std::string& name, const std::string& value) { headers_[name] = value; }
    // Status line, header lines, empty line, body; lines end with CR LF.
    std::string serialize() const;

private:
    std::string version_;
    int statusCode_ = 0;
    std::string statusText_;
    std::map<std::string, std::string> headers_;
    std::string body_;
};

// Where the first request in the bytes ends (just after its empty line), or
// 0 while the empty line has not arrived.
size_t findRequestEnd(const std::string& data);

} // namespace brenlow::net
