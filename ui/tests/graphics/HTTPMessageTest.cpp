// The streamer's HTTP requests and responses, and its loopback test.

#include "ui/graphics/mjpeg/HTTPMessage.h"
#include "ui/graphics/mjpeg/Socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

using brenlow::net::findRequestEnd;
using brenlow::net::HTTPRequest;
using brenlow::net::HTTPResponse;

// Each raw text goes through the constructor once and every getter is checked against it, so a
// case pins the whole parse rather than one field.
TEST(HTTPRequest, ParsesRequestLineHeadersAndBody)
{
    struct Case {
        const char* raw;
        const char* method;
        const char* target;
        const char* version;
        const char* host;
        const char* body;
    };
    // Bare "\n" line ends are accepted like "\r\n", blanks before a header value are dropped, and
    // parts that are absent come back as empty strings. Of two Host lines the later wins: "a" then
    // "b" gives "b".
    const Case cases[] = {
        {"GET /bgr HTTP/1.1\r\nHost: localhost:8080\r\nAccept: */*\r\n\r\n", "GET", "/bgr", "HTTP/1.1",
         "localhost:8080", ""},
        {"POST /bgr?x=1 HTTP/1.0\r\nHost: a\r\nHost: b\r\n\r\nbody bytes", "POST", "/bgr?x=1", "HTTP/1.0", "b",
         "body bytes"},
        {"GET /bgr HTTP/1.0\nHost:  spaced\n\n", "GET", "/bgr", "HTTP/1.0", "spaced", ""},
        {"GET /\r\n\r\n", "GET", "/", "", "", ""},
        {"\r\n\r\n", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        const HTTPRequest request(c.raw);
        EXPECT_EQ(request.getMethod(), c.method) << c.raw;
        EXPECT_EQ(request.getTarget(), c.target) << c.raw;
        EXPECT_EQ(request.getVersion(), c.version) << c.raw;
        EXPECT_EQ(request.getValue("Host"), c.host) << c.raw;
        EXPECT_EQ(request.getBody(), c.body) << c.raw;
    }
}

TEST(HTTPRequest, FindsWhereARequestEnds)
{
    struct Case {
        const char* data;
        size_t end;
    };
    // The result is the offset just past the empty line, and 0 means the request is not complete
    // yet. With one header: 17 + 2 for the request line, 7 + 2 for Host and 2 for the empty line
    // make 30. Bytes after that, such as "GET /next", are not counted.
    const Case cases[] = {
        {"", 0},
        {"GET /bgr HTTP/1.1\r\nHost: x\r\n", 0},
        {"GET /bgr HTTP/1.1\r\nHost: x\r\n\r\n", 30},
        {"GET /bgr HTTP/1.1\r\n\r\nGET /next", 21},
        {"GET /bgr HTTP/1.0\n\n", 19},
        {"GET /bgr HTTP/1.1\r\nHost: x\r\n\r", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findRequestEnd(c.data), c.end) << c.data;
}

TEST(HTTPResponse, SerialisesStatusLineHeadersAndEmptyLine)
{
    HTTPResponse notFound;
    notFound.setVersion("HTTP/1.1");
    notFound.setStatusCode(404);
    notFound.setStatusText("Not Found");
    // With no headers set, the empty line follows the status line directly.
    EXPECT_EQ(notFound.serialize(), "HTTP/1.1 404 Not Found\r\n\r\n");

    HTTPResponse ok;
    ok.setVersion("HTTP/1.0");
    ok.setStatusCode(200);
    ok.setStatusText("OK");
    ok.setValue("Pragma", "no-cache");
    ok.setValue("Pragma", "no-cache, again");
    EXPECT_EQ(ok.serialize(), "HTTP/1.0 200 OK\r\nPragma: no-cache, again\r\n\r\n");
}

TEST(StreamSockets, LoopbackAddresses)
{
    struct Case {
        const char* address;
        bool loopback;
    };
    const Case cases[] = {
        {"127.0.0.1", true},  {"127.1.2.3", true},          {"10.0.0.1", false},
        {"0.0.0.0", false},   {"192.168.1.5", false},       {"::1", true},
        {"::", false},        {"::ffff:127.0.0.1", true},   {"::ffff:10.0.0.1", false},
        {"fe80::1", false},
    };
    for (const Case& c : cases) {
        sockaddr_storage storage{};
        if (std::string(c.address).find(':') == std::string::npos) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
            v4->sin_family = AF_INET;
            ASSERT_EQ(inet_pton(AF_INET, c.address, &v4->sin_addr), 1);
        } else {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
            v6->sin6_family = AF_INET6;
            ASSERT_EQ(inet_pton(AF_INET6, c.address, &v6->sin6_addr), 1);
        }
        EXPECT_EQ(brenlow::net::isLoopbackAddress(reinterpret_cast<const sockaddr*>(&storage)), c.loopback)
            << c.address;
    }
    // A null address is a permitted argument and counts as not loopback.
    EXPECT_FALSE(brenlow::net::isLoopbackAddress(nullptr));
}
