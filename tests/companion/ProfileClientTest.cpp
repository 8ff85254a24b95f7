// The profile and status clients against the loopback web server.
#include "companion/ProfileClient.h"

#include <gtest/gtest.h>

#include "core/Mix.h"
#include "core/Track.h"
#include "platform/kernel/Clock.h"
#include "platform/xmlhttp/UrlEncode.h"
#include "tests/companion/CompanionTestSupport.h"

namespace {

using namespace zorva_test;

Track MakeTrack(const std::string& name, const std::string& artist, int length = 200) {
  Track track;
  track.name = name;
  track.artist = artist;
  track.album = "Album";
  track.genre = "Rock";
  track.location = "/music/" + name + ".mp3";
  track.length = length;
  return track;
}

class ProfileClientTest : public ::testing::Test, public CompanionFixture {
 protected:
  ProfileClientTest() { WriteAccount("al ice&co", "p&w d"); }
  ProfileClient& Client() { return theProfileClient; }
};

TEST_F(ProfileClientTest, ReadsTheEncipheredAccountAndShakesHandsWithEncodedValues) {
  EXPECT_EQ(Client().GetUserName(), "al ice&co");
  ReplyHandshake();
  ASSERT_TRUE(Client().Handshake());
  EXPECT_TRUE(Client().IsLoggedIn());
  EXPECT_EQ(Client().GetSubmitUrl(), server.Url("/submit"));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/user/hs?u=al%20ice%26co&pw=p%26w%20d&clientver=zorva&p=0.3");
  // A new login forgets the handshake.
  Client().ReloadCredentials();
  EXPECT_FALSE(Client().IsLoggedIn());
}

TEST_F(ProfileClientTest, HandshakeAnswersDecideTheLogin) {
  struct Case {
    const char* name;
    std::string body;
    int status;
    bool loggedIn;
    std::string submitUrl;
  };
  const Case cases[] = {
      {"no submit address", Response("<status>0</status>"), 200, true, ""},
      {"status text without digits counts as 0", Response("<status>ok</status><submiturl>http://h/s</submiturl>"), 200,
       true, "http://h/s"},
      {"wrong password", Response("<status>1</status><description>bad</description>"), 200, false, ""},
      {"no status", Response("<submiturl>http://h/s</submiturl>"), 200, false, ""},
      {"not XML", "<<<", 200, false, ""},
      {"empty answer", "", 200, false, ""},
      {"server error", Response("<status>0</status>"), 500, false, ""},
      {"submit address not on the web", Response("<status>0</status><submiturl>file:///etc/passwd</submiturl>"), 200,
       true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Client().ReloadCredentials();
    Reply(c.body, c.status);
    EXPECT_EQ(Client().Handshake(), c.loggedIn);
    EXPECT_EQ(Client().IsLoggedIn(), c.loggedIn);
    if (c.loggedIn) {
      EXPECT_EQ(Client().GetSubmitUrl(), c.submitUrl);
    }
    EXPECT_EQ(Client().LacksSubmitUrl(), c.loggedIn && c.submitUrl.empty());
  }
}

TEST_F(ProfileClientTest, SubmitsEachTrackOnceAsItsUploadXmlAfterOneHandshake) {
  ReplyHandshake();
  Reply(Response("<status>0</status>"));
  Reply(Response("<status>0</status>"));
  Mix playing;
  Track first = MakeTrack("One & Two", "Band");
  Track second = MakeTrack("Three", "Band");
  ASSERT_TRUE(Client().SubmitTrack(playing, first));
  ASSERT_TRUE(Client().SubmitTrack(playing, second));
  EXPECT_TRUE(first.uploaded);
  EXPECT_EQ(RequestsTo("/user/hs").size(), 1u);
  const auto submissions = RequestsTo("/submit");
  ASSERT_EQ(submissions.size(), 2u);
  EXPECT_EQ(submissions[0].method, "POST");
  EXPECT_EQ(submissions[0].target, "/submit?u=al%20ice%26co");
  EXPECT_EQ(submissions[0].Header("Content-Type"), "application/xml");
  EXPECT_EQ(submissions[0].body, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + first.GetXml(playing));
  EXPECT_NE(submissions[0].body.find("One &amp; Two"), std::string::npos);
  // Stored in the companion's database as it went.
  Track stored = first;
  std::string genre;
  EXPECT_TRUE(db.FindTrackByLocation(stored, genre));
}

TEST_F(ProfileClientTest, FailedSubmissionsStillMarkTheTrackButOfflineNothingHappens) {
  Reply(Response("<status>1</status>"));  // handshake refused
  Track refused = MakeTrack("Refused", "Band");
  EXPECT_FALSE(Client().SubmitTrack(Mix(), refused));
  EXPECT_TRUE(refused.uploaded);

  ReplyHandshake();
  Reply(Response("<status>2</status>"));  // submission refused
  Track rejected = MakeTrack("Rejected", "Band");
  EXPECT_FALSE(Client().SubmitTrack(Mix(), rejected));
  EXPECT_TRUE(rejected.uploaded);
  EXPECT_TRUE(Client().IsLoggedIn());

  ScopedEnv offline("ZORVA_INTERNET_CONNECTED", "0");
  server.Clear();
  Track waiting = MakeTrack("Waiting", "Band");
  EXPECT_FALSE(Client().SubmitTrack(Mix(), waiting));
  EXPECT_FALSE(Client().Handshake());
  EXPECT_FALSE(Client().PostToTwitter(waiting));
  EXPECT_FALSE(waiting.uploaded);
  EXPECT_TRUE(server.Requests().empty());
}

// A handshake that names no submit address is repeated at most once a minute;
// the track waits unmarked and goes out once an address comes.
TEST_F(ProfileClientTest, AHandshakeWithoutASubmitAddressIsRepeatedOnceAMinute) {
  platform::ManualClock clock;
  platform::ScopedClock scoped(clock);
  Reply(Response("<status>0</status>"));
  Track track = MakeTrack("Waiting", "Band");
  EXPECT_FALSE(Client().SubmitTrack(Mix(), track));
  EXPECT_TRUE(Client().LacksSubmitUrl());
  EXPECT_FALSE(track.uploaded) << "kept for the address to come";

  Reply(Response("<status>0</status>"));
  clock.Advance(59999);
  EXPECT_FALSE(Client().SubmitTrack(Mix(), track));
  EXPECT_EQ(RequestsTo("/user/hs").size(), 1u) << "not again within the minute";
  clock.Advance(1);
  EXPECT_FALSE(Client().SubmitTrack(Mix(), track));
  EXPECT_EQ(RequestsTo("/user/hs").size(), 2u);
  EXPECT_FALSE(track.uploaded);

  ReplyHandshake();
  Reply(Response("<status>0</status>"));
  clock.Advance(60000);
  EXPECT_TRUE(Client().SubmitTrack(Mix(), track));
  EXPECT_TRUE(track.uploaded);
  EXPECT_FALSE(Client().LacksSubmitUrl());
  EXPECT_EQ(RequestsTo("/user/hs").size(), 3u);
  EXPECT_EQ(RequestsTo("/submit").size(), 1u);
}

TEST_F(ProfileClientTest, ASilentServiceEndsInATimeout) {
  platform::xmlhttp::XmlHttpRequest::SetDefaultTimeouts(200, 300);
  WebAnswer slow;
  slow.delayMs = 3000;
  server.Answer(slow);
  EXPECT_FALSE(Client().Handshake());
  EXPECT_FALSE(Client().IsLoggedIn());
}

TEST_F(ProfileClientTest, PostsThePlainListeningStatusWithBasicAuthentication) {
  const Track track = MakeTrack("Rock & Roll", "AC/DC");
  EXPECT_FALSE(Client().PostToTwitter(track));  // no status account yet
  EXPECT_TRUE(server.Requests().empty());

  WriteProfileString("upload", "TwitterName", "tweeter");
  WriteProfileString("upload", "TwitterPassword", "s3cret");
  theSettings.Load();
  Reply("<error>whatever</error>");
  ASSERT_TRUE(Client().PostToTwitter(track));
  Reply("", 401);
  EXPECT_FALSE(Client().PostToTwitter(track));

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/statuses/update.xml");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].Header("Authorization"), "Basic dHdlZXRlcjpzM2NyZXQ=");
  EXPECT_EQ(requests[0].body,
            "status=" + platform::xmlhttp::UrlEncode("Listening to Rock & Roll by AC/DC... See my recent tracks on " +
                                                     server.Url("/user/al%20ice%26co") + " Zorva Live"));
}

}  // namespace
