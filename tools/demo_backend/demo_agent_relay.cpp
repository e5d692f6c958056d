/*
 * Plays the server side of messages relayed between two users' agents, with grants that decide
 * whether a relay may go out. The grant routes edit the list in a shared RelayDemoState, and the
 * send, confirm and reply routes run one common lambda that checks this list before it delivers. A
 * delivery is reported twice, as an event on the hub and as the reply to the request. Incoming
 * traffic is a single scripted message, started by timers after the first hub handshake and after
 * the first load of the grants. The hub is captured by pointer, so it must outlive the handlers
 * and the owner's timers.
 */
#include "demo_agent_relay.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

FakeReply relayDemoOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

// The offset is in seconds and may be negative: -86400 is a day ago. activeOutbound parses expiry
// times in this same format, so the two must change together.
QString relayDemoNow(int offsetSeconds = 0) {
  return QDateTime::currentDateTimeUtc().addSecs(offsetSeconds).toString(Qt::ISODateWithMs);
}

struct RelayDemoState {
  QJsonArray grants;
  QSet<QString> peersAccepting{QStringLiteral("demo-friend")};
  // One counter serves new grants, intent tokens and relayed messages, so numbers never repeat but
  // each kind has gaps.
  int next = 1;

  // Finds the first outbound grant for this person that is neither revoked nor expired. The
  // autonomy is written only when the result is true.
  bool activeOutbound(const QString& to, QString* autonomy) const {
    for (const QJsonValue& v : grants) {
      const QJsonObject g = v.toObject();
      if (g.value("targetUserId").toString() != to || g.value("direction").toString() != u"outbound") continue;
      if (g.value("revoked").toBool()) continue;
      const QDateTime until = QDateTime::fromString(g.value("expiresUtc").toString(), Qt::ISODateWithMs);
      // A missing or unreadable expiry gives an invalid date, and such a grant counts as one
      // without an end.
      if (until.isValid() && until < QDateTime::currentDateTimeUtc()) continue;
      *autonomy = g.value("autonomy").toString();
      return true;
    }
    return false;
  }
};

}  // namespace

