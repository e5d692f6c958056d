// The relay calls against the TLS fake backend: bodies byte for byte, the
// grant lists as they arrive, and what every failure of a relay becomes.

#include "relay_world.h"

#include "core/config/build_settings.h"
#include "core/config/app_env.h"
#include "features/agent_relay/data/a2a_relay_api.h"

#include <QJsonArray>

namespace {

// Calls the A2ARelayApi functions one at a time through runTask and checks both ends: the request
// the fake backend recorded and the value the caller gets back. A test prepares the backend with
// grants, which decide whether a relay is accepted, or with a queued answer for one route. sendNow
// is the shortcut for a text relay, by default to u-sam. Results are told apart by the alternative
// RelaySendResult holds, so that is checked before its text is read.
class RelayApiTest : public RelayWorld {
protected:
  RelaySendResult sendNow(const QString& text, const QString& to = QStringLiteral("u-sam")) {
    return runTask(A2ARelayApi::send(text, to, RelayMessageType::relayText)).value();
  }
};

TEST_F(RelayApiTest, BodiesGoOutInTheirKeyOrderWithTheTextUntouched) {
  // A relay needs consent from both sides: this line is the peer's, the outbound grant below is
  // the user's own.
  peersAcceptingMe.insert("u-sam");
  addGrant("g-1", "u-sam", "outbound", {"a2a:*"}, "auto-low-risk");
  // Outer spaces, quotes, a slash and a letter beyond ASCII, so trimming, extra escaping or a
  // wrong encoding would each change the bytes.
  const QString text = QStringLiteral("  Dinner at 8? \"yes\" / ünïcode  ");
  (void)sendNow(text);
  (void)runTask(A2ARelayApi::reply("m-1", text, "t-1", "u-sam"));
  (void)runTask(A2ARelayApi::confirm("intent-1", text, "u-sam", RelayMessageType::relayVoice));
  (void)runTask(A2ARelayApi::createGrant(RelayAutonomy::askFirst, {RelayCapability::relayVoice, RelayCapability::relayText},
                                         RelayDirection::inbound, std::nullopt, "u-noor"));
  (void)runTask(A2ARelayApi::createGrant(RelayAutonomy::autoLowRisk, {RelayCapability::all}, RelayDirection::outbound,
                                         QStringLiteral("2026-03-02T10:00:00.000Z"), "u-noor"));
  const QByteArray t = R"("  Dinner at 8? \"yes\" / ünïcode  ")";
  // If no request was recorded, value(0) yields a default entry, so the comparison fails where an
  // index would go out of range.
  EXPECT_EQ(posts("/AgentRelay/send").value(0).body, R"({"toUserId":"u-sam","type":"relay-text","text":)" + t + "}");
  // The body has its own key order, which is not that of the arguments: the thread comes before
  // the message id, and the text is last.
  EXPECT_EQ(posts("/AgentRelay/reply").value(0).body,
            R"({"toUserId":"u-sam","threadId":"t-1","replyToMessageId":"m-1","text":)" + t + "}");
  EXPECT_EQ(posts("/AgentRelay/confirm").value(0).body,
            R"({"toUserId":"u-sam","type":"relay-voice","intentToken":"intent-1","text":)" + t + "}");
  const QList<RecordedRequest> created = posts("/AgentRelay/grants");
  ASSERT_EQ(created.size(), 2);
  // Without an expiry the expiresUtc key is left out altogether rather than sent as null; the
  // second grant shows it present.
  EXPECT_EQ(created[0].body,
            R"({"direction":"inbound","targetUserId":"u-noor","capabilities":["a2a:relay-voice","a2a:relay-text"],"autonomy":"ask-first"})");
  EXPECT_EQ(created[1].body,
            R"({"direction":"outbound","targetUserId":"u-noor","capabilities":["a2a:*"],"autonomy":"auto-low-risk","expiresUtc":"2026-03-02T10:00:00.000Z"})");
}

