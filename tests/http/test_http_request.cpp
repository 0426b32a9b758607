// HttpRequest against real loopback servers (plain HTTP, HTTPS with a
// self-signed certificate, forward/CONNECT proxies), plus a recording WinHttp
// table that makes single steps fail to reach every failure message.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <map>
#include <thread>
#include <vector>

#include <windows.h>
#include <psapi.h>

#include "http/http_request.h"
#include "http/winhttp_api.h"
#include "http_test_support.h"

namespace quillet {
namespace {

using http_test::Bytes;
using http_test::LoopbackTest;

constexpr char kDefaultHeaderBlock[] =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
    "Accept: text/html, application/xhtml+xml, */*\r\n"
    "Accept-Encoding: gbk, GB2312\r\n"
    "Accept-Language: zh-cn\r\n"
    "Cache-Control: no-cache\r\n";

// Everything one request hands back.
struct Reply {
  std::string text, status, headers, location, cookies, body;
};

Reply Fetch(HttpRequestArgs args, const char* cookiesBefore = nullptr) {
  Text status, headers, location, cookies(CopyText(cookiesBefore));
  ByteSet body;
  args.status = &status;
  args.returnedHeaders = &headers;
  args.location = &location;
  args.returnedCookies = &cookies;
  args.bodyBytes = &body;
  Text text = HttpRequest(args);
  return Reply{Bytes(text), Bytes(status), Bytes(headers), Bytes(location), Bytes(cookies), Bytes(body)};
}

HttpRequestArgs To(const std::string& url) {
  static thread_local std::string kept;
  kept = url;
  HttpRequestArgs args;
  args.url = kept.c_str();
  return args;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---- On the wire ------------------------------------------------------------------

class HttpWireTest : public LoopbackTest {};

TEST_F(HttpWireTest, UrlAloneSendsGetWithTheDefaultHeaderBlockInOrder) {
  const std::string url = servers().HttpUrl("/echo");
  Text text = HttpRequest(url.c_str());
  const std::string echoed = Bytes(text);
  EXPECT_EQ(echoed.rfind("GET /echo HTTP/1.1\r\n", 0), 0u) << echoed;
  EXPECT_TRUE(Contains(echoed, kDefaultHeaderBlock)) << echoed;
  EXPECT_FALSE(Contains(echoed, "Content-Type"));
  EXPECT_FALSE(Contains(echoed, "Cookie"));
}

TEST_F(HttpWireTest, StatusHeadersAndBody) {
  const Reply r = Fetch(To(servers().HttpUrl("/echo")));
  EXPECT_EQ(r.status, "200 OK");
  EXPECT_EQ(r.headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << r.headers;
  EXPECT_TRUE(Contains(r.headers, "X-Echo-Method: GET\r\n"));
  EXPECT_EQ(r.headers.substr(r.headers.size() - 4), "\r\n\r\n");
  EXPECT_EQ(r.text, r.body);
  EXPECT_TRUE(r.location.empty());
}

TEST_F(HttpWireTest, ExtraHeadersNormalisedAndKeepAliveLineDropped) {
  HttpRequestArgs args = To(servers().HttpUrl("/echo"));
  args.extraHeaders = "x-custom-thing: 1\r\nConnection: keep-alive\r\nuser-agent: Mine";
  const Reply r = Fetch(args);
  EXPECT_TRUE(Contains(r.text, "\r\nX-Custom-Thing: 1\r\n")) << r.text;
  EXPECT_TRUE(Contains(r.text, "\r\nUser-Agent: Mine\r\n"));
  EXPECT_FALSE(Contains(r.text, "Mozilla"));
  EXPECT_FALSE(Contains(r.text, "Connection: keep-alive"));

  args.extraHeaders = "x-lower: 1";
  args.normalizeHeaderCase = false;
  args.completeHeaders = false;
  const Reply raw = Fetch(args);
  EXPECT_TRUE(Contains(raw.text, "\r\nx-lower: 1\r\n")) << raw.text;
  EXPECT_FALSE(Contains(raw.text, "Accept-Language"));
}

TEST_F(HttpWireTest, EveryVerbNumber) {
  const std::map<int32_t, std::string> verbs = {{0, "GET"},     {1, "POST"},   {2, "HEAD"},  {3, "PUT"},
                                                {4, "OPTIONS"}, {5, "DELETE"}, {6, "TRACE"}, {7, "CONNECT"},
                                                {9, "GET"},     {-1, "GET"}};
  for (const auto& [method, verb] : verbs) {
    HttpRequestArgs args = To(servers().HttpUrl("/echo"));
    args.method = method;
    const Reply r = Fetch(args);
    EXPECT_EQ(r.status, "200 OK") << method;
    EXPECT_TRUE(Contains(r.headers, "X-Echo-Method: " + verb + "\r\n")) << method << r.headers;
    if (method == kHttpHead) {
      EXPECT_TRUE(r.body.empty());
    } else {
      EXPECT_EQ(r.text.rfind(verb + " /echo HTTP/1.1\r\n", 0), 0u) << r.text;
    }
    EXPECT_EQ(Contains(r.text, "Content-Type: application/x-www-form-urlencoded"), method == kHttpPost);
  }
}

TEST_F(HttpWireTest, PostTextSentAsGbkBytes) {
  HttpRequestArgs args = To(servers().HttpUrl("/echo"));
  args.method = kHttpPost;
  args.postText = "a=1&b=\xC4\xE3";
  const Reply r = Fetch(args);
  EXPECT_TRUE(Contains(r.text, "Content-Length: 8\r\n")) << r.text;
  EXPECT_EQ(r.body.substr(r.body.size() - 8), "a=1&b=\xC4\xE3");
}

TEST_F(HttpWireTest, PostBytesWinOverPostText) {
  HttpRequestArgs args = To(servers().HttpUrl("/echo"));
  args.method = kHttpPut;
  args.postText = "ignored";
  const ByteSet bytes("x\0y", 3);
  args.postBytes = bytes.get();
  const Reply r = Fetch(args);
  EXPECT_EQ(r.body.substr(r.body.size() - 7), std::string("\r\n\r\nx\0y", 7));
  EXPECT_FALSE(Contains(r.body, "ignored"));
  EXPECT_FALSE(Contains(r.body, "x-www-form-urlencoded"));  // PUT never adds it
}

TEST_F(HttpWireTest, UrlWithQueryButNoPathRequestsRoot) {
  const Reply r = Fetch(To(servers().HttpUrl("?x=1")));
  EXPECT_EQ(r.text.rfind("GET / HTTP/1.1\r\n", 0), 0u) << r.text;
}

TEST_F(HttpWireTest, FragmentNeverGoesOnTheWire) {
  EXPECT_EQ(Fetch(To(servers().HttpUrl("/echo?x=1#frag"))).text.rfind("GET /echo?x=1 HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(Fetch(To(servers().HttpUrl("/echo#a?b=1"))).text.rfind("GET /echo HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(Fetch(To(servers().HttpUrl("#frag"))).text.rfind("GET / HTTP/1.1\r\n", 0), 0u);
}

// ---- Cookies, redirects, authentication ------------------------------------------

TEST_F(HttpWireTest, SetCookieCollectedThenMergedOnTheNextRequest) {
  const Reply first = Fetch(To(servers().HttpUrl("/set-cookies")));
  EXPECT_EQ(first.cookies, "a=1; b=2");  // "Set-Cookie:c=3" and "set-cookie: d=4" are not collected

  HttpRequestArgs args = To(servers().HttpUrl("/set-cookies-2"));
  args.sendCookies = first.cookies.c_str();
  const Reply second = Fetch(args);
  EXPECT_EQ(second.text, "a=1; b=2");  // the Cookie header the server got
  EXPECT_EQ(second.cookies, "a=9");    // a replaced, b deleted

  args.mergeCookies = false;
  EXPECT_EQ(Fetch(args, "old=1; ").cookies, "old=1; a=9; b=deleted");
  // A variable that does not end in the separator gets one before the reply's items.
  EXPECT_EQ(Fetch(args, "old=1").cookies, "old=1; a=9; b=deleted");
  EXPECT_EQ(Fetch(args, "old=1;").cookies, "old=1; a=9; b=deleted");
}

// The natural jar: one variable passed as the cookies to send and as the
// variable that receives the reply's cookies.
TEST_F(HttpWireTest, OneVariableCarriesTheCookieJarAcrossRequests) {
  Text jar;
  HttpRequestArgs args = To(servers().HttpUrl("/set-cookies"));
  args.returnedCookies = &jar;
  HttpRequest(args);
  EXPECT_EQ(Bytes(jar), "a=1; b=2");

  HttpRequestArgs next = To(servers().HttpUrl("/set-cookies-2"));
  next.returnedCookies = &jar;
  next.sendCookies = jar.c_str();
  EXPECT_EQ(Bytes(HttpRequest(next)), "a=1; b=2");  // the Cookie header the server got
  EXPECT_EQ(Bytes(jar), "a=9");                     // a replaced, b deleted: no stale item stays
  next.sendCookies = jar.c_str();
  EXPECT_EQ(Bytes(HttpRequest(next)), "a=9");
  EXPECT_EQ(Bytes(jar), "a=9");
  // A jar that starts with the header word: neither the word nor the replaced cookie stays.
  jar = Text::Copy("Cookie: a=1; c=3");
  next.sendCookies = jar.c_str();
  EXPECT_EQ(Bytes(HttpRequest(next)), "a=1; c=3");
  EXPECT_EQ(Bytes(jar), "a=9; c=3");
}

TEST_F(HttpWireTest, CookieWordInTheCookiesToSend) {
  HttpRequestArgs args = To(servers().HttpUrl("/set-cookies-2"));
  args.sendCookies = "Cookie: a=1; c=3";
  const Reply first = Fetch(args);
  EXPECT_EQ(first.text, "a=1; c=3");
  EXPECT_EQ(first.cookies, "a=9; c=3");  // the word is not kept inside an item
  args.sendCookies = first.cookies.c_str();
  const Reply second = Fetch(args);
  EXPECT_EQ(second.status, "200 OK");
  EXPECT_EQ(second.text, "a=9; c=3");
  // The word inside a value, or inside another header's name, is not a Cookie line.
  args.sendCookies = "note=cookie:1";
  EXPECT_EQ(Fetch(args).text, "note=cookie:1");
  args.sendCookies = "a=1";
  args.extraHeaders = "X-Cookie: 2";
  EXPECT_EQ(Fetch(args).text, "a=1");
}

TEST_F(HttpWireTest, CookieLineInExtraHeadersWins) {
  HttpRequestArgs args = To(servers().HttpUrl("/set-cookies-2"));
  args.sendCookies = "a=1";
  args.extraHeaders = "cookie: z=26";
  EXPECT_EQ(Fetch(args).text, "z=26");
}

TEST_F(HttpWireTest, RedirectFollowedByDefault) {
  const Reply r = Fetch(To(servers().HttpUrl("/redirect")));
  EXPECT_EQ(r.status, "200 OK");
  EXPECT_EQ(r.text, "target reached");
  EXPECT_TRUE(r.location.empty());
}

TEST_F(HttpWireTest, NoRedirectHandsBackTheLocation) {
  HttpRequestArgs args = To(servers().HttpUrl("/redirect"));
  args.noRedirect = true;
  const Reply r = Fetch(args);
  EXPECT_EQ(r.status, "302 Found");
  EXPECT_EQ(r.location, "/target");
  EXPECT_EQ(r.text, "moved");
  // One variable reused: a reply without a Location line leaves it empty, not "/target".
  Text location;
  args.location = &location;
  HttpRequest(args);
  EXPECT_EQ(Bytes(location), "/target");
  const std::string plain = servers().HttpUrl("/target");
  args.url = plain.c_str();
  HttpRequest(args);
  EXPECT_EQ(Bytes(location), "");
}

TEST_F(HttpWireTest, BasicAuthentication) {
  HttpRequestArgs args = To(servers().HttpUrl("/auth"));
  const Reply anonymous = Fetch(args);
  EXPECT_EQ(anonymous.status, "401 Unauthorized");
  EXPECT_EQ(anonymous.text, "who are you");

  args.user = "alice";
  args.password = "s3cret";
  const Reply known = Fetch(args);
  EXPECT_EQ(known.status, "200 OK");
  EXPECT_EQ(known.text, "authorized");

  args.password = "wrong";
  EXPECT_EQ(Fetch(args).status, "401 Unauthorized");

  // Credentials written into the URL are not used.
  const std::string inUrl = "http://alice:s3cret@127.0.0.1:" + std::to_string(servers().port("http")) + "/auth";
  EXPECT_EQ(Fetch(To(inUrl)).status, "401 Unauthorized");
}

TEST_F(HttpWireTest, 404StatusText) {
  const Reply r = Fetch(To(servers().HttpUrl("/missing")));
  EXPECT_EQ(r.status, "404 Not Found");
  EXPECT_EQ(r.text, "no such page");
}

// ---- Proxies ---------------------------------------------------------------------------

// What WinHttpOpen was handed, and (optionally) the per-scheme proxy syntax
// "http=host:port" turned into "host:port": Wine's WinHttp takes the whole
// text as a host name, where Windows picks the entry for the scheme.
struct OpenCall {
  DWORD access = 0;
  std::wstring proxy;
};
thread_local OpenCall tOpenCall;

WinHttpApi ProxyWatchingApi() {
  WinHttpApi api = PlatformWinHttpApi();
  api.WinHttpOpen = [](LPCWSTR agent, DWORD access, LPCWSTR proxy, LPCWSTR bypass, DWORD flags) {
    tOpenCall.access = access;
    tOpenCall.proxy = proxy ? proxy : L"(null)";
    const std::wstring plain = L"http=";
    const std::wstring name = tOpenCall.proxy.rfind(plain, 0) == 0 ? tOpenCall.proxy.substr(plain.size()) : tOpenCall.proxy;
    return PlatformWinHttpApi().WinHttpOpen(agent, access, name.c_str(), bypass, flags);
  };
  return api;
}

// The target by name: Wine's WinHttp goes direct when the target's host text
// equals the proxy's.
std::string ViaName(const std::string& path) {
  return "http://localhost:" + std::to_string(http_test::LoopbackServers::Get().port("http")) + path;
}

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

TEST_F(HttpWireTest, ProxyNameBySchemeAndNoProxyByDefault) {
  const WinHttpApi api = ProxyWatchingApi();
  ScopedWinHttpApi scope(api);
  HttpRequestArgs args = To(servers().HttpUrl("/target"));
  Fetch(args);
  EXPECT_EQ(tOpenCall.access, static_cast<DWORD>(WINHTTP_ACCESS_TYPE_NO_PROXY));
  EXPECT_EQ(tOpenCall.proxy, L"");

  const std::string proxy = servers().ProxyAddress("proxy");
  args.proxy = proxy.c_str();
  Fetch(args);
  EXPECT_EQ(tOpenCall.access, static_cast<DWORD>(WINHTTP_ACCESS_TYPE_NAMED_PROXY));
  EXPECT_EQ(tOpenCall.proxy, L"http=" + Wide(proxy));
  // A proxy that already names its scheme is not prefixed twice.
  const std::string named = "http=" + proxy;
  args.proxy = named.c_str();
  Fetch(args);
  EXPECT_EQ(tOpenCall.proxy, Wide(named));

  HttpRequestArgs secure = To(servers().HttpsUrl("/target"));
  secure.proxy = proxy.c_str();
  secure.ignoreCertificateErrors = true;
  Fetch(secure);
  EXPECT_EQ(tOpenCall.proxy, Wide(proxy));
}

TEST_F(HttpWireTest, PlainRequestThroughProxy) {
  const WinHttpApi api = ProxyWatchingApi();
  ScopedWinHttpApi scope(api);
  HttpRequestArgs args = To(ViaName("/target"));
  const std::string proxy = servers().ProxyAddress("proxy");
  args.proxy = proxy.c_str();
  const Reply r = Fetch(args);
  EXPECT_EQ(r.status, "200 OK");
  EXPECT_EQ(r.text, "target reached");
  EXPECT_TRUE(Contains(r.headers, "X-Proxied-By: " + std::to_string(servers().port("proxy")))) << r.headers;
}

TEST_F(HttpWireTest, ProxyCredentials) {
  const WinHttpApi api = ProxyWatchingApi();
  ScopedWinHttpApi scope(api);
  HttpRequestArgs args = To(ViaName("/target"));
  const std::string proxy = servers().ProxyAddress("authproxy");
  args.proxy = proxy.c_str();
  EXPECT_EQ(Fetch(args).status, "407 Proxy Authentication Required");
  args.proxyUser = "proxyuser";  // a user name alone is not used
  EXPECT_EQ(Fetch(args).status, "407 Proxy Authentication Required");
  args.proxyPassword = "proxypass";
  const Reply r = Fetch(args);
  EXPECT_EQ(r.status, "200 OK");
  EXPECT_EQ(r.text, "target reached");
  args.proxyPassword = "wrong";
  EXPECT_EQ(Fetch(args).status, "407 Proxy Authentication Required");
}

// ---- Failures on the wire -----------------------------------------------------------

TEST_F(HttpWireTest, StallingServerTimesOut) {
  HttpRequestArgs args = To(servers().HttpUrl("/stall"));
  args.timeoutSeconds = 2;
  const auto start = std::chrono::steady_clock::now();
  const Reply r = Fetch(args);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.status, kHttpStatusNoResponse);
  EXPECT_EQ(r.status, "712 服务器未响应!");
  EXPECT_TRUE(r.text.empty());
  EXPECT_GE(seconds, 1.5);
  EXPECT_LT(seconds, 5.5);
}

TEST_F(HttpWireTest, ReplyCutShortKeepsPartialBodyAndReportsTheReadFailure) {
  std::string partial;
  for (int i = 0; i < 10; ++i) partial += "partial body ";
  for (const char* path : {"/cut", "/reset"}) {  // closed before Content-Length; reset
    const Reply r = Fetch(To(servers().HttpUrl(path)));
    EXPECT_EQ(r.body, partial) << path;
    EXPECT_EQ(r.text, partial) << path;
    EXPECT_EQ(r.status, "713 读取数据失败!") << path;
    EXPECT_EQ(r.headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << r.headers;
  }
  // A reply that declares a length it never sends a body for is whole.
  EXPECT_EQ(Fetch(To(servers().HttpUrl("/not-modified"))).status, "304 Not Modified");
}

TEST_F(HttpWireTest, ConnectionRefused) {
  HttpRequestArgs args = To(servers().Url("http", "refused", "/"));
  Text headers(CopyText("before")), status;
  ByteSet body("kept", 4);
  args.returnedHeaders = &headers;
  args.status = &status;
  args.bodyBytes = &body;
  EXPECT_TRUE(HttpRequest(args).empty());
  EXPECT_EQ(Bytes(status), "711 发送请求失败!");
  EXPECT_EQ(Bytes(headers), "before");
  EXPECT_EQ(Bytes(body), "kept");
}

TEST_F(HttpWireTest, BadUrl) {
  for (const char* url : {"not a url", "ftp://127.0.0.1/x", ""}) {
    Text status;
    HttpRequestArgs args;
    args.url = url;
    args.status = &status;
    EXPECT_TRUE(HttpRequest(args).empty());
    EXPECT_EQ(Bytes(status), "701 解析URL地址失败!") << url;
  }
}

TEST_F(HttpWireTest, HugeTimeoutStillCompletes) {
  HttpRequestArgs args = To(servers().HttpUrl("/echo"));
  args.timeoutSeconds = 3000000;  // 3e9 ms: more than the platform takes
  EXPECT_EQ(Fetch(args).status, "200 OK");
}

TEST_F(HttpWireTest, MalformedExtraHeaderIsRefused) {
  HttpRequestArgs args = To(servers().HttpUrl("/echo"));
  args.extraHeaders = "no colon here";
  args.completeHeaders = false;
  args.normalizeHeaderCase = false;
  EXPECT_EQ(Fetch(args).status, "710 设置协议头失败!");
}

// ---- Body decoding ------------------------------------------------------------------

TEST_F(HttpWireTest, MetaCharsetBeforeAndAfterByte1024) {
  const Reply early = Fetch(To(servers().HttpUrl("/meta-utf8")));
  EXPECT_TRUE(Contains(early.text, "<body>\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7</body>")) << early.text;
  EXPECT_TRUE(Contains(early.body, "\xE4\xBD\xA0\xE5\xA5\xBD"));  // bodyBytes stay as received
  EXPECT_TRUE(Contains(Fetch(To(servers().HttpUrl("/meta-utf8-bare"))).text, "\xC4\xE3\xBA\xC3"));

  const Reply late = Fetch(To(servers().HttpUrl("/meta-utf8-late")));
  EXPECT_EQ(late.text, late.body);
  EXPECT_TRUE(Contains(late.text, "\xE4\xBD\xA0\xE5\xA5\xBD"));
}

TEST_F(HttpWireTest, DeclaredCharsetsConverted) {
  EXPECT_TRUE(Contains(Fetch(To(servers().HttpUrl("/meta-big5"))).text, "<body>\xC4\xE3\xBA\xC3</body>"));
  EXPECT_TRUE(Contains(Fetch(To(servers().HttpUrl("/meta-gb18030"))).text, "<body>\xC4\xE3\xBA\xC3</body>"));
  EXPECT_TRUE(Contains(Fetch(To(servers().HttpUrl("/meta-cp1251"))).text, "<body>\xA7\xB1"));
  const Reply gb = Fetch(To(servers().HttpUrl("/meta-gb2312")));
  EXPECT_EQ(gb.text, gb.body);
  const Reply unknown = Fetch(To(servers().HttpUrl("/meta-unknown")));
  EXPECT_EQ(unknown.text, unknown.body);  // kept, not lost
  EXPECT_FALSE(unknown.text.empty());
}

TEST_F(HttpWireTest, JsonBodyUndecodedAndCutAtZeroByte) {
  EXPECT_EQ(Fetch(To(servers().HttpUrl("/json"))).text, "{\"id\":1,\"hitokoto\":\"\xE4\xBD\xA0\xE5\xA5\xBD\",\"type\":\"a\"}");
  const Reply nul = Fetch(To(servers().HttpUrl("/nul")));
  EXPECT_EQ(nul.text, "AB");
  EXPECT_EQ(nul.body, std::string("AB\0C", 4));
}

// ---- Certificates ------------------------------------------------------------------

TEST_F(HttpWireTest, UntrustedCertificateRefusedByDefault) {
  const Reply r = Fetch(To(servers().HttpsUrl("/json")));
  EXPECT_EQ(r.status, "711 发送请求失败!");
  EXPECT_TRUE(r.text.empty());
}

TEST_F(HttpWireTest, UntrustedCertificateAcceptedWhenAskedFor) {
  HttpRequestArgs args = To(servers().HttpsUrl("/json"));
  args.ignoreCertificateErrors = true;
  const Reply r = Fetch(args);
  EXPECT_EQ(r.status, "200 OK");
  EXPECT_TRUE(Contains(r.text, "hitokoto"));
  // Asking for it on a plain URL does no harm.
  HttpRequestArgs plain = To(servers().HttpUrl("/target"));
  plain.ignoreCertificateErrors = true;
  EXPECT_EQ(Fetch(plain).text, "target reached");
}

// A certificate from a CA this prefix trusts passes by default; one that is
// expired or names another host does not.
class TrustedCaTest : public LoopbackTest {
 protected:
  void SetUp() override {
    LoopbackTest::SetUp();
    ASSERT_TRUE(servers().caTrusted()) << "could not add the test CA to the trusted roots";
  }
  Reply Get(const char* server, bool ignoreCertificateErrors) {
    HttpRequestArgs args = To(servers().LocalhostUrl("https", server, "/json"));
    args.ignoreCertificateErrors = ignoreCertificateErrors;
    return Fetch(args);
  }
};

TEST_F(TrustedCaTest, TrustedCertificateAcceptedByDefault) {
  const Reply r = Get("https_trusted", false);
  EXPECT_EQ(r.status, "200 OK");
  EXPECT_TRUE(Contains(r.text, "hitokoto"));
}

TEST_F(TrustedCaTest, ExpiredCertificateRefusedUnlessAskedFor) {
  EXPECT_EQ(Get("https_expired", false).status, "711 发送请求失败!");
  EXPECT_EQ(Get("https_expired", true).status, "200 OK");
}

TEST_F(TrustedCaTest, WrongHostCertificateRefusedUnlessAskedFor) {
  EXPECT_EQ(Get("https_wronghost", false).status, "711 发送请求失败!");
  EXPECT_EQ(Get("https_wronghost", true).status, "200 OK");
}

// ---- Threads, repetition, size ----------------------------------------------------------

TEST_F(HttpWireTest, ConcurrentCallsOnManyThreads) {
  constexpr int kThreads = 6;
  constexpr int kRequestsEach = 4;
  std::vector<std::thread> threads;
  std::vector<int> successes(kThreads, 0);
  const std::string url = servers().HttpUrl("/meta-utf8");
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRequestsEach; ++i) {
        Text status;
        HttpRequestArgs args;
        args.url = url.c_str();
        args.status = &status;
        const std::string text = Bytes(HttpRequest(args));
        if (Bytes(status) == "200 OK" && Contains(text, "\xC4\xE3\xBA\xC3")) ++successes[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(successes[t], kRequestsEach) << t;
}

TEST_F(HttpWireTest, CallerInTheMultithreadedApartmentStaysThere) {
  const std::string url = servers().HttpUrl("/meta-utf8");
  EXPECT_TRUE(http_test::MultithreadedApartmentSurvives(
      [&] { EXPECT_TRUE(Contains(Bytes(HttpRequest(url.c_str())), "\xC4\xE3\xBA\xC3")); }));
}

TEST_F(HttpWireTest, RepeatedCallsLeakNoHandles) {
  const std::string url = servers().HttpUrl("/meta-utf8");
  for (int i = 0; i < 5; ++i) HttpRequest(url.c_str());
  DWORD before = 0, after = 0;
  PROCESS_MEMORY_COUNTERS_EX memoryBefore{}, memoryAfter{};
  GetProcessHandleCount(GetCurrentProcess(), &before);
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memoryBefore),
                       sizeof(memoryBefore));
  for (int i = 0; i < 40; ++i) HttpRequest(url.c_str());
  GetProcessHandleCount(GetCurrentProcess(), &after);
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memoryAfter),
                       sizeof(memoryAfter));
  EXPECT_LE(after, before + 4);
  constexpr SIZE_T kAllowedGrowth = 4 * 1024 * 1024;
  EXPECT_LE(memoryAfter.PrivateUsage, memoryBefore.PrivateUsage + kAllowedGrowth);
}

TEST_F(HttpWireTest, LargeBodyArrivesWhole) {
  constexpr int kSize = 3 * 1024 * 1024 + 17;
  HttpRequestArgs args = To(servers().HttpUrl("/bytes?n=" + std::to_string(kSize)));
  const Reply r = Fetch(args);
  ASSERT_EQ(r.body.size(), static_cast<size_t>(kSize));
  EXPECT_EQ(r.body.substr(0, 20), "0123456789abcdef0123");
  EXPECT_EQ(r.text.size(), static_cast<size_t>(kSize));
}

// ---- Every failure message, through a WinHttp table with one failing step -------------

enum class Step {
  kNone, kCheckPlatform, kOpen, kSetTimeouts, kConnect, kOpenRequest, kServerCredentials, kProxyCredentials,
  kSecurityFlags, kCookieOption, kRedirectOption, kAddHeaders, kSend, kReceive, kReadAfterFirstChunk,
  kSecondHeaderQuery, kReadThenHeaderQuery, kHugeAvailableAfterFirstChunk,
};

struct Recording {
  Step failing = Step::kNone;
  std::vector<int> timeouts;
  DWORD responseTimeout = 0;
  int headerAdds = 0;
  int doEvents = 0;
  int reads = 0;
  int availabilityQueries = 0;
  int headerQueries = 0;
  std::map<HINTERNET, std::string> names;
  std::vector<std::string> closed;
};
thread_local Recording* tRecording = nullptr;

const WinHttpApi& Real() { return PlatformWinHttpApi(); }
bool Failing(Step step) {
  if (tRecording->failing == Step::kReadThenHeaderQuery) {
    return step == Step::kReadAfterFirstChunk || step == Step::kSecondHeaderQuery;
  }
  return tRecording->failing == step;
}

WinHttpApi RecordingApi() {
  WinHttpApi api = PlatformWinHttpApi();
  api.WinHttpCheckPlatform = [] { return Failing(Step::kCheckPlatform) ? FALSE : Real().WinHttpCheckPlatform(); };
  api.WinHttpOpen = [](LPCWSTR a, DWORD t, LPCWSTR p, LPCWSTR b, DWORD f) -> HINTERNET {
    if (Failing(Step::kOpen)) return nullptr;
    HINTERNET h = Real().WinHttpOpen(a, t, p, b, f);
    tRecording->names[h] = "root";
    return h;
  };
  api.WinHttpSetTimeouts = [](HINTERNET h, int a, int b, int c, int d) {
    tRecording->timeouts = {a, b, c, d};
    return Failing(Step::kSetTimeouts) ? FALSE : Real().WinHttpSetTimeouts(h, a, b, c, d);
  };
  api.WinHttpConnect = [](HINTERNET s, LPCWSTR host, INTERNET_PORT port, DWORD r) -> HINTERNET {
    if (Failing(Step::kConnect)) return nullptr;
    HINTERNET h = Real().WinHttpConnect(s, host, port, r);
    tRecording->names[h] = "connection";
    return h;
  };
  api.WinHttpOpenRequest = [](HINTERNET c, LPCWSTR v, LPCWSTR o, LPCWSTR ver, LPCWSTR ref, LPCWSTR* t,
                              DWORD f) -> HINTERNET {
    if (Failing(Step::kOpenRequest)) return nullptr;
    HINTERNET h = Real().WinHttpOpenRequest(c, v, o, ver, ref, t, f);
    tRecording->names[h] = "request";
    return h;
  };
  api.WinHttpSetCredentials = [](HINTERNET h, DWORD target, DWORD scheme, LPCWSTR u, LPCWSTR p, LPVOID x) {
    if (Failing(target == WINHTTP_AUTH_TARGET_SERVER ? Step::kServerCredentials : Step::kProxyCredentials)) {
      return FALSE;
    }
    return Real().WinHttpSetCredentials(h, target, scheme, u, p, x);
  };
  api.WinHttpSetOption = [](HINTERNET h, DWORD option, LPVOID buffer, DWORD length) {
    const DWORD value = *static_cast<DWORD*>(buffer);
    if (option == WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT) tRecording->responseTimeout = value;
    if (option == WINHTTP_OPTION_SECURITY_FLAGS && Failing(Step::kSecurityFlags)) return FALSE;
    if (value == WINHTTP_DISABLE_REDIRECTS && option == WINHTTP_OPTION_DISABLE_FEATURE &&
        Failing(Step::kRedirectOption)) {
      return FALSE;
    }
    if (value == 1 && option != WINHTTP_OPTION_SECURITY_FLAGS && Failing(Step::kCookieOption)) return FALSE;
    return Real().WinHttpSetOption(h, option, buffer, length);
  };
  api.WinHttpAddRequestHeaders = [](HINTERNET h, LPCWSTR text, DWORD length, DWORD flags) {
    ++tRecording->headerAdds;
    return Failing(Step::kAddHeaders) ? FALSE : Real().WinHttpAddRequestHeaders(h, text, length, flags);
  };
  api.WinHttpSendRequest = [](HINTERNET h, LPCWSTR x, DWORD xl, LPVOID b, DWORD l, DWORD t, DWORD_PTR c) {
    return Failing(Step::kSend) ? FALSE : Real().WinHttpSendRequest(h, x, xl, b, l, t, c);
  };
  api.WinHttpReceiveResponse = [](HINTERNET h, LPVOID r) {
    return Failing(Step::kReceive) ? FALSE : Real().WinHttpReceiveResponse(h, r);
  };
  api.WinHttpQueryDataAvailable = [](HINTERNET h, LPDWORD available) {
    if (Failing(Step::kHugeAvailableAfterFirstChunk) && tRecording->availabilityQueries++ > 0) {
      *available = 0x7FFFFFFF;  // more than a Byte set can hold after what came
      return TRUE;
    }
    return Real().WinHttpQueryDataAvailable(h, available);
  };
  api.WinHttpReadData = [](HINTERNET h, LPVOID buffer, DWORD length, LPDWORD read) {
    if (Failing(Step::kReadAfterFirstChunk) && tRecording->reads++ > 0) return FALSE;
    return Real().WinHttpReadData(h, buffer, length, read);
  };
  api.WinHttpQueryHeaders = [](HINTERNET h, DWORD level, LPCWSTR name, LPVOID buffer, LPDWORD size, LPDWORD index) {
    if (Failing(Step::kSecondHeaderQuery) && tRecording->headerQueries++ > 0) return FALSE;
    return Real().WinHttpQueryHeaders(h, level, name, buffer, size, index);
  };
  api.WinHttpCloseHandle = [](HINTERNET h) {
    tRecording->closed.push_back(h == nullptr ? "null" : tRecording->names[h]);
    return Real().WinHttpCloseHandle(h);
  };
  api.DoEvents = [] { ++tRecording->doEvents; };
  return api;
}

class HttpStepFailureTest : public LoopbackTest {
 protected:
  // Runs one request with `failing` failing; answers the status.
  std::string Run(Step failing, HttpRequestArgs args) {
    recording_ = Recording{};
    recording_.failing = failing;
    tRecording = &recording_;
    const WinHttpApi api = RecordingApi();
    ScopedWinHttpApi scope(api);
    // Every path must write the status: what it held before is stale.
    Text status(CopyText("200 OK")), headers(CopyText("headers before")), location(CopyText("location before"));
    Text cookies(CopyText("cookies before"));
    ByteSet body("body before", 11);
    args.status = &status;
    args.returnedHeaders = &headers;
    args.location = &location;
    args.returnedCookies = &cookies;
    args.bodyBytes = &body;
    result_ = Bytes(HttpRequest(args));
    headers_ = Bytes(headers);
    body_ = Bytes(body);
    location_ = Bytes(location);
    cookies_ = Bytes(cookies);
    tRecording = nullptr;
    return Bytes(status);
  }
  std::string Run(Step failing) {
    HttpRequestArgs args = To(servers().HttpUrl("/echo"));
    args.user = "u";
    args.password = "p";
    args.proxy = nullptr;
    args.proxyUser = "pu";
    args.proxyPassword = "pp";
    args.noRedirect = true;
    args.ignoreCertificateErrors = true;
    return Run(failing, args);
  }
  void ExpectCallersVariablesKept() {
    EXPECT_TRUE(result_.empty());
    EXPECT_EQ(headers_, "headers before");
    EXPECT_EQ(body_, "body before");
    EXPECT_EQ(location_, "location before");
    EXPECT_EQ(cookies_, "cookies before");
  }
  using Closed = std::vector<std::string>;

  Recording recording_;
  std::string result_, headers_, body_, location_, cookies_;
};

TEST_F(HttpStepFailureTest, CompleteExchangeRunsMessagesAndClosesInOrder) {
  EXPECT_EQ(Run(Step::kNone), "200 OK");
  size_t lines = 0;
  for (size_t at = headers_.find("\r\n"); at != std::string::npos; at = headers_.find("\r\n", at + 2)) ++lines;
  // Nine steps, one per reply header line, one after the charset search.
  EXPECT_EQ(recording_.doEvents, 9 + static_cast<int>(lines) + 1);
  EXPECT_EQ(recording_.closed, (Closed{"request", "connection", "root"}));
}

TEST_F(HttpStepFailureTest, OneTimeOutForAllFourSteps) {
  HttpRequestArgs args = To(servers().HttpUrl("/echo"));
  args.timeoutSeconds = 5;
  EXPECT_EQ(Run(Step::kNone, args), "200 OK");
  EXPECT_EQ(recording_.timeouts, (std::vector<int>{5000, 5000, 5000, 5000}));
  args.timeoutSeconds = -3;
  Run(Step::kNone, args);
  EXPECT_EQ(recording_.timeouts, (std::vector<int>{30000, 30000, 30000, 30000}));
  args.timeoutSeconds = 0;
  Run(Step::kNone, args);
  EXPECT_EQ(recording_.timeouts, (std::vector<int>{30000, 30000, 30000, 30000}));
}

TEST_F(HttpStepFailureTest, HugeTimeOutsClampedToTheLargestThePlatformTakes) {
  constexpr int kLargest = 0x7FFFFFFF;
  const std::map<int32_t, int> expected = {{2147483, 2147483000},
                                           {2147484, kLargest},
                                           {4294968, kLargest},     // wrapped to 704 ms in 32 bits
                                           {536870912, kLargest},   // wrapped to 0, no time-out at all
                                           {0x7FFFFFFF, kLargest}};
  for (const auto& [seconds, milliseconds] : expected) {
    HttpRequestArgs args = To(servers().HttpUrl("/echo"));
    args.timeoutSeconds = seconds;
    EXPECT_EQ(Run(Step::kNone, args), "200 OK") << seconds;
    EXPECT_EQ(recording_.timeouts, (std::vector<int>(4, milliseconds))) << seconds;
    EXPECT_EQ(recording_.responseTimeout, static_cast<DWORD>(milliseconds)) << seconds;
  }
}

TEST_F(HttpStepFailureTest, EmptyHeaderTextIsNotHandedOver) {
  HttpRequestArgs args = To(servers().HttpUrl("/echo"));
  args.completeHeaders = false;
  EXPECT_EQ(Run(Step::kNone, args), "200 OK");
  EXPECT_EQ(recording_.headerAdds, 0);
  EXPECT_FALSE(Contains(result_, "User-Agent"));
  EXPECT_EQ(Run(Step::kNone), "200 OK");
  EXPECT_EQ(recording_.headerAdds, 1);
}

TEST_F(HttpStepFailureTest, Message700) {
  EXPECT_EQ(Run(Step::kCheckPlatform), "700 当前系统不支持WinHttp服务!");
  ExpectCallersVariablesKept();
  EXPECT_EQ(recording_.doEvents, 0);
  EXPECT_EQ(recording_.closed, (Closed{"null", "null", "null"}));
}

TEST_F(HttpStepFailureTest, Message702) {
  EXPECT_EQ(Run(Step::kOpen), "702 创建WinHttp会话失败!");
  ExpectCallersVariablesKept();
  EXPECT_EQ(recording_.doEvents, 2);
  EXPECT_EQ(recording_.closed, (Closed{"null", "null", "null"}));
}

TEST_F(HttpStepFailureTest, Message705) {
  EXPECT_EQ(Run(Step::kSetTimeouts), "705 设置超时时间失败!");
  ExpectCallersVariablesKept();
  EXPECT_EQ(recording_.doEvents, 3);
  EXPECT_EQ(recording_.closed, (Closed{"null", "null", "root"}));
}

TEST_F(HttpStepFailureTest, Message703) {
  EXPECT_EQ(Run(Step::kConnect), "703 创建WinHttp连接失败!");
  ExpectCallersVariablesKept();
  EXPECT_EQ(recording_.doEvents, 4);
  EXPECT_EQ(recording_.closed, (Closed{"null", "null", "root"}));
}

TEST_F(HttpStepFailureTest, Message704) {
  EXPECT_EQ(Run(Step::kOpenRequest), "704 创建WinHttp请求失败!");
  ExpectCallersVariablesKept();
  EXPECT_EQ(recording_.doEvents, 5);
  EXPECT_EQ(recording_.closed, (Closed{"null", "connection", "root"}));
}

TEST_F(HttpStepFailureTest, AtOnceFailuresSkipTheMessageRuns) {
  const std::map<Step, std::string> messages = {
      {Step::kServerCredentials, "707 设置代理凭证失败!"},
      {Step::kProxyCredentials, "707 设置代理凭证失败!"},
      {Step::kSecurityFlags, "忽略错误/证书错误  失败！"},
      {Step::kCookieOption, "708 禁止自动设置Cookies失败!"},
      {Step::kRedirectOption, "709 重定向设置失败!"},
  };
  for (const auto& [step, message] : messages) {
    EXPECT_EQ(Run(step), message);
    ExpectCallersVariablesKept();
    EXPECT_EQ(recording_.doEvents, 0) << message;
    EXPECT_EQ(recording_.closed, (Closed{"request", "connection", "root"})) << message;
  }
}

TEST_F(HttpStepFailureTest, CertificateStepOnlyWhenAskedFor) {
  HttpRequestArgs args = To(servers().HttpUrl("/echo"));
  EXPECT_EQ(Run(Step::kSecurityFlags, args), "200 OK");
}

TEST_F(HttpStepFailureTest, Messages710To712) {
  EXPECT_EQ(Run(Step::kAddHeaders), "710 设置协议头失败!");
  ExpectCallersVariablesKept();
  EXPECT_EQ(recording_.doEvents, 6);
  EXPECT_EQ(Run(Step::kSend), "711 发送请求失败!");
  ExpectCallersVariablesKept();
  EXPECT_EQ(recording_.doEvents, 7);
  EXPECT_EQ(Run(Step::kReceive), "712 服务器未响应!");
  ExpectCallersVariablesKept();
  EXPECT_EQ(recording_.doEvents, 8);
  EXPECT_EQ(recording_.closed, (Closed{"request", "connection", "root"}));
}

TEST_F(HttpStepFailureTest, Message713KeepsPartialBodyAndStays) {
  HttpRequestArgs args = To(servers().HttpUrl("/bytes?n=400000"));
  EXPECT_EQ(Run(Step::kReadAfterFirstChunk, args), "713 读取数据失败!");
  EXPECT_EQ(headers_.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << headers_;
  EXPECT_FALSE(body_.empty());
  EXPECT_LT(body_.size(), 400000u);
  EXPECT_EQ(result_, body_);
  EXPECT_EQ(recording_.closed, (Closed{"request", "connection", "root"}));
}

TEST_F(HttpStepFailureTest, BodyBeyondTheLargestByteSetStopsWith713) {
  HttpRequestArgs args = To(servers().HttpUrl("/bytes?n=400000"));
  EXPECT_EQ(Run(Step::kHugeAvailableAfterFirstChunk, args), "713 读取数据失败!");
  EXPECT_FALSE(body_.empty());
  EXPECT_LT(body_.size(), 400000u);
  EXPECT_EQ(result_, body_);
}

TEST_F(HttpStepFailureTest, HeaderBlockUnreadableEndsWithEmptyText) {
  HttpRequestArgs args = To(servers().HttpUrl("/bytes?n=400000"));
  EXPECT_EQ(Run(Step::kSecondHeaderQuery, args), "");  // not the stale status it held
  ExpectCallersVariablesKept();
  EXPECT_EQ(recording_.doEvents, 9);
  // The read fails, then the header query: the read message is what is left.
  EXPECT_EQ(Run(Step::kReadThenHeaderQuery, args), "713 读取数据失败!");
  ExpectCallersVariablesKept();
}

}  // namespace
}  // namespace quillet