void addAgentRelayDemo(FakeBackend& backend, FakeHub& hub, QObject* owner) {
  auto state = std::make_shared<RelayDemoState>();
  state->grants = QJsonArray{
      QJsonObject{{"id", "demo-grant-out"}, {"direction", "outbound"}, {"targetUserId", "demo-friend"},
                  {"capabilities", QJsonArray{"a2a:relay-text", "a2a:relay-voice"}}, {"autonomy", "ask-first"},
                  {"expiresUtc", relayDemoNow(7 * 86400)}, {"revoked", false}, {"createdUtc", relayDemoNow(-86400)}},
      QJsonObject{{"id", "demo-grant-in"}, {"direction", "inbound"}, {"targetUserId", "demo-friend"},
                  {"capabilities", QJsonArray{"a2a:*"}}, {"autonomy", "ask-first"}, {"revoked", false},
                  {"createdUtc", relayDemoNow(-86400)}}};

  backend.on("POST", "/AgentRelay/grants", [state](const RecordedRequest& r) {
    QJsonObject g = r.json();
    // These three fields are set after the body is read, so they override whatever the client sent
    // for them.
    g.insert("id", QStringLiteral("demo-grant-%1").arg(state->next++));
    g.insert("revoked", false);
    g.insert("createdUtc", relayDemoNow());
    // Earlier grants are revoked before the new one is appended, otherwise the loop would revoke
    // the new one too. They stay in the list, marked as revoked.
    for (int i = 0; i < state->grants.size(); ++i) {
      QJsonObject old = state->grants[i].toObject();
      if (old.value("targetUserId") == g.value("targetUserId") && old.value("direction") == g.value("direction")) {
        old.insert("revoked", true);
        state->grants[i] = old;
      }
    }
    state->grants.append(g);
    return relayDemoOk(g);
  });
  backend.on("POST", "/AgentRelay/grants/*", [state](const RecordedRequest& r) {
    // The path starts with a slash, so section 0 is empty and section 3 is the id:
    // "/AgentRelay/grants/demo-grant-1" gives "demo-grant-1".
    const QString id = QUrl::fromPercentEncoding(r.path.section('/', 3, 3).toUtf8());
    for (int i = 0; i < state->grants.size(); ++i) {
      QJsonObject g = state->grants[i].toObject();
      if (g.value("id").toString() != id) continue;
      g.insert("revoked", true);
      state->grants[i] = g;
      return relayDemoOk(QJsonObject{{"id", id}});
    }
    return FakeReply::json(QJsonObject{{"success", false}, {"message", "Not found"}}, 404);
  });

  // Only the send route passes true. Confirm and reply skip the confirmation step but still need a
  // valid grant.
  const auto relay = [state, hub = &hub](const RecordedRequest& r, bool send) {
    const QJsonObject body = r.json();
    const QString to = body.value("toUserId").toString();
    QString autonomy;
    if (!state->activeOutbound(to, &autonomy) || !state->peersAccepting.contains(to))
      return FakeReply::json(QJsonObject{{"success", false}, {"message", ""}}, 403);
    // Any autonomy other than "auto-low-risk" holds the message, including a grant that has none.
    // On a fresh state a held send takes demo-intent-1, and the confirm after it delivers
    // demo-relay-2.
    if (send && autonomy != u"auto-low-risk")
      return relayDemoOk(QJsonObject{{"status", "needs_confirmation"},
                                     {"intentToken", QStringLiteral("demo-intent-%1").arg(state->next++)},
                                     {"reason", ""}});
    const QString id = QStringLiteral("demo-relay-%1").arg(state->next++);
    const QString thread = body.value("threadId").toString().isEmpty() ? QStringLiteral("demo-thread-") + id
                                                                      : body.value("threadId").toString();
    const QJsonObject echo{{"messageId", id}, {"threadId", thread}, {"agentOwnerUserId", "demo-user"},
                           {"fromUserId", to}, {"type", body.value("type").toString("relay-text")},
                           {"text", body.value("text")}, {"viaAgent", true}, {"sentAt", relayDemoNow()}};
    // The event goes out before the reply is returned, so a client should not count on seeing the
    // reply first.
    hub->sendEvent(QStringLiteral("AgentRelaySent"), QJsonArray{echo});
    return relayDemoOk(QJsonObject{{"status", "delivered"}, {"messageId", id}, {"deliveredAt", relayDemoNow()}});
  };
  backend.on("POST", "/AgentRelay/send", [relay](const RecordedRequest& r) { return relay(r, true); });
  backend.on("POST", "/AgentRelay/confirm", [relay](const RecordedRequest& r) { return relay(r, false); });
  backend.on("POST", "/AgentRelay/reply", [relay](const RecordedRequest& r) { return relay(r, false); });

  // A few seconds after the first connection, Sam's agent relays a message;
  // again (the same message, so it shows once) soon after the relay page
  // first loads, for a client whose inbox started there.
  const auto relayFromSam = [hub = &hub] {
    hub->sendEvent(QStringLiteral("AgentRelayReceived"),
                   QJsonArray{QJsonObject{{"messageId", "demo-relay-in-1"},
                                          {"threadId", "demo-relay-thread"},
                                          {"agentOwnerUserId", "demo-friend"},
                                          {"type", "relay-text"},
                                          {"text", "Sam asks: are you free for dinner on Friday at eight?"},
                                          {"viaAgent", true},
                                          {"receivedAt", relayDemoNow(-120)}}});
  };
  auto sent = std::make_shared<bool>(false);
  // The flag is shared because the lambda is stored as a copy, and it is set before the timer
  // starts so that a quick reconnect can't schedule a second message. With owner as context, both
  // the connection and the timer end with it.
  QObject::connect(&hub, &FakeHub::handshaken, owner, [sent, owner, relayFromSam](int) {
    if (*sent) return;
    *sent = true;
    QTimer::singleShot(5000, owner, relayFromSam);
  });
  // Kept apart from the handshake's flag, so this repeat comes whether or not the first message
  // has gone out.
  auto resent = std::make_shared<bool>(false);
  backend.on("GET", "/AgentRelay/grants", [state, resent, owner, relayFromSam](const RecordedRequest&) {
    if (!*resent) {
      *resent = true;
      QTimer::singleShot(2000, owner, relayFromSam);
    }
    return relayDemoOk(QJsonObject{{"grants", state->grants}});
  });
}