TEST_F(RelayApiTest, GrantListsAsTheyArriveAndRevokeEncodesTheId) {
  struct Case {
    QJsonValue data;
    QStringList ids;
  };
  // Five entries give two ids: the number, the text and the object without an id are dropped, and
  // "Id" is read like "id".
  const QJsonArray list{QJsonObject{{"id", "a"}}, 3, "text", QJsonObject{{"direction", "inbound"}}, QJsonObject{{"Id", "b"}}};
  // A "grants" key that holds no list gives an empty result even though a good "Grants" list
  // stands beside it. Null data is also an empty list and not a failure.
  const Case cases[] = {
      {QJsonObject{{"grants", list}}, {"a", "b"}},
      {QJsonObject{{"Grants", list}}, {"a", "b"}},
      {list, {"a", "b"}},  // a bare list lands under "value"
      {QJsonObject{{"grants", QJsonObject{{"id", "x"}}}, {"Grants", list}}, {}},
      {QJsonValue::Null, {}},
  };
  for (const Case& c : cases) {
    backend.enqueue("GET", "/AgentRelay/grants", ok(c.data));
    QStringList ids;
    const std::optional<QList<RelayGrant>> got = runTask(A2ARelayApi::listGrants());
    ASSERT_TRUE(got.has_value());
    for (const RelayGrant& g : *got) ids.append(g.id);
    EXPECT_EQ(ids, c.ids);
  }
  // The slash and the space in the id have to be encoded, or the slash would split the path into
  // another route. The call still returns the id as it was given.
  addGrant("team/a 1", "u-sam", "outbound", {"a2a:*"});
  EXPECT_EQ(runTask(A2ARelayApi::revokeGrant("team/a 1")), std::optional<QString>("team/a 1"));
  EXPECT_EQ(posts("/AgentRelay/grants/team%2Fa%201/revoke").size(), 1);
}

TEST_F(RelayApiTest, EveryRefusalAndFailureBecomesAResult) {
  struct Case {
    FakeReply reply;
    // The index of the expected alternative in RelaySendResult: 2 is RelayDenied and 3 is
    // RelayFailed. Reordering the variant's types would break these rows.
    size_t variant;
    QString text;
  };
  // Status 403 makes a denial and 500 a failure, while a successful reply with the status "denied"
  // is a denial too. A blank message is replaced by a fixed sentence in both cases, as is "Request
  // failed" on a 403, and other messages are shown without their outer spaces.
  const Case cases[] = {
      {FakeReply::json(QJsonObject{{"success", false}, {"message", ""}}, 403), 2, "Your agent isn't allowed to relay to this person."},
      {FakeReply::json(QJsonObject{{"success", false}, {"message", "Request failed"}}, 403), 2,
       "Your agent isn't allowed to relay to this person."},
      {FakeReply::json(QJsonObject{{"success", false}, {"message", "  Sam turned relays off  "}}, 403), 2,
       "Sam turned relays off"},
      {FakeReply::json(QJsonObject{{"success", false}, {"message", "   "}}, 500), 3, "The relay could not be sent."},
      {FakeReply::json(QJsonObject{{"success", false}, {"message", "Relay queue is full"}}, 500), 3, "Relay queue is full"},
      {ok(QJsonObject{{"status", "denied"}, {"reason", "Not today"}}), 2, "Not today"},
  };
  for (const Case& c : cases) {
    backend.enqueue("POST", "/AgentRelay/send", c.reply);
    const RelaySendResult r = sendNow("hi");
    // This has to stop the test on a mismatch, since std::get on the wrong alternative throws.
    ASSERT_EQ(r.index(), c.variant) << c.text.toStdString();
    EXPECT_EQ(c.variant == 2 ? std::get<RelayDenied>(r).reason : std::get<RelayFailed>(r).message, c.text);
  }
  // The backend refuses a relay without both grants.
  const RelaySendResult refused = sendNow("hi", "u-noor");
  ASSERT_TRUE(std::holds_alternative<RelayDenied>(refused));
}

TEST_F(RelayApiTest, ANetworkThatNeverAnswersIsNoConnection) {
  QJsonObject closed = settings->values();
  // The other settings are copied and only the address changes, to a local port where no server is
  // expected, so the connection fails before any reply.
  closed.insert("apiBaseUrl", QStringLiteral("https://127.0.0.1:1"));
  BuildSettings::instance().setOverrides(closed);
  // The reset comes after the override, so the next call works with the new address and not with
  // one read earlier.
  AppEnv::reset();
  const RelaySendResult r = sendNow("hi");
  ASSERT_TRUE(std::holds_alternative<RelayFailed>(r));
  EXPECT_EQ(std::get<RelayFailed>(r).message, "No connection — the relay was not sent.");
}

}  // namespace
