#include "net/IdDateTime.h"
#include "net/IdHTTP.h"
#include "net/IdURI.h"
#include "tests/net/HttpTestSupport.h"
#include "tests/support/LoopbackStack.h"
#include "tests/support/MemoryStack.h"
#include "tests/support/ScriptedServer.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace testsupport;
using nettest::kDefaultRequest;
using nettest::OutcomeOf;

struct ReplyCase {
    const char *name;
    std::string reply;
    PeerEnd end;
    int statusCode;
    std::string statusText;
    std::string body;
    std::string outcome = "none";
    std::string message = {};
    bool connectedAfter = false;
    std::string url = "http://www.fastcar.com";
    std::string request = kDefaultRequest;
};

const ReplyCase kReplies[] = {
    {"LengthOk", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", PeerEnd::Silent, 200,
     "200 OK", "hello", "none", "", true},
    {"NoReason", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nhi", PeerEnd::Silent, 200, "200", "hi",
     "none", "", true},
    {"Found", "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 5\r\n\r\nmoved",
     PeerEnd::Silent, 302, "302 Found", "moved", "EIdProtocolReplyError", "302 Found", true},
    {"OkWithLocation", "HTTP/1.1 200 OK\r\nLocation: /x\r\nContent-Length: 2\r\n\r\nok",
     PeerEnd::Silent, 200, "200 OK", "ok", "EIdProtocolReplyError", "200 OK", true},
    {"NotFound10", "HTTP/1.0 404 Not Found\r\n\r\n<h1>gone</h1>", PeerEnd::Close, 404,
     "404 Not Found", "<h1>gone</h1>", "EIdProtocolReplyError", "404 Not Found"},
    {"ServerError", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\n\r\noops",
     PeerEnd::Silent, 500, "500 Internal Server Error", "oops", "EIdProtocolReplyError",
     "500 Internal Server Error", true},
    {"TwoBlanks", "HTTP/1.1  200 OK\r\nContent-Length: 2\r\n\r\nhi", PeerEnd::Silent, 0, " 200 OK",
     "", "EConvertError", "'' is not a valid integer value", true},
    {"LengthZeroIsEmpty", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", PeerEnd::Silent, 200,
     "200 OK", "", "none", "", true},
    {"RedirectEmptyKeepAlive", "HTTP/1.1 301 Moved Permanently\r\nContent-Length: 0\r\n\r\n",
     PeerEnd::Silent, 301, "301 Moved Permanently", "", "EIdProtocolReplyError",
     "301 Moved Permanently", true},
    {"UntilClose", "HTTP/1.1 200 OK\r\n\r\nall of it", PeerEnd::Close, 200, "200 OK", "all of it"},
    {"Chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
     PeerEnd::Silent, 200, "200 OK", "hello", "none", "", true},
    {"ChunkedTwoChunks",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: "
     "chunked\r\n\r\n3\r\nabc\r\nA\r\n0123456789\r\n0\r\n\r\n",
     PeerEnd::Silent, 200, "200 OK", "abc0123456789", "none", "", true},
    {"ChunkExtension",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;name=v\r\nhello\r\n0\r\n\r\n",
     PeerEnd::Silent, 200, "200 OK", "hello", "none", "", true},
    {"ChunkedCapital",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
     PeerEnd::Silent, 200, "200 OK", "hello", "none", "", true},
    {"ConnectionClose", "HTTP/1.1 200 OK\r\nConnection:  Close \r\nContent-Length: 1\r\n\r\nx",
     PeerEnd::Silent, 200, "200 OK", "x"},
    {"Version10Closes", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx", PeerEnd::Silent, 200,
     "200 OK", "x"},
    {"NotModifiedHasNoBody", "HTTP/1.1 304 Not Modified\r\n\r\n", PeerEnd::Silent, 304,
     "304 Not Modified", "", "EIdProtocolReplyError", "304 Not Modified", true},
    {"NoContent", "HTTP/1.1 204 No Content\r\n\r\n", PeerEnd::Silent, 204, "204 No Content", "",
     "none", "", true},
    {"CloseBeforeStatus", "", PeerEnd::Close, 0, "", "", "EIdConnClosedGracefully",
     "Connection Closed Gracefully."},
    {"CloseMidBody", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf.", PeerEnd::Close, 200,
     "200 OK", "half.", "EIdConnClosedGracefully", "Connection Closed Gracefully."},
    {"ResetMidBody", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf.", PeerEnd::Reset, 200,
     "200 OK", "half.", "EIdSocketError 10054",
     "Socket Error # 10054\r\nConnection reset by peer."},
    {"BadContentRange", "HTTP/1.1 206 Partial\r\nContent-Range: bytes x-4/10\r\n\r\n",
     PeerEnd::Silent, 206, "206 Partial", "", "EConvertError", "'x' is not a valid integer value",
     true},
    {"PortAndFragment", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", PeerEnd::Silent, 200,
     "200 OK", "", "none", "", true, "http://www.fastcar.com:8080/a/b.html#frag",
     "GET /a/b.html HTTP/1.1\r\nHost: www.fastcar.com\r\nAccept: text/html, */*\r\n"
     "User-Agent: Mozilla/3.0 (compatible; Nimbrel)\r\n\r\n"},
    {"QueryTarget", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", PeerEnd::Silent, 200, "200 OK",
     "", "none", "", true, "http://search.yahoo.com/search?p=link%3Ax",
     "GET /search?p=link%3Ax HTTP/1.1\r\nHost: search.yahoo.com\r\nAccept: text/html, */*\r\n"
     "User-Agent: Mozilla/3.0 (compatible; Nimbrel)\r\n\r\n"},
};

