#include "platform/xmlhttp/XmlHttpRequest.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/TempFolder.h"
#include "tests/support/WebServer.h"

namespace platform::xmlhttp {
namespace {

using zorva_test::RecordedRequest;
using zorva_test::TempFolder;
using zorva_test::WebAnswer;
using zorva_test::WebServer;

// The code of the XmlHttpError that `action` throws; 0 when it throws none.
HRESULT ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const XmlHttpError& e) {
    EXPECT_NE(std::string(e.what()), "");
    return e.Code();
  }
  return 0;
}

WebAnswer Xml(const std::string& body) { return {200, "", {{"Content-Type", "text/xml"}}, body}; }

TEST(HttpRequestTest, GetSendsExactlyTheRequestAsked) {
  WebServer server;
  server.Answer(Xml("<response><status>0</status></response>"));
  XmlHttpRequest request;
  request.Open("GET", server.Url("/user/hs?u=bob&pw=secret&clientver=zorva&p=0.3"));
  request.Send();

  EXPECT_EQ(request.Status(), 200);
  EXPECT_EQ(request.StatusText(), "OK");
  EXPECT_EQ(request.ResponseText(), "<response><status>0</status></response>");
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const RecordedRequest& sent = requests[0];
  EXPECT_EQ(sent.requestLine, "GET /user/hs?u=bob&pw=secret&clientver=zorva&p=0.3 HTTP/1.1");
  EXPECT_EQ(sent.Header("Host"), "127.0.0.1:" + std::to_string(server.Port()));
  EXPECT_FALSE(sent.Header("Authorization"));
  EXPECT_FALSE(sent.Header("Expect"));
  EXPECT_FALSE(sent.Header("Content-Type"));
  EXPECT_FALSE(sent.Header("Content-Length"));
  EXPECT_EQ(sent.body, "");
}

TEST(HttpRequestTest, PostSendsHeaderAndBodyWithoutExpect) {
  WebServer server;
  server.Answer(Xml("<response/>"));
  server.Answer(Xml("<response/>"));
  const std::string body = "username=bob&password=a&b&computername=box \xC3\xA9";
  XmlHttpRequest request;
  request.Open("POST", server.Url("/user/authenticate"), false, "", "");
  request.SetRequestHeader("Content-Type", "application/x-www-form-urlencoded");
  request.Send(body);
  EXPECT_EQ(request.Status(), 200);

  // A large body is where a client would ask "Expect: 100-continue".
  const std::string large(3 * 1024 * 1024, 'x');
  request.Open("POST", server.Url("/big"));
  request.SetRequestHeader("Content-Type", "application/xml");
  request.Send(large);
  EXPECT_EQ(request.Status(), 200);

  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].requestLine, "POST /user/authenticate HTTP/1.1");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].Header("Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(requests[0].body, body);
  EXPECT_FALSE(requests[0].Header("Authorization"));
  EXPECT_FALSE(requests[0].Header("Expect"));
  EXPECT_NE(requests[0].raw.find("\r\n\r\n" + body), std::string::npos);
  EXPECT_EQ(requests[1].body.size(), large.size());
  EXPECT_EQ(requests[1].body, large);
  EXPECT_FALSE(requests[1].Header("Expect"));
  EXPECT_EQ(requests[1].Header("Content-Type"), "application/xml");
}

TEST(HttpRequestTest, PostWithoutContentTypeSendsNone) {
  WebServer server;
  server.Answer({200, "", {}, ""});
  XmlHttpRequest request;
  request.Open("POST", server.Url("/x"));
  request.Send("a=1");
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].Header("Content-Type"));
  EXPECT_EQ(requests[0].body, "a=1");
}

TEST(HttpRequestTest, UserAndPasswordGoAsBasicAuthentication) {
  WebServer server;
  server.Answer({200, "", {}, ""});
  XmlHttpRequest request;
  request.Open("POST", server.Url("/statuses/update.xml"), false, "zorva fan", "p:w&rd");
  request.SetRequestHeader("Content-Type", "application/x-www-form-urlencoded");
  request.Send("status=Listening");
  EXPECT_EQ(request.Status(), 200);
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("Authorization"), "Basic em9ydmEgZmFuOnA6dyZyZA==");
}

