// brakka-replay --send's reading of a board's address and of its answer: what a wrong address,
// a cut-off or chunked answer and the board's JSON give.
#include "tools/replay/http_post.h"

#include <gtest/gtest.h>

#include <string>

// Runs literal strings through the address reader, the request builder, the answer reader and the
// JSON lookup, and checks what comes back. The two table tests loop over their cases: an accepted
// one has its parsed fields compared, a refused one has its reason looked at. An address parsed by
// ParseHttpAddress is also what HttpPostRequest builds on, so the second test covers the two
// together.
TEST(HttpAddressTest, AddressesAndTheirRefusals) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        const char* port;
        const char* path;
        const char* why;  // part of the reason, when refused
    };
    // Without a port or path the parser gives 80 and "/", and an IPv6 host loses its brackets.
    // Ports 0 and 65536 lie just outside the range 1 to 65535. The last address holds a line
    // break, which would start a header of its own if copied into a request.
    const Case cases[] = {
        {"http://127.0.0.1:8787/", true, "127.0.0.1", "8787", "/", ""},
        {"http://localhost", true, "localhost", "80", "/", ""},
        {"http://[::1]:9000/board/", true, "::1", "9000", "/board/", ""},
        {"http://[::1]/", true, "::1", "80", "/", ""},
        {"https://board.example.org/", false, "", "", "", "https"},
        {"ftp://x/", false, "", "", "", "http://"},
        {"http://", false, "", "", "", "no host"},
        {"http://:80/", false, "", "", "", "no host"},
        {"http://x:0/", false, "", "", "", "port"},
        {"http://x:65536/", false, "", "", "", "port"},
        {"http://x:8a/", false, "", "", "", "port"},
        {"http://[::1/", false, "", "", "", "["},
        {"http://x/a b", false, "", "", "", "space"},
        {"http://x/\r\nHost: y", false, "", "", "", "control"},
    };
    for (const Case& c : cases) {
        HttpAddress address;
        std::string why;
        EXPECT_EQ(ParseHttpAddress(c.url, &address, &why), c.ok) << c.url << ": " << why;
        if (c.ok) {
            EXPECT_EQ(address.host, c.host) << c.url;
            EXPECT_EQ(address.port, c.port) << c.url;
            EXPECT_EQ(address.path, c.path) << c.url;
        } else {
            // Only a fragment of the reason is compared, so its wording may change as long as the
            // fragment stays.
            EXPECT_NE(why.find(c.why), std::string::npos) << c.url << ": " << why;
        }
    }
}

TEST(HttpAddressTest, TheRequestNamesItsHostAndLength) {
    HttpAddress address;
    std::string why;
    ASSERT_TRUE(ParseHttpAddress("http://[::1]:9000/", &address, &why));
    const std::string request =
        HttpPostRequest(address, "/api/records?name=A", "application/octet-stream", {1, 2, 3});
    // rfind with position 0 can match only at the start, which makes this a prefix test. The
    // brackets the parser took off must be back, or the colons of ::1 would run into the port's.
    EXPECT_EQ(request.rfind("POST /api/records?name=A HTTP/1.1\r\nHost: [::1]:9000\r\n", 0), 0u);
    EXPECT_NE(request.find("\r\nContent-Length: 3\r\n"), std::string::npos);
    // Seven characters are the four that end the headers and the three body bytes, so nothing may
    // follow the body.
    EXPECT_EQ(request.substr(request.size() - 7), "\r\n\r\n\x01\x02\x03");
}

TEST(HttpAnswerTest, AnswersWholeCutAndChunked) {
    struct Case {
        const char* what;
        std::string received;
        bool ok;
        int status;
        const char* body;
    };
    // A length of 9 counts the eight characters of {"id":1} and its newline, while a length of 2
    // leaves "trailing" out. Chunk sizes are hexadecimal: ff promises 255 bytes and three arrive.
    const Case cases[] = {
        {"with a length", "HTTP/1.1 201 Created\r\nContent-Length: 9\r\n\r\n{\"id\":1}\n", true,
         201, "{\"id\":1}\n"},
        {"the length's header in any case", "HTTP/1.1 422 X\r\ncontent-LENGTH: 2\r\n\r\n{}trailing",
         true, 422, "{}"},
        {"to the close", "HTTP/1.0 409 Conflict\r\n\r\n{\"error\":\"x\"}", true, 409,
         "{\"error\":\"x\"}"},
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
         true, 200, "abcde"},
        {"cut inside its length", "HTTP/1.1 201 Created\r\nContent-Length: 50\r\n\r\n{\"id\"",
         false, 0, ""},
        {"cut inside a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nff\r\nabc",
         false, 0, ""},
        {"a chunk size that is no number",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n", false, 0, ""},
        {"no end of its headers", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n", false, 0, ""},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", false, 0, ""},
        {"no status", "HTTP/1.1 \r\n\r\n", false, 0, ""},
    };
    for (const Case& c : cases) {
        HttpAnswer answer;
        std::string why;
        EXPECT_EQ(ParseHttpAnswer(c.received, &answer, &why), c.ok) << c.what << ": " << why;
        if (c.ok) {
            EXPECT_EQ(answer.status, c.status) << c.what;
            EXPECT_EQ(answer.body, c.body) << c.what;
        } else {
            // The status and body in a refused row are fillers that are not compared.
            EXPECT_FALSE(why.empty()) << c.what;
        }
    }
}

TEST(HttpAnswerTest, TheBoardsJsonValues) {
    // Spacing around colons and commas differs on purpose, and the error text holds escaped quotes
    // and an escaped newline.
    const std::string json =
        "{\"id\": 12, \"rank\":3,\"score\" : 450, \"error\": \"refused: a \\\"quoted\\\" "
        "name\\nline\", \"frames\":11005}";
    EXPECT_EQ(JsonValue(json, "id"), "12");
    EXPECT_EQ(JsonValue(json, "rank"), "3");
    EXPECT_EQ(JsonValue(json, "score"), "450");
    EXPECT_EQ(JsonValue(json, "frames"), "11005");
    EXPECT_EQ(JsonValue(json, "error"), "refused: a \"quoted\" name\nline");
    // A missing key and a key with no value both give an empty string, whereas a string cut before
    // its closing quote gives the part that arrived.
    EXPECT_EQ(JsonValue(json, "token"), "");
    EXPECT_EQ(JsonValue("{\"rank\"", "rank"), "");
    EXPECT_EQ(JsonValue("{\"error\":\"cut", "error"), "cut");
}