void PrintTo(const ReplyCase &c, std::ostream *os) {
    *os << c.name;
}

std::vector<std::string> CutAtRandom(const std::string &bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t size = std::uniform_int_distribution<std::size_t>(1, 9)(random);
        pieces.push_back(bytes.substr(at, size));
        at += size;
    }
    return pieces;
}

class ReplyTest : public ::testing::TestWithParam<ReplyCase> {
protected:
    void Check(net::TIdHTTP &client, const base::TMemoryStream &stream,
               const nettest::Outcome &outcome, const std::string &sent) {
        const auto &c = GetParam();
        EXPECT_EQ(outcome.kind, c.outcome);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(client.StatusCode(), c.statusCode);
        EXPECT_EQ(client.StatusText(), c.statusText);
        EXPECT_EQ(stream.Bytes(), c.body);
        EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(c.body.size()));
        EXPECT_EQ(sent, c.request);
    }
};

TEST_P(ReplyTest, WholeOrInPiecesGivesTheSameResult) {
    const auto &c = GetParam();
    for (unsigned seed = 0; seed < 8; ++seed) {
        SCOPED_TRACE(seed);
        auto network = std::make_shared<MemoryNetwork>();
        const net::NetworkContext stack = testsupport::MemoryNetworkContext(network);
        std::vector<std::string> pieces =
            seed == 0 ? std::vector<std::string>{c.reply} : CutAtRandom(c.reply, seed);
        network->Enqueue({pieces, c.end});
        net::TIdHTTP client(stack);
        base::TMemoryStream stream;
        const auto outcome = OutcomeOf([&] { client.FetchToStream(c.url, stream); });
        Check(client, stream, outcome, network->Sent().at(0));
        if (c.end == PeerEnd::Silent) {
            EXPECT_EQ(client.Connected(), c.connectedAfter);
        }
    }
}