TEST(HttpRequestTest, ErrorStatusesAreAnswersNotFailures) {
  WebServer server;
  server.Answer({500, "", {}, "oops"});
  server.Answer({401, "Go Away", {}, "<error>denied</error>"});
  XmlHttpRequest request;
  request.Open("GET", server.Url("/a"));
  request.Send();
  EXPECT_EQ(request.Status(), 500);
  EXPECT_EQ(request.StatusText(), "Internal Server Error");
  EXPECT_EQ(request.ResponseText(), "oops");
  request.Open("GET", server.Url("/b"));
  request.Send();
  EXPECT_EQ(request.Status(), 401);
  EXPECT_EQ(request.StatusText(), "Go Away");
  EXPECT_EQ(request.ResponseXml().SelectSingleNode("/error").Text(), "denied");
}

TEST(HttpRequestTest, ResponseXmlOfABodyThatIsNotXmlFailsCleanly) {
  WebServer server;
  server.Answer({200, "", {{"Content-Type", "text/html"}}, "<html><body>Hello<br></body>"});
  XmlHttpRequest request;
  request.Open("GET", server.Url("/"));
  request.Send();
  EXPECT_EQ(request.ResponseText(), "<html><body>Hello<br></body>");
  XmlDocument doc = request.ResponseXml();
  EXPECT_FALSE(doc.IsLoaded());
  EXPECT_FALSE(doc.ParseError().empty());
  EXPECT_FALSE(doc.SelectSingleNode("//body"));
}

TEST(HttpRequestTest, ResponseTextIsConvertedFromTheNamedCharset) {
  WebServer server;
  server.Answer({200, "", {{"Content-Type", "text/plain; charset=ISO-8859-1"}}, "caf\xE9"});
  server.Answer({200, "", {{"Content-Type", "text/plain"}}, "caf\xC3\xA9"});
  XmlHttpRequest request;
  request.Open("GET", server.Url("/latin"));
  request.Send();
  EXPECT_EQ(request.ResponseText(), "caf\xC3\xA9");
  EXPECT_EQ(request.ResponseBody(), "caf\xE9");
  request.Open("GET", server.Url("/utf8"));
  request.Send();
  EXPECT_EQ(request.ResponseText(), "caf\xC3\xA9");
}

TEST(HttpRequestTest, SlowServerPastTheTimeoutFails) {
  WebServer server;
  server.Answer({200, "", {}, "late", 5000});
  XmlHttpRequest request;
  request.SetTimeouts(2000, 200);
  request.Open("GET", server.Url("/slow"));
  EXPECT_EQ(ErrorOf([&] { request.Send(); }), kHttpTimeout);
  EXPECT_EQ(ErrorOf([&] { (void)request.Status(); }), kHttpNoAnswer);
}

TEST(HttpRequestTest, ProcessWideTimeoutApplies) {
  WebServer server;
  server.Answer({200, "", {}, "late", 5000});
  XmlHttpRequest::SetDefaultTimeouts(2000, 200);
  XmlHttpRequest request;
  request.Open("GET", server.Url("/slow"));
  HRESULT code = ErrorOf([&] { request.Send(); });
  XmlHttpRequest::SetDefaultTimeouts(XmlHttpRequest::kDefaultConnectTimeoutMs, XmlHttpRequest::kDefaultTotalTimeoutMs);
  EXPECT_EQ(code, kHttpTimeout);
}

