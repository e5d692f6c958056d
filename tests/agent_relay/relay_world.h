#pragma once

// The relay tests' world: "me" signed in with the connections Sam
// ("u-sam") and Noor ("u-noor"), the direct-message hub on
// "/ConnectionsChatHub", and a relay backend that keeps "me"'s grants
// (a new grant supersedes the earlier one of its person and direction)
// and each peer's inbound grant for "me". A relay, reply or confirm goes
// through only with both: "me"'s active outbound grant and the peer's
// inbound one; otherwise 403 without a message. An ask-first grant holds a
// send for confirmation.

#include "support/fake_hub.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include "core/shared/services/signalr/dms_signalr_service.h"
#include "features/agent_relay/domain/relay_models.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

class RelayWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn(QStringLiteral("me"));
    connections = {person("u-sam", "c-sam", "Sam", "Example", "sam@example.com", "sam"),
                   person("u-noor", "c-noor", "Noor", "Haddad", "noor@example.com", "noor")};
    backend.on("GET", "/connections/list", [this](const RecordedRequest&) { return ok(connections); });
    backend.on("GET", "/connections/search", ok(QJsonArray{}));
    backend.on("GET", "/AgentRelay/grants", [this](const RecordedRequest&) { return ok(QJsonObject{{"grants", grants}}); });
    backend.on("POST", "/AgentRelay/grants", [this](const RecordedRequest& r) { return createGrant(r.json()); });
    backend.on("POST", "/AgentRelay/grants/*", [this](const RecordedRequest& r) { return revoke(r.path); });
    backend.on("POST", "/AgentRelay/send", [this](const RecordedRequest& r) { return relay(r.json(), "send"); });
    backend.on("POST", "/AgentRelay/reply", [this](const RecordedRequest& r) { return relay(r.json(), "reply"); });
    backend.on("POST", "/AgentRelay/confirm", [this](const RecordedRequest& r) { return relay(r.json(), "confirm"); });
  }

  static FakeReply ok(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }
  static QJsonObject person(const char* userId, const char* connectionId, const char* first, const char* last,
                            const char* email, const char* account) {
    return QJsonObject{{"connectionId", connectionId},
                       {"status", "connected"},
                       {"user", QJsonObject{{"userId", userId},
                                            {"firstName", first},
                                            {"lastName", last},
                                            {"email", email},
                                            {"accountName", account}}}};
  }
  // "me"'s grant as the backend stores it.
  QJsonObject addGrant(const QString& id, const QString& target, const QString& direction, const QJsonArray& caps,
                       const QString& autonomy = QStringLiteral("ask-first"), const QJsonValue& expires = QJsonValue()) {
    QJsonObject g{{"id", id}, {"direction", direction}, {"targetUserId", target}, {"capabilities", caps},
                  {"autonomy", autonomy}, {"revoked", false}, {"createdUtc", clock.nowUtc().toString(Qt::ISODate)}};
    if (!expires.isUndefined() && !expires.isNull()) g.insert("expiresUtc", expires);
    grants.append(g);
    return g;
  }
  QList<RecordedRequest> posts(const QString& path) const {
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : backend.requests())
      if (r.method == u"POST" && r.path == path) out.append(r);
    return out;
  }
  // A relayed message as the hub sends it.
  static QJsonObject relayed(const QString& id, const QString& thread, const QString& from, const QString& text,
                             const QString& at = QStringLiteral("2026-03-01T10:00:00Z")) {
    return QJsonObject{{"messageId", id}, {"threadId", thread}, {"agentOwnerUserId", from},
                       {"type", "relay-text"}, {"text", text}, {"receivedAt", at}};
  }

  QJsonArray connections;
  QJsonArray grants;
  QSet<QString> peersAcceptingMe;  // peers whose inbound grant lets "me" relay to them
  int nextId = 1;
  FakeHub chatHub{backend, QStringLiteral("/ConnectionsChatHub")};

private:
  FakeReply createGrant(const QJsonObject& body) {
    QJsonObject g = body;
    g.insert("id", QStringLiteral("g-%1").arg(nextId++));
    g.insert("revoked", false);
    g.insert("createdUtc", clock.nowUtc().toString(Qt::ISODate));
    // The new grant replaces the earlier one for that person and direction.
    for (int i = 0; i < grants.size(); ++i) {
      QJsonObject old = grants[i].toObject();
      if (old.value("targetUserId") == g.value("targetUserId") && old.value("direction") == g.value("direction")) {
        old.insert("revoked", true);
        grants[i] = old;
      }
    }
    grants.append(g);
    return ok(g);
  }
  FakeReply revoke(const QString& path) {
    const QString id = QUrl::fromPercentEncoding(path.section('/', 3, 3).toUtf8());
    for (int i = 0; i < grants.size(); ++i) {
      QJsonObject g = grants[i].toObject();
      if (g.value("id").toString() == id) {
        g.insert("revoked", true);
        grants[i] = g;
        return ok(QJsonObject{{"id", id}});
      }
    }
    return FakeReply::json(QJsonObject{{"success", false}, {"message", "Not found"}}, 404);
  }
  std::optional<RelayGrant> outboundFor(const QString& target) const {
    for (const QJsonValue& v : grants) {
      const RelayGrant g = RelayGrant::fromJson(v.toObject());
      if (g.targetUserId == target && g.direction == RelayDirection::outbound && g.isActive()) return g;
    }
    return std::nullopt;
  }
  FakeReply relay(const QJsonObject& body, const char* kind) {
    const QString to = body.value("toUserId").toString();
    const std::optional<RelayGrant> grant = outboundFor(to);
    if (!grant || !peersAcceptingMe.contains(to))
      return FakeReply::json(QJsonObject{{"success", false}, {"message", ""}}, 403);
    if (QByteArray(kind) == "send" && grant->autonomy == RelayAutonomy::askFirst)
      return ok(QJsonObject{{"status", "needs_confirmation"}, {"intentToken", "intent-1"}, {"reason", ""}});
    return ok(QJsonObject{{"status", "delivered"},
                          {"messageId", QStringLiteral("m-out-%1").arg(nextId++)},
                          {"deliveredAt", "2026-03-01T10:05:00Z"}});
  }
};