TEST_P(ReplyTest, OverTcpGivesTheSameResult) {
    const auto &c = GetParam();
    ScriptedServer server;
    Step last = c.end == PeerEnd::Close ? Close() : c.end == PeerEnd::Reset ? Reset() : Silent();
    server.Enqueue(
        {ReadRequest(), SendCut(c.reply, 3), Pause(Millis(c.end == PeerEnd::Reset)), last});
    const testsupport::LoopbackNetwork stack(server.Port());
    net::TIdHTTP client(stack.Context());
    client.ReadTimeout = 2000;
    base::TMemoryStream stream;
    std::string url = c.url;
    if (const auto port = url.find(":8080"); port != std::string::npos)
        url.replace(port + 1, 4, std::to_string(server.Port()));
    const auto outcome = OutcomeOf([&] { client.FetchToStream(url, stream); });
    client.CloseConnection();
    ASSERT_TRUE(server.WaitForFinished(1));
    Check(client, stream, outcome, server.Requests().at(0));
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyTest, ::testing::ValuesIn(kReplies),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(HttpClient, UrlPortIsUsedAndCallersPortIsReplaced) {
    ScriptedServer server;
    server.Enqueue(Respond(HttpReply(200, "x")));
    const testsupport::LoopbackNetwork stack(server.Port());
    net::TIdHTTP client(stack.Context());
    client.Port = 8080;
    client.FetchText("http://www.fastcar.com/");
    EXPECT_EQ(client.Port, 80);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/p";
    server.Enqueue(Respond(HttpReply(200, "y")));
    EXPECT_EQ(client.FetchText(url), "y");
    EXPECT_EQ(client.Port, server.Port());
    EXPECT_EQ(server.Requests().at(1).substr(0, 34), "GET /p HTTP/1.1\r\nHost: 127.0.0.1\r\n");
}

TEST(HttpClient, FetchTextReturnsNothingForAnErrorPage) {
    auto network = std::make_shared<MemoryNetwork>();
    const net::NetworkContext stack = testsupport::MemoryNetworkContext(network);
    network->Enqueue({{"HTTP/1.0 404 Not Found\r\n\r\nmissing"}, PeerEnd::Close});
    net::TIdHTTP client(stack);
    std::string text = "unchanged";
    EXPECT_THROW(text = client.FetchText("http://www.fastcar.com/"), net::EIdProtocolReplyError);
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(client.StatusCode(), 404);
}

// A caller that decides by the status takes only a real HTTP/1.x status line; the web check
// reads any first line as it always has.
TEST(HttpClient, StrictStatusLineTakesOnlyHttp1AndThreeDigits) {
    const std::pair<std::string, int> cases[] = {
        {"HTTP/1.1 404 Not Found", 404}, {"HTTP/1.0 200 OK", 200},
        {"HTTP/1.1 204", 204},           {"FOO 404 whatever", 0},
        {"HTTP/1.2 404 Not Found", 0},   {"HTTP/2 404", 0},
        {"http/1.1 404 Not Found", 0},   {"HTTP/1.1  404 Not Found", 0},
        {"HTTP/1.1 40 Not Found", 0},    {"HTTP/1.1 4040 Not Found", 0},
        {"HTTP/1.1 -404 Not Found", 0},  {"HTTP/1.1 40x", 0},
        {"HTTP/1.1 404\tNot Found", 0},
    };
    for (const auto &[line, status] : cases) {
        SCOPED_TRACE(line);
        auto network = std::make_shared<MemoryNetwork>();
        network->Enqueue({{line + "\r\nContent-Length: 0\r\n\r\n"}, PeerEnd::Close});
        net::TIdHTTP client(testsupport::MemoryNetworkContext(network));
        client.StrictStatusLine = true;
        const auto outcome = OutcomeOf([&] { client.FetchText("http://www.fastcar.com/"); });
        EXPECT_EQ(client.StatusCode(), status);
        if (status == 0) {
            EXPECT_EQ(outcome.kind, "EIdException");
            EXPECT_EQ(outcome.message, "The reply does not start with an HTTP/1.x status line.");
        }
    }
}

TEST(HttpClient, RefusesUrlsThatCouldInjectHeadersBeforeConnecting) {
    auto network = std::make_shared<MemoryNetwork>();
    const net::NetworkContext stack = testsupport::MemoryNetworkContext(network);
    network->Enqueue({{"HTTP/1.1 200 OK\r\n\r\n"}, PeerEnd::Close});
    for (const std::string &url :
         {std::string("http://www.a.com/\r\nX-Evil: 1"), std::string("http://www.a\n.com/"),
          std::string("http://www.a.com/\0x", 19)}) {
        net::TIdHTTP client(stack);
        EXPECT_EQ(OutcomeOf([&] { client.FetchText(url); }).message, "Invalid character in URL.");
    }
    EXPECT_EQ(network->Connections(), 0);
}

TEST(HttpClient, HttpsFailsBeforeAnyConnection) {
    auto network = std::make_shared<MemoryNetwork>();
    const net::NetworkContext stack = testsupport::MemoryNetworkContext(network);
    net::TIdHTTP client(stack);
    const auto outcome = OutcomeOf([&] { client.FetchText("HTTPS://www.fastcar.com/"); });
    EXPECT_EQ(outcome.kind, "EIdInterceptPropInvalid");
    EXPECT_EQ(outcome.message, "Intercept value is not valid");
    EXPECT_EQ(client.StatusCode(), 0);
    EXPECT_EQ(network->Connections(), 0);
}

TEST(HttpClient, ReplyFieldsComeFromTheHeaderBlock) {
    auto network = std::make_shared<MemoryNetwork>();
    net::NetworkContext stack = testsupport::MemoryNetworkContext(network);
    stack.UtcOffset = [] { return std::optional<int>(60); };
    network->Enqueue({{"HTTP/1.1 200 OK\r\nserver: Test/1\r\nX-A: one\r\n two\r\n"
                       "Content-Type: text/html\r\nContent-Range: bytes 2-5/10\r\n"
                       "Transfer-Encoding: identity\r\nContent-Length: 3\r\n"
                       "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\nabc"},
                      PeerEnd::Silent});
    net::TIdHTTP client(stack);
    client.FetchText("http://www.fastcar.com/");
    EXPECT_EQ(client.Reply().Server, "Test/1");
    EXPECT_EQ(client.Reply().ContentType, "text/html");
    EXPECT_EQ(client.Reply().ContentLength, 3);
    EXPECT_EQ(client.Reply().ContentRangeStart, 2u);
    EXPECT_EQ(client.Reply().ContentRangeEnd, 5u);
    EXPECT_DOUBLE_EQ(client.Reply().Date,
                     net::EncodeDate(1994, 11, 6) + (8 * 60 + 49 + 60) / 1440.0 + 37 / 86400.0);
    EXPECT_EQ(client.Reply().ExtraHeaders.Values("X-A"), "one two");
    EXPECT_EQ(client.Reply().ExtraHeaders.Lines(),
              (std::vector<std::string>{"X-A: one", " two", "Transfer-Encoding: identity"}));
}

TEST(HttpClient, MissingTimeZoneFailsTheRequestAfterTheStatus) {
    auto network = std::make_shared<MemoryNetwork>();
    net::NetworkContext stack = testsupport::MemoryNetworkContext(network);
    stack.UtcOffset = [] { return std::optional<int>(); };
    network->Enqueue({{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}, PeerEnd::Silent});
    net::TIdHTTP client(stack);
    const auto outcome = OutcomeOf([&] { client.FetchText("http://www.fastcar.com/"); });
    EXPECT_EQ(outcome.message, "Failed attempting to retrieve time zone information.");
    EXPECT_EQ(client.StatusCode(), 200);
}

TEST(HttpClient, RequestFieldsAreSentInTheirOrder) {
    auto network = std::make_shared<MemoryNetwork>();
    const net::NetworkContext stack = testsupport::MemoryNetworkContext(network);
    network->Enqueue({{"HTTP/1.0 200 OK\r\n\r\n"}, PeerEnd::Close});
    net::TIdHTTP client(stack);
    client.ProtocolVersion = net::TIdHTTPProtocolVersion::pv1_0;
    auto &request = client.Request();
    request.Accept.clear();
    request.AcceptLanguage = "en";
    request.Referer = "http://r/";
    request.ContentRangeStart = 5;
    request.Username = "Aladdin";
    request.Password = "open sesame";
    request.ExtraHeaders.Add("X-One: 1");
    client.FetchText("http://h/");
    EXPECT_EQ(network->Sent().at(0),
              "GET / HTTP/1.0\r\nHost: h\r\nAccept-Language: en\r\nReferer: http://r/\r\n"
              "User-Agent: Mozilla/3.0 (compatible; Nimbrel)\r\nRange: bytes=5-\r\n"
              "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\nX-One: 1\r\n\r\n");
}

TEST(HttpClient, FollowsRedirectsWhenAskedAndStopsAtTheMaximum) {
    auto network = std::make_shared<MemoryNetwork>();
    const net::NetworkContext stack = testsupport::MemoryNetworkContext(network);
    for (int i = 0; i < 20; ++i)
        network->Enqueue({{"HTTP/1.1 302 Found\r\nLocation: http://www.other.com/next\r\n"
                           "Connection: close\r\nContent-Length: 4\r\n\r\nmove"},
                          PeerEnd::Close});
    net::TIdHTTP client(stack);
    client.HandleRedirects = true;
    int notified = 0;
    client.OnRedirect = [&](net::TIdHTTP &, std::string &, int, bool &) { ++notified; };
    base::TMemoryStream stream;
    client.FetchToStream("http://www.fastcar.com/", stream);
    EXPECT_EQ(network->Connections(), 15);
    EXPECT_EQ(notified, 15);
    EXPECT_EQ(client.RedirectCount(), 0);
    EXPECT_EQ(client.Host, "www.other.com");
    EXPECT_EQ(stream.Bytes(), "move");
}

TEST(HttpClient, RedirectHandledByTheEventSucceedsWithItsLocation) {
    auto network = std::make_shared<MemoryNetwork>();
    const net::NetworkContext stack = testsupport::MemoryNetworkContext(network);
    network->Enqueue(
        {{"HTTP/1.1 301 Moved\r\nLocation: /a\r\nContent-Length: 0\r\n\r\n"}, PeerEnd::Silent});
    net::TIdHTTP client(stack);
    client.OnRedirect = [](net::TIdHTTP &, std::string &dest, int count, bool &handled) {
        EXPECT_EQ(dest, "/a");
        EXPECT_EQ(count, 1);
        dest = "/b";
        handled = true;
    };
    EXPECT_EQ(client.FetchText("http://www.fastcar.com/"), "");
    EXPECT_EQ(client.Reply().Location, "/b");
}

TEST(HttpClient, ClientReusesItsConnectionForTheSameHostAndPort) {
    auto network = std::make_shared<MemoryNetwork>();
    const net::NetworkContext stack = testsupport::MemoryNetworkContext(network);
    network->Enqueue({{"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\na",
                       "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nb"},
                      PeerEnd::Silent});
    network->Enqueue({{"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nc"}, PeerEnd::Silent});
    net::TIdHTTP client(stack);
    EXPECT_EQ(client.FetchText("http://www.a.com:80/"), "a");
    EXPECT_EQ(client.FetchText("http://WWW.A.COM:80/"), "b");
    EXPECT_EQ(client.FetchText("http://www.b.com/"), "c");
    EXPECT_EQ(network->Connections(), 2);
    EXPECT_EQ(network->OpenSockets(), 1);
}

TEST(HeaderList, ValuesFoldContinuationsAndTrimTheFront) {
    net::TIdHeaderList list;
    for (const char *line : {"X-A: one", " two", "\tthree", "x-b:\t  spaced  ", "X-C:tail ",
                             "  more", "NoColon", "X-A: second"})
        list.Add(line);
    EXPECT_EQ(list.Values("x-a"), "one two three");
    EXPECT_EQ(list.Values("X-B"), "spaced  ");
    EXPECT_EQ(list.Values("X-C"), "tail more");
    EXPECT_EQ(list.Values("Missing"), "");
    list.Remove("X-A");
    EXPECT_EQ(list.Values("X-A"), "second");
    EXPECT_EQ(list.Count(), 5u);
    list.Remove("Missing");
    EXPECT_EQ(list.Count(), 5u);
}

TEST(Uri, SplitsIntoItsParts) {
    struct Case {
        const char *url;
        net::TIdURIParts parts;
    };
    const Case cases[] = {
        {"http://host", {"http", "host", "", "/", "", ""}},
        {"http://host/search?p=abc", {"http", "host", "", "/", "search?p=abc", ""}},
        {"http://host/data/details/?url=x", {"http", "host", "", "/data/details/", "?url=x", ""}},
        {"http://host:8080/a/b#frag", {"http", "host", "8080", "/a/", "b", "frag"}},
        {"http:\\\\host\\a\\b", {"http", "host", "", "/a/", "b", ""}},
        {"/rel/doc", {"", "", "", "/rel/", "doc", ""}},
        {"doc?x=1/2", {"", "", "", "/doc?x=1/", "2", ""}},
    };
    for (const auto &c : cases) {
        const auto parts = net::TIdURI::SplitUrl(c.url);
        EXPECT_EQ(parts.Protocol, c.parts.Protocol) << c.url;
        EXPECT_EQ(parts.Host, c.parts.Host) << c.url;
        EXPECT_EQ(parts.Port, c.parts.Port) << c.url;
        EXPECT_EQ(parts.Path, c.parts.Path) << c.url;
        EXPECT_EQ(parts.Document, c.parts.Document) << c.url;
        EXPECT_EQ(parts.Bookmark, c.parts.Bookmark) << c.url;
    }
}

TEST(InternetDate, DecodesTheCommonFormsToLocalTime) {
    const double day = net::EncodeDate(1994, 11, 6);
    const double at = (8 * 3600 + 49 * 60 + 37) / 86400.0;
    const std::pair<const char *, double> cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", day + at},
        {"Sunday, 06-Nov-94 08:49:37 GMT", day + at},
        {"Sun Nov  6 08:49:37 1994", day + at},
        {"06 Nov 1994 09:49:37 +0100", day + at},
        {"6 November 1994", day},
        {"01 Jan 79", net::EncodeDate(2079, 1, 1)},
        {"01 Jan 80", net::EncodeDate(1980, 1, 1)},
        {"", 0},
        {"yesterday", 0},
        {"31 Feb 2001", 0},
        {"06 Nov 1994 25:00:00", 0},
        {"06 Xyz 1994", 0},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_DOUBLE_EQ(net::DecodeInternetDate(text, 0), expected) << text;
    EXPECT_DOUBLE_EQ(net::DecodeInternetDate("Sun, 06 Nov 1994 08:49:37 GMT", -120),
                     day + at - 2 / 24.0);
    EXPECT_DOUBLE_EQ(net::EncodeDate(1899, 12, 30), 0);
    EXPECT_DOUBLE_EQ(net::EncodeDate(1970, 1, 1), 25569);
}

} // namespace

namespace {

TEST(HttpClient, FollowedRedirectToAnEmptyPageLeavesNoOldBytes) {
    auto network = std::make_shared<testsupport::MemoryNetwork>();
    const net::NetworkContext stack = testsupport::MemoryNetworkContext(network);
    network->Enqueue({{"HTTP/1.1 302 Found\r\nLocation: http://www.b.com/\r\n"
                       "Content-Length: 9\r\n\r\nold bytes"},
                      testsupport::PeerEnd::Silent});
    network->Enqueue(
        {{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}, testsupport::PeerEnd::Silent});
    net::TIdHTTP client(stack);
    client.HandleRedirects = true;
    EXPECT_EQ(client.FetchText("http://www.a.com/"), "");
    EXPECT_EQ(network->Connections(), 2);
}

} // namespace