TEST(HttpRequestTest, ConnectionClosedWithoutAnswerFails) {
  WebServer server;
  server.Answer({200, "", {}, "", 0, true});
  XmlHttpRequest request;
  request.Open("POST", server.Url("/user/authenticate"));
  EXPECT_EQ(ErrorOf([&] { request.Send("username=a"); }), kHttpConnectionAborted);
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(HttpRequestTest, RefusedConnectionFails) {
  std::string url;
  {
    WebServer gone;
    url = gone.Url("/x");
  }
  XmlHttpRequest request;
  request.Open("GET", url);
  EXPECT_EQ(ErrorOf([&] { request.Send(); }), kHttpCannotConnect);
}

TEST(HttpRequestTest, HttpsWithTrustedTestCertificate) {
  TempFolder folder;
  auto certificate = WebServer::MakeCertificate(folder.Path());
  WebServer server(certificate);
  server.SetDefaultAnswer(Xml("<response><status>0</status></response>"));
  ASSERT_EQ(server.BaseUrl().substr(0, 8), "https://");

  XmlHttpRequest untrusted;
  untrusted.Open("GET", server.Url("/user/hs"));
  EXPECT_EQ(ErrorOf([&] { untrusted.Send(); }), kHttpSecureFailure);

  XmlHttpRequest trusted;
  trusted.SetCaBundle(certificate.certFile);
  trusted.Open("GET", server.Url("/user/hs?u=bob"));
  trusted.Send();
  EXPECT_EQ(trusted.Status(), 200);
  EXPECT_EQ(trusted.ResponseXml().SelectSingleNode("//response/status").Text(), "0");

  XmlHttpRequest::SetDefaultCaBundle(certificate.certFile);
  XmlDocument loaded;
  bool ok = loaded.Load(server.Url("/downloads/version.xml"));
  XmlHttpRequest byDefault;
  byDefault.Open("GET", server.Url("/again"));
  HRESULT code = ErrorOf([&] { byDefault.Send(); });
  XmlHttpRequest::SetDefaultCaBundle("");
  EXPECT_TRUE(ok) << loaded.ParseError();
  EXPECT_EQ(code, 0);

  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].requestLine, "GET /user/hs?u=bob HTTP/1.1");
}

TEST(HttpRequestTest, OnlyHttpAndHttpsAddressesAreAccepted) {
  XmlHttpRequest request;
  EXPECT_EQ(ErrorOf([&] { request.Open("GET", "file:///etc/passwd"); }), kHttpUnrecognizedScheme);
  EXPECT_EQ(ErrorOf([&] { request.Open("GET", "ftp://127.0.0.1/x"); }), kHttpUnrecognizedScheme);
  EXPECT_EQ(ErrorOf([&] { request.Open("GET", "not a url"); }), kHttpInvalidUrl);
  EXPECT_EQ(ErrorOf([&] { request.Open("GET", "/user/hs"); }), kHttpInvalidUrl);
  // Unencoded text in an address is refused before anything is sent.
  EXPECT_EQ(ErrorOf([&] { request.Open("GET", "http://127.0.0.1:1/user/hs?u=zorva fan"); }), kHttpInvalidUrl);
  EXPECT_EQ(ErrorOf([&] { request.Send(); }), kHttpNotOpened);
  EXPECT_EQ(ErrorOf([&] { request.Open("GET", "http://127.0.0.1:1/", true); }), kHttpNotSupported);
  EXPECT_EQ(ErrorOf([&] { request.Open("GE T", "http://127.0.0.1:1/"); }), kHttpBadArgument);
}

TEST(HttpRequestTest, RedirectsAreFollowedOnlyToHttp) {
  WebServer server;
  server.Answer({302, "", {{"Location", server.Url("/moved")}}, ""});
  server.Answer(Xml("<moved/>"));
  server.Answer({302, "", {{"Location", "file:///etc/passwd"}}, ""});
  XmlHttpRequest request;
  request.Open("GET", server.Url("/first"));
  request.Send();
  EXPECT_EQ(request.Status(), 200);
  EXPECT_EQ(request.ResponseText(), "<moved/>");
  request.Open("GET", server.Url("/again"));
  EXPECT_EQ(ErrorOf([&] { request.Send(); }), kHttpUnrecognizedScheme);
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].requestLine, "GET /moved HTTP/1.1");
}

TEST(HttpRequestTest, HeadersCannotSmuggleLinesAndNeedOpen) {
  XmlHttpRequest request;
  EXPECT_EQ(ErrorOf([&] { request.SetRequestHeader("Content-Type", "text/xml"); }), kHttpNotOpened);
  request.Open("POST", "http://127.0.0.1:1/");
  EXPECT_EQ(ErrorOf([&] { request.SetRequestHeader("X-A", "1\r\nX-B: 2"); }), kHttpBadArgument);
  EXPECT_EQ(ErrorOf([&] { request.SetRequestHeader("Bad Name", "1"); }), kHttpBadArgument);
  EXPECT_EQ(ErrorOf([&] { (void)request.ResponseText(); }), kHttpNoAnswer);
}

}  // namespace
}  // namespace platform::xmlhttp
