#include "support/fake_call_hub.h"

#include <QByteArray>
#include <QJsonDocument>

namespace {

const QStringList relayed = {"SendOffer", "SendAnswer", "SendIceCandidate", "SendHangUp", "SendDecline", "SendReaction"};

}  // namespace

FakeCallHub::FakeCallHub(FakeBackend& backend, QObject* parent)
    : QObject(parent), m_backend(backend), m_hub(backend, QStringLiteral("/CallHub")) {
  connect(&m_hub, &FakeHub::invoked, this, [this](const HubInvocation& inv) { m_current = inv.connection; });
  for (const char* method : {"SendOffer", "SendAnswer", "SendIceCandidate", "SendHangUp", "SendDecline",
                             "SendReaction", "JoinCallRoom", "LeaveCallRoom", "InviteToCallRoom",
                             "DeclineGroupInvite", "RemoveParticipant"}) {
    const QString name = QString::fromLatin1(method);
    m_hub.onInvoke(name, [this, name](const QJsonArray& args) { return handle(name, args); });
  }
}

QString FakeCallHub::jwtFor(const QString& userId) {
  const auto part = [](const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toBase64(QByteArray::Base64UrlEncoding |
                                                                    QByteArray::OmitTrailingEquals);
  };
  return QString::fromLatin1(part({{"alg", "none"}, {"typ", "JWT"}}) + '.' + part({{"UserId", userId}}) + ".demo");
}

QString FakeCallHub::userOf(int connection) const {
  const std::optional<RecordedRequest> upgrade = m_hub.upgradeOf(connection);
  if (!upgrade) return {};
  return userOfRequest(*upgrade);
}

QString FakeCallHub::userOfRequest(const RecordedRequest& request) const {
  if (m_resolver) return m_resolver(request);
  QByteArray auth = request.header("Authorization");
  if (!auth.startsWith("Bearer ")) return {};
  const QString token = QString::fromLatin1(auth.mid(7));
  if (m_tokens.contains(token)) return m_tokens.value(token);
  const QStringList parts = token.split('.');
  if (parts.size() != 3) return {};
  const QByteArray claims = QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding);
  return QJsonDocument::fromJson(claims).object().value("UserId").toString();
}

QList<int> FakeCallHub::connectionsOf(const QString& userId) const {
  QList<int> out;
  for (int c : m_hub.liveConnections())
    if (!userId.isEmpty() && userOf(c) == userId) out << c;
  return out;
}

void FakeCallHub::failNext(const QString& method, const QString& error, int times, Millis after) {
  for (int i = 0; i < times; ++i) m_failures[method.toLower()] << Failure{error, after};
}

void FakeCallHub::delay(const QString& method, Millis d) { m_delays.insert(method.toLower(), d); }

void FakeCallHub::serveIceConfig(const QJsonObject& data) {
  m_backend.on("GET", "/Call/ice-config", FakeReply::json(QJsonObject{{"success", true}, {"data", data}}));
}

void FakeCallHub::toUser(const QString& userId, const QString& event, const QJsonArray& args, int except) {
  for (int c : connectionsOf(userId))
    if (c != except) m_hub.sendEventTo(c, event, args);
}

HubAnswer FakeCallHub::handle(const QString& method, const QJsonArray& args) {
  const int from = m_current;
  QList<Failure>& failures = m_failures[method.toLower()];
  if (!failures.isEmpty()) {
    const Failure failure = failures.takeFirst();
    if (failure.after.count() <= 0) return HubAnswer::fail(failure.error);
    const QString id = m_hub.invocations().isEmpty() ? QString() : m_hub.invocations().last().invocationId;
    m_late.push_back(Clock::instance().startTimer(failure.after, false, this, [this, id, failure] {
      m_hub.complete(id, HubAnswer::fail(failure.error));
    }));
    return HubAnswer::none();
  }
  const auto it = m_delays.constFind(method.toLower());
  if (it == m_delays.constEnd() || it->count() <= 0) {
    // A joiner gets the members that were there before it.
    const HubAnswer answer = method == QLatin1String("JoinCallRoom")
                                 ? HubAnswer::ok(QJsonArray::fromStringList(m_rooms.value(args.at(0).toString())))
                                 : HubAnswer::ok();
    relay(method, args, from);
    return answer;
  }
  // Answered later: the invocation id is the last one recorded.
  const QString id = m_hub.invocations().isEmpty() ? QString() : m_hub.invocations().last().invocationId;
  m_late.push_back(Clock::instance().startTimer(*it, false, this, [this, method, args, from, id] {
    const HubAnswer answer = method == QLatin1String("JoinCallRoom")
                                 ? HubAnswer::ok(QJsonArray::fromStringList(m_rooms.value(args.at(0).toString())))
                                 : HubAnswer::ok();
    relay(method, args, from);
    m_hub.complete(id, answer);
  }));
  return HubAnswer::none();
}

void FakeCallHub::relay(const QString& method, const QJsonArray& args, int from) {
  const QString sender = userOf(from);
  if (relayed.contains(method)) {
    const QString target = args.at(0).toString();
    const QString event = method == QLatin1String("SendIceCandidate") ? QStringLiteral("ReceiveIceCandidate")
                                                                       : QStringLiteral("Receive") + method.mid(4);
    toUser(target, event, QJsonArray{sender, args.at(1)});
    if (method == QLatin1String("SendAnswer") || method == QLatin1String("SendDecline")) {
      const QJsonObject payload = args.at(1).toObject();
      QJsonObject note{{"action", method == QLatin1String("SendAnswer") ? "answered" : "declined"}};
      if (payload.contains("callId")) note.insert("callId", payload.value("callId"));
      toUser(sender, QStringLiteral("CallHandledElsewhere"), QJsonArray{target, note}, from);
    }
    return;
  }
  const QString room = args.at(0).toString();
  QStringList& members = m_rooms[room];
  if (method == QLatin1String("JoinCallRoom")) {
    if (!members.contains(sender)) {
      for (const QString& m : members) toUser(m, "ParticipantJoined", QJsonArray{room, sender});
      members << sender;
    }
  } else if (method == QLatin1String("LeaveCallRoom")) {
    members.removeAll(sender);
    for (const QString& m : members) toUser(m, "ParticipantLeft", QJsonArray{room, sender});
  } else if (method == QLatin1String("InviteToCallRoom")) {
    toUser(args.at(1).toString(), "IncomingGroupCall",
           QJsonArray{sender, QJsonObject{{"roomId", room}, {"roomInfo", args.at(2)}}});
  } else if (method == QLatin1String("DeclineGroupInvite")) {
    m_declines << sender + " " + room;
  } else if (method == QLatin1String("RemoveParticipant")) {
    const QString removed = args.at(1).toString();
    members.removeAll(removed);
    toUser(removed, "RemovedFromCallRoom", QJsonArray{sender, QJsonObject{{"roomId", room}}});
    for (const QString& m : members) toUser(m, "ParticipantLeft", QJsonArray{room, removed});
  }
}
