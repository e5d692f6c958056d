// halvix_demo_backend: serves the tests' fake backend on 127.0.0.1 with two
// demo accounts, so the client can be tried as a new user would, and an
// account switch watched. Prints the settings file to point the client at
// (HALVIX_SETTINGS), the accounts' sign-in and the request log, a line per
// request naming whose bearer it carried; runs until SIGTERM, SIGINT or
// SIGHUP, then stops its broker and removes its folder. A development tool
// only: the password is made fresh at every start, never built in.
//   halvix_demo_backend [--ring-after SECONDS]   a friend calls once, that long after the sign-in
//                       [--refuse-first-send]    the first message sent is refused, then retried
//                       [--screen-after SECONDS] the assistant screens a call once, that long after the sign-in
//                       [--no-camera-ai]         the cameras' AI detection is switched off
// A friend also rings on request: POST /demo/calls/ring, and gives up with
// POST /demo/calls/hang-up (which also ends a call placed to the other friend).

#include "demo_access.h"
#include "demo_sharing_sheets.h"
#include "demo_support.h"
#include "demo_camera_ai.h"
#include "demo_cameras.h"
#include "demo_add_device.h"
#include "demo_automation.h"
#include "demo_chat_media.h"
#include "demo_voice_notes.h"
#include "demo_groups.h"
#include "demo_covers_infrared.h"
#include "demo_ai_clients.h"
#include "demo_connectors.h"
#include "demo_use_ai_provider.h"
#include "demo_qov_agent.h"
#include "demo_reminders.h"
#include "demo_reports.h"
#include "demo_support_console.h"
#include "demo_support_company.h"
#include "demo_support_team.h"
#include "demo_agent_relay.h"
#include "demo_ai_host.h"
#include "demo_local_ai.h"
#include "demo_ai_usage.h"
#include "demo_local_models.h"
#include "demo_ai_calls.h"
#include "demo_ai_detector.h"
#include "demo_training_pictures.h"
#include "demo_app_actions.h"
#include "demo_voice_ai.h"
#include "demo_realtime_voice.h"
#include "demo_ai_platform.h"
#include "demo_ai_selection.h"
#include "demo_billing.h"
#include "demo_plan.h"
#include "demo_products.h"
#include "demo_support_access.h"
#include "demo_wallet.h"
#include "demo_wallet_transfer.h"
#include "demo_company.h"
#include "demo_connections.h"
#include "demo_sharing.h"
#include "demo_ai_room.h"
#include "demo_ai_settings.h"
#include "demo_ai_studio.h"
#include "demo_climate.h"
#include "demo_energy.h"
#include "demo_map_tiles.h"
#include "demo_privacy.h"
#include "demo_account.h"
#include "demo_settings.h"
#include "demo_agent_tools.h"
#include "demo_vision.h"
#include "demo_device_config.h"
#include "demo_device_health.h"
#include "demo_call_logs.h"
#include "demo_calls.h"
#include "demo_alert_rules.h"
#include "demo_device_logs.h"
#include "demo_devices.h"
#include "demo_devices_settings.h"
#include "demo_device_page.h"
#include "demo_location.h"
#include "demo_compose.h"
#include "demo_inbox.h"
#include "demo_notification_inbox.h"
#include "demo_message_schedules.h"
#include "demo_messages.h"
#include "demo_conversations_admin.h"
#include "demo_users.h"
#include "support/fake_backend.h"
#include "support/fake_hub.h"
#include "support/test_ca.h"

#include "core/runtime/memory_return.h"
#include "core/runtime/quit_on_signal.h"
#include "core/runtime/service_owner.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

void addDashboardDemo(FakeBackend& backend);       // demo_dashboard.cpp
QUrl addDemoProfilePicture(FakeBackend& backend);  // demo_dashboard.cpp

namespace {
const QString& kDemoUser = DemoUsers::firstLogin;
const QString& kDemoUserId = DemoUsers::firstId;
// Signs in with the same password, then asks for a second factor.
const QString kDemoTwoFactorUser = QStringLiteral("demo-2fa@halvix.test");
const QString kDemoConsentSid = QStringLiteral("demo-consent");

QString randomText(int bytes) {
  QByteArray raw(bytes, Qt::Uninitialized);
  for (auto& c : raw) c = static_cast<char>(QRandomGenerator::system()->bounded(256));
  return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Unsigned, JWT-shaped: the client reads the user id and the expiry from it.
QString demoToken(const QString& userId, const QDateTime& expires) {
  const QJsonObject claims{{"UserId", userId}, {"exp", expires.toSecsSinceEpoch()}, {"jti", randomText(9)}};
  const QByteArray payload = QJsonDocument(claims).toJson(QJsonDocument::Compact);
  return QStringLiteral("eyJhbGciOiJub25lIn0.") +
         QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
         QStringLiteral(".demo");
}

FakeReply ok(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }
FakeReply refused() { return FakeReply::json(QJsonObject{{"success", false}, {"message", "Request failed"}}, 401); }
FakeReply invalid(const char* message) { return FakeReply::json(QJsonObject{{"success", false}, {"message", message}}, 400); }

// Six random digits: the codes the demo "sends" are printed at start.
QString randomCode() { return QString::number(QRandomGenerator::system()->bounded(100000, 1000000)); }

// Everything the backend writes (certificates, the broker's files, the
// settings file) goes into one folder of its own, which names the process
// that owns it: a run that was killed leaves one folder, which the next
// `scripts/run --demo` recognises as stale and removes.
class DemoFolder {
public:
  DemoFolder() : m_dir(QDir::temp().filePath(QStringLiteral("halvix_demo_backend-XXXXXX"))) {
    if (!m_dir.isValid()) throw std::runtime_error("no temporary folder");
    QFile owner(m_dir.filePath(QStringLiteral("owner.pid")));
    if (!owner.open(QIODevice::WriteOnly) || owner.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n') < 0)
      throw std::runtime_error("cannot write the folder's owner");
    // QTemporaryDir and QTemporaryFile make theirs here from now on.
    qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
  }
  QString path() const { return m_dir.path(); }

private:
  QTemporaryDir m_dir;
};

// The bearer a request carries: in its header, or the hubs' access_token.
QString bearerOf(const RecordedRequest& r) {
  const QByteArray header = r.header("Authorization");
  if (header.startsWith("Bearer ")) return QString::fromLatin1(header.mid(7)).trimmed();
  return r.query.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
}

// A line per request: when, what, the user whose bearer it carried and a
// short fingerprint of that bearer (never the token itself), so a run can
// show that no request spoke for an account after the client left it.
class RequestLog {
public:
  RequestLog(const QString& path, FakeBackend& backend, DemoUsers::UserOf userOf)
      : m_file(path), m_userOf(std::move(userOf)) {
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
      throw std::runtime_error("cannot write the request log");
    QObject::connect(&backend, &FakeBackend::requestReceived, &backend, [this, &backend](const QString&) {
      const QList<RecordedRequest> log = backend.requests();
      for (const RecordedRequest& r : log) write(r);
      backend.clearLog();  // the file keeps them; a long run keeps no list
    });
  }
  QString path() const { return m_file.fileName(); }

private:
  void write(const RecordedRequest& r) {
    const QString bearer = bearerOf(r);
    const QString user = m_userOf(r);
    const QByteArray print =
        bearer.isEmpty() ? QByteArray("-")
                         : QCryptographicHash::hash(bearer.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
    const QString line = QStringLiteral("%1 %2 %3 user=%4 bearer=%5\n")
                             .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), r.method, r.path,
                                  bearer.isEmpty() ? QStringLiteral("-") : (user.isEmpty() ? QStringLiteral("unknown") : user),
                                  QString::fromLatin1(print));
    (void)m_file.write(line.toUtf8());
  }
  QFile m_file;
  DemoUsers::UserOf m_userOf;
};

class DemoAccount {
public:
  DemoAccount(QString password, QString code) : m_password(std::move(password)), m_code(std::move(code)) {}
  void setPassword(const QString& password) { m_password = password; }

  FakeReply signIn(const RecordedRequest& r) {
    const QJsonObject body = r.json();
    const QString name = body.value("userName").toString().trimmed().toLower();
    const bool known = name == kDemoUser || name == DemoUsers::secondLogin || name == kDemoTwoFactorUser;
    // As the server does: after five refused sign-ins in a row it asks for a
    // pause of half a minute, and counts again from the first after it.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (m_pausedUntil.isValid() && now < m_pausedUntil)
      return FakeReply::json(QJsonObject{{"success", false}, {"message", "Too many attempts"}}, 429)
          .withHeader("Retry-After", QByteArray::number(std::max<qint64>(1, now.secsTo(m_pausedUntil))));
    if (!known || body.value("password").toString() != m_password) {
      if (++m_refusedInARow >= 5) {
        m_refusedInARow = 0;
        m_pausedUntil = now.addSecs(30);
      }
      return refused();
    }
    m_refusedInARow = 0;
    if (name == kDemoTwoFactorUser) {
      m_challenge = randomText(12);
      return ok(QJsonObject{{"twoFactorRequired", true},
                            {"challengeId", m_challenge},
                            {"methods", QJsonArray{"totp", "email"}},
                            {"primaryMethod", "totp"}});
    }
    return ok(issue(name == DemoUsers::secondLogin ? DemoUsers::secondId : kDemoUserId));
  }
  // The browser sign-in: the provider's page at once sends the browser back
  // to the app with a one-time code; the exchange turns that code into the
  // demo account's session.
  FakeReply providerPage(const RecordedRequest& r, const QString& provider) {
    const QString returnUrl = r.query.queryItemValue("returnUrl", QUrl::FullyDecoded);
    if (!returnUrl.startsWith("halvix://")) return FakeReply::json(QJsonObject{{"message", "bad returnUrl"}}, 400);
    const QString code = randomText(12);
    m_codes.insert(code);
    QUrl back(returnUrl);
    QUrlQuery q;
    q.addQueryItem("code", code);
    q.addQueryItem("state", r.query.queryItemValue("state", QUrl::FullyDecoded));
    q.addQueryItem("provider", provider);
    back.setQuery(q);
    return FakeReply::raw(302).withHeader("Location", back.toString(QUrl::FullyEncoded).toUtf8());
  }
  FakeReply exchange(const RecordedRequest& r) {
    if (!m_codes.remove(r.json().value("code").toString()))
      return FakeReply::json(QJsonObject{{"message", "Invalid authorization code"}}, 400);
    return ok(issue());
  }
  FakeReply completeTwoFactor(const RecordedRequest& r) {
    const QJsonObject body = r.json();
    if (m_challenge.isEmpty() || body.value("challengeId").toString() != m_challenge || body.value("code").toString() != m_code)
      return FakeReply::json(QJsonObject{{"success", false}, {"message", "That code is not right."}}, 400);
    m_challenge.clear();
    return ok(issue());
  }
  // A code shown on the sign-in screen is approved ten seconds after it
  // was made, as if a phone had scanned it.
  FakeReply createQr() {
    const QString sid = randomText(12);
    m_qrCreated.insert(sid, QDateTime::currentDateTimeUtc());
    return ok(QJsonObject{{"sessionId", sid}, {"qrPayload", "halvix://qr-login?sid=" + sid}, {"expiresInSeconds", 120}});
  }
  FakeReply pollQr(const RecordedRequest& r) {
    const QString sid = r.path.section('/', -1);
    if (!m_qrCreated.contains(sid)) return FakeReply::json(QJsonObject{{"success", false}}, 404);
    if (m_qrCreated.value(sid).secsTo(QDateTime::currentDateTimeUtc()) < 10) return ok(QJsonObject{{"status", "pending"}});
    m_qrCreated.remove(sid);
    return ok(QJsonObject{{"status", "approved"}, {"tokens", issue()}});
  }
  FakeReply refresh(const RecordedRequest& r) {
    const QString sent = r.json().value("refreshToken").toString();
    const auto it = m_refreshTokens.constFind(sent);
    if (it == m_refreshTokens.constEnd()) return refused();
    const QString userId = *it;
    m_refreshTokens.erase(it);
    return ok(issue(userId));
  }
  // Whose bearer the request carries: only tokens issued here count.
  QString userOf(const RecordedRequest& r) const { return m_bearers.value(bearerOf(r)); }

private:
  QJsonObject issue(const QString& userId = DemoUsers::firstId) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString refresh = randomText(24);
    m_refreshTokens.insert(refresh, userId);
    const QString token = demoToken(userId, now.addSecs(3600));
    m_bearers.insert(token, userId);
    return QJsonObject{{"token", token},
                       {"refreshToken", refresh},
                       {"userId", userId},
                       {"role", "Super-Administrator"},
                       {"expireDate", now.addSecs(3600).toString(Qt::ISODateWithMs)},
                       {"refreshTokenExpireDate", now.addDays(30).toString(Qt::ISODateWithMs)}};
  }
  QString m_password;
  QString m_code;
  QString m_challenge;
  int m_refusedInARow = 0;
  QDateTime m_pausedUntil;
  QHash<QString, QString> m_refreshTokens;  // to the user they were issued to
  QHash<QString, QString> m_bearers;        // access tokens, likewise
  QSet<QString> m_codes;
  QHash<QString, QDateTime> m_qrCreated;
};
}  // namespace

int main(int argc, char** argv) {
  // The friends' call engines run here, each call starting and ending
  // streaming threads: the program's allocator, before any thread starts.
  MemoryReturn::setUpAllocator();
  QCoreApplication app(argc, argv);
  AppRoot root;
  QuitOnSignal quitOnSignal;
  // --ring-after SECONDS: Sam calls the demo user that long after the
  // sign-in; without it nobody rings unasked.
  std::optional<int> ringAfter;
  const QStringList args = QCoreApplication::arguments();
  if (const qsizetype at = args.indexOf(QStringLiteral("--ring-after")); at >= 0 && at + 1 < args.size())
    ringAfter = args.at(at + 1).toInt();
  // --refuse-first-send: the first message sent fails once, so the queued
  // text and its retry can be seen; without it every send goes through.
  const bool refuseFirstSend = args.contains(QStringLiteral("--refuse-first-send"));
  // --screen-after SECONDS: the assistant screens a call from Sam that long
  // after the sign-in, once; without it no call is screened unasked.
  std::optional<int> screenAfterMs;
  if (const qsizetype at = args.indexOf(QStringLiteral("--screen-after")); at >= 0 && at + 1 < args.size())
    screenAfterMs = args.at(at + 1).toInt() * 1000;
  // --no-camera-ai: the account keeps its cameras' AI detection off, so
  // nothing watches the webcams in the background once Cameras has synced it.
  const bool cameraAi = !args.contains(QStringLiteral("--no-camera-ai"));
  try {
    const DemoFolder folder;
    FakeBackend backend;
    const QString password = randomText(9);
    const QString code = QString::number(QRandomGenerator::system()->bounded(100000, 1000000));
    DemoAccount account(password, code);
    const DemoUsers::UserOf userOf = [&account](const RecordedRequest& r) { return account.userOf(r); };
    const RequestLog requests(QDir(folder.path()).filePath(QStringLiteral("requests.log")), backend, userOf);
    DemoDevices devices(backend, userOf);
    const auto realtimeVoiceDemo = addRealtimeVoiceDemo(backend);
    QJsonObject settingsExtra = withRealtimeVoiceSettings(withDemoCallSettings(devices.settingsExtra()), *realtimeVoiceDemo);
    settingsExtra.insert("mediaHosts", chatMediaDemoHosts(backend));
    settingsExtra = withDemoNoteSettings(settingsExtra);
    addAiDetectorDemo(backend);  // before the vision demo, which lists its labels beside the faces
    const QJsonObject visionSettings = addDemoVision(backend, folder.path(), kDemoUserId);
    for (auto it = visionSettings.begin(); it != visionSettings.end(); ++it) settingsExtra.insert(it.key(), it.value());
    addTrainingPicturesDemo(backend);
    // The client's crash reports land here, so a crash can be seen: each is
    // told on a line of its own. The client key is made fresh at every start.
    QUrl crashEndpoint = backend.url(QStringLiteral("/crash-reports/1"));
    QByteArray crashKey(16, Qt::Uninitialized);
    for (auto& c : crashKey) c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    crashEndpoint.setUserName(QString::fromLatin1(crashKey.toHex()));
    settingsExtra.insert("crashReportEndpoint", crashEndpoint.toString());
    // The on-device models' Hugging Face Hub: the demo's answers under "/hub".
    settingsExtra.insert("hfHubBaseUrl", backend.baseUrl().toString() + "/hub");
    backend.on("POST", "/crash-reports/1", [](const RecordedRequest& r) {
      const QJsonObject event = r.json();
      const QJsonObject thrown = event.value("exception").toObject().value("values").toArray().at(0).toObject();
      const QString what = thrown.isEmpty() ? event.value("message").toObject().value("formatted").toString().left(80)
                                            : thrown.value("type").toString() + QStringLiteral(": ") +
                                                  thrown.value("value").toString().left(120);
      std::printf("crash report: %s %s %s\n", qPrintable(event.value("level").toString()), qPrintable(what),
                  qPrintable(event.value("event_id").toString()));
      std::fflush(stdout);
      return FakeReply::json(QJsonObject{{"id", event.value("event_id")}});
    });
    const auto aiHostDemo = addDemoAiHost(backend);
    aiHostDemo->addSettings(settingsExtra, kDemoUserId);
    const auto localAiDemo = addDemoLocalAi(backend);
    localAiDemo->addSettings(settingsExtra, backend);
    const QJsonObject agentToolSettings = addDemoAgentTools(backend);
    for (auto it = agentToolSettings.begin(); it != agentToolSettings.end(); ++it) settingsExtra.insert(it.key(), it.value());
    const std::unique_ptr<FakeBackend> supportAi = addDemoSupportAi(settingsExtra);
    // The location map's tiles, made here.
    const QJsonObject mapTileSettings = addDemoMapTiles(backend);
    for (auto it = mapTileSettings.begin(); it != mapTileSettings.end(); ++it) settingsExtra.insert(it.key(), it.value());
    ScopedBackendSettings settings(backend, settingsExtra);

    backend.on("POST", "/token/create", [&account](const RecordedRequest& r) { return account.signIn(r); });
    backend.on("POST", "/token/refresh", [&account](const RecordedRequest& r) { return account.refresh(r); });
    backend.on("POST", "/token/logout", ok(QJsonValue()));
    const QJsonObject profile{{"id", kDemoUserId},
                              {"firstName", "Demo"},
                              {"lastName", "User"},
                              {"userName", "demo"},
                              {"email", kDemoUser},
                              {"phoneNumber", "+4915123456789"},
                              {"pictureUrl", addDemoProfilePicture(backend).toString()}};
    // The server's routes take any case; the messages page asks in lower case.
    for (const char* path : {"/User/get", "/user/get"}) backend.on("GET", path, ok(profile));
    backend.on("GET", "/spaces", ok(QJsonArray{QJsonObject{{"id", "demo-space"}, {"kind", "personal"}, {"name", "Personal"}}}));
    addDemoSettings(backend, kDemoUserId);
    for (const char* provider : {"Google", "Microsoft"}) {
      const QString name = QString::fromLatin1(provider).toLower();
      backend.on("GET", QString("/Token/") + provider,
                 [&account, name](const RecordedRequest& r) { return account.providerPage(r, name); });
    }
    backend.on("POST", "/Token/Exchange", [&account](const RecordedRequest& r) { return account.exchange(r); });
    backend.on("POST", "/Token/HandoffCode", ok(QJsonObject{{"code", randomText(12)}}));
    backend.on("GET", "/wallet/" + kDemoUserId,
               ok(QJsonObject{{"wallets", QJsonArray{QJsonObject{{"currencyIso", "USD"}, {"amountMinor", 4250}}}}}));

    // AI chat rooms, contacts and connections of the demo account.
    const QString roomDate = QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODateWithMs);
    const QJsonArray demoRooms{QJsonObject{
        {"id", "demo-room"},
        {"server", "openai"},
        {"model", "demo"},
        {"createdDate", roomDate},
        {"messages", QJsonArray{QJsonObject{{"sendMessage", "What can you do?"},
                                            {"receivedMessage", "I can switch your devices and answer questions."},
                                            {"createdDate", roomDate}}}}}};
    backend.on("GET", "/ChatRoom/getByUserId", ok(demoRooms));
    backend.on("GET", "/ChatRoom/latest", ok(demoRooms));
    backend.on("GET", "/ChatRoom/demo-room", ok(demoRooms.first()));
    backend.on("GET", "/contacts",
               ok(QJsonObject{{"total", 1},
                              {"items", QJsonArray{QJsonObject{{"id", "demo-contact"},
                                                               {"userId", kDemoUserId},
                                                               {"name", "Robin Example"},
                                                               {"email", "robin@halvix.test"},
                                                               {"label", "api"}}}}}));
    const QJsonObject friendUser{{"userId", "demo-friend"}, {"firstName", "Sam"}, {"lastName", "Example"},
                                 {"accountName", "sam"}, {"email", "sam@halvix.test"}};
    const QJsonObject secondFriend{{"userId", "demo-friend-2"}, {"firstName", "Noor"}, {"lastName", "Example"},
                                   {"accountName", "noor"}, {"email", "noor@halvix.test"}};
    backend.on("GET", "/connections/list", [friendUser, secondFriend](const RecordedRequest& r) {
      const QString type = r.query.queryItemValue("type");
      if (type == u"connected")
        return ok(QJsonObject{{"data", QJsonArray{QJsonObject{{"connectionId", "demo-connection"},
                                                              {"status", "accepted"},
                                                              {"user", friendUser}},
                                                  QJsonObject{{"connectionId", "demo-connection-2"},
                                                              {"status", "accepted"},
                                                              {"user", secondFriend}}}}});
      return ok(QJsonObject{{"data", QJsonArray{}}});
    });
    // Sign-up, verification, password reset and phone verification, with
    // one code each for the whole run.
    const QString verifyCode = randomCode();
    const QString resetCode = randomCode();
    const QString phoneCode = randomCode();
    int signups = 0;
    backend.on("POST", "/user/add", [&signups](const RecordedRequest& r) {
      if (r.json().value("password").toString().isEmpty()) return invalid("Password required");
      return ok(QJsonObject{{"value", QStringLiteral("demo-new-%1").arg(++signups)}});
    });
    backend.on("POST", "/Verification/verify", [verifyCode](const RecordedRequest& r) {
      return r.query.queryItemValue("code") == verifyCode ? ok(QJsonValue()) : invalid("Invalid code");
    });
    backend.on("POST", "/Password/ForgetPassword", ok(QJsonValue()));
    backend.on("POST", "/Password/ResetPassword", [&account, resetCode](const RecordedRequest& r) {
      const QJsonObject body = r.json();
      if (body.value("userName").toString() != kDemoUser || body.value("code").toString() != resetCode)
        return invalid("Invalid code");
      account.setPassword(body.value("newPassword").toString());
      return ok(QJsonValue());
    });
    backend.on("POST", "/phone/verify/request", ok(QJsonValue()));
    backend.on("POST", "/phone/verify/confirm", [phoneCode](const RecordedRequest& r) {
      return r.json().value("code").toString() == phoneCode ? ok(QJsonValue()) : invalid("Invalid code");
    });
    backend.on("POST", "/Report", ok(QJsonValue()));
    backend.on("POST", "/Report/block", ok(QJsonValue()));
    backend.on("POST", "/Token/CompleteTwoFactor", [&account](const RecordedRequest& r) { return account.completeTwoFactor(r); });
    backend.on("POST", "/QrLogin/Create", [&account](const RecordedRequest&) { return account.createQr(); });
    backend.on("GET", "/QrLogin/Poll/*", [&account](const RecordedRequest& r) { return account.pollQr(r); });
    backend.on("POST", "/QrLogin/Approve", ok(QJsonValue()));
    backend.on("GET", "/oauth/session-info", [](const RecordedRequest& r) {
      if (r.query.queryItemValue("sid") != kDemoConsentSid) return ok(QJsonObject{{"valid", false}});
      return ok(QJsonObject{{"valid", true},
                            {"clientName", "Demo assistant"},
                            {"scopes", QJsonArray{"Read your devices", "Control the devices you choose"}},
                            {"resources", QJsonArray{QJsonObject{{"resource", "calendar"}, {"label", "Calendar"}},
                                                     QJsonObject{{"resource", "notes"}, {"label", "Notes"}, {"supportsWrite", true}}}}});
    });
    backend.on("GET", "/twofactor/status", ok(QJsonObject{{"twoFactorEnabled", true}, {"totpEnabled", true}}));
    backend.on("GET", "/mcp-access/eligible-devices",
               ok(QJsonObject{{"devices", QJsonArray{QJsonObject{{"deviceId", "living-room-lamp"}, {"canWrite", true}},
                                                     QJsonObject{{"deviceId", "hall-camera"}, {"source", "shared"}}}}}));
    backend.on("POST", "/oauth/authorize/complete", [code](const RecordedRequest& r) {
      if (r.json().value("code").toString() != code)
        return FakeReply::json(QJsonObject{{"success", false}, {"message", "That code is not right."}}, 400);
      return ok(QJsonObject{{"redirectUrl", "https://example.com/connected"}});
    });
    // The notification inbox and the app bar's bell.
    addDemoNotificationInbox(backend);
    // Location: tracking switch, reports and the sharing state (the history comes with the live demo below).
    backend.on("PUT", "/Setting/update-track-user-location-option", ok(QJsonValue()));
    backend.on("POST", "/UserLocation/track", ok(QJsonValue()));
    addDashboardDemo(backend);
    addDemoPrivacy(backend);
    addDemoAccount(backend, profile);

    addDemoCoversAndRemotes(backend, kDemoUserId, [&devices](const QString& id, const QString& topic, const QJsonObject& reading) {
      devices.report(id, topic, reading);
    });
    addDemoAutomation(backend);  // after the remotes: the TV's record carries its plan
    addDemoEnergy(backend);
    const auto reportsDemo = addReportsDemo(backend, devices);  // after the energy demo, whose readings it keeps
    addDemoClimate(backend);  // after the dashboard, whose two rooms it keeps
    addDemoCameraAi(backend, cameraAi);
    addDemoCameras(backend);  // after the dashboard, whose short camera list it replaces
    addDemoDeviceLogs(backend);
    addDemoReminders(backend);
    addDemoAlertRules(backend);
    // The account's plan and credits, which several areas answer about.
    const auto plan = std::make_shared<DemoPlan>();
    addDemoAiPlatform(backend, plan);
    addDemoAiClients(backend, kDemoUserId);
    addDemoConnectors(backend);
    addDemoAiUsage(backend);
    addDemoLocalModels(backend);
    const auto aiRoomDemo = addAiRoomDemo(backend);  // after the account's rooms, which it extends
    aiHostDemo->forwardJobsTo(aiRoomDemo->hub);
    addDemoVoiceAi(backend);
    addDeviceConfigDemo(backend);
    devices.serveRename(backend);  // after the device pages' catch-all, which it narrows
    const auto devicePageDemo = addDevicePageDemo(
        backend, [&devices](const QString& deviceId, const QString& socketId, bool status) {
          devices.switched(deviceId, socketId, status);
        });
    // The location history and its live position, pushed over the device page's hub.
    FakeHub* locationHub = nullptr;
    for (FakeHub* hub : devicePageDemo->findChildren<FakeHub*>())
      if (hub->path() == QLatin1String("/SignalRConnectionHub")) locationHub = hub;
    const auto locationDemo = addDemoLocation(backend, *locationHub, kDemoUserId);
    addAddDeviceDemo(backend);  // after the device page: its sockets are kept
    addDevicesSettingsDemo(backend);  // after the device page, whose device list it extends
    addDeviceHealthDemo(backend);
    addDemoAiSelection(backend);  // after the AI platform and device health, whose answers it extends
    addChatMediaDemo(backend);
    const auto messagesDemo = addMessagesDemo(backend, refuseFirstSend, userOf);
    addComposeDemo(backend, *messagesDemo->findChild<FakeHub*>(), *messagesDemo->findChild<DemoInbox*>());
    addMessageSchedulesDemo(backend);  // after the composer's create, which it replaces with a kept list
    // After the messages demo, whose empty group list it replaces, on its hub.
    addGroupsDemo(backend, *messagesDemo->findChild<FakeHub*>());
    addAgentRelayDemo(backend, *messagesDemo->findChild<FakeHub*>(), messagesDemo.get());
    addConversationsAdminDemo(backend);
    addSecondUserDemo(backend, userOf);
    const auto accessDemo = addAccessDemo(backend, userOf);
    addSharingSheetsDemo(*accessDemo);
    const auto callsDemo = addCallsDemo(backend, userOf, ringAfter);
    // The app actions' requests come over the rooms' own hub.
    const auto appActionsDemo = addAppActionsDemo(backend, *aiRoomDemo->hub, aiRoomDemo->answerTurn, aiRoomDemo->rooms);
    // After the AI platform, the rooms and the hub, which it extends.
    addAiStudioDemo(backend, aiRoomDemo.get(), aiRoomDemo->hub);
    addCallLogsDemo(backend, userOf, callsDemo->hub());
    // After the app actions: its confirm and place keep the history.
    const auto aiCallsDemo = addAiCallsDemo(backend, screenAfterMs);
    addAiSettingsDemo(backend, aiRoomDemo->hub, kDemoUserId, plan);  // after the AI platform and hosts, whose lists it extends
    addUseAiProviderDemo(backend);  // after the hosts' demos, whose hub it gives tokens
    addDemoBilling(backend, plan);  // after the AI platform, whose plans it replaces with both audiences
    addDemoSupportAccess(backend);  // after the account, whose "/spaces" it extends with the companies
    const auto wallet = addDemoWallet(backend, kDemoUserId);  // after the settings and clients, whose wallet and entitlements it extends
    addDemoWalletTransfer(backend, wallet);
    addDemoProducts(backend);  // after the wallet, whose entitlements it repeats with the catalogue's pictures
    const auto qovAgentDemo = addQovAgentDemo(backend);
    addDemoConnections(backend, kDemoUserId);  // after the account's first lists, which it replaces with requests both ways
    addDemoSharing(backend, kDemoUserId, plan);  // after the device demos, whose hub and infrared lists it repeats
    const auto supportConsoleDemo = addSupportConsoleDemo(backend, userOf);
    addSupportCompanyDemo(*supportConsoleDemo, DemoUsers::firstId);
    addSupportTeamDemo(*supportConsoleDemo);  // the console's roster and tenants
    const auto companyDemo = addCompanyDemo(backend, userOf);  // last: it replaces "/spaces" and "/orgs"

    std::printf("folder: %s\n", qPrintable(folder.path()));
    std::printf("settings: %s\n", qPrintable(settings.path()));
    std::printf("backend: %s\n", qPrintable(backend.baseUrl().toString()));
    std::printf("map tiles: %s\n", qPrintable(mapTileSettings.value("mapTileUrlLight").toString()));
    std::printf("two-factor account: %s\ntwo-factor code: %s\n", qPrintable(kDemoTwoFactorUser), qPrintable(code));
    std::printf("consent route: /oauth-consent?sid=%s\n", qPrintable(kDemoConsentSid));
    std::printf("second account: %s\n", qPrintable(DemoUsers::secondLogin));
    std::printf("requests: %s\n", qPrintable(requests.path()));
    std::printf("account: %s\npassword: %s\n", qPrintable(kDemoUser), qPrintable(password));
    std::printf("verify code: %s\nreset code: %s\nphone code: %s\n", qPrintable(verifyCode), qPrintable(resetCode),
                qPrintable(phoneCode));
    std::fflush(stdout);
    return app.exec();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "demo backend: %s\n", e.what());
    return 1;
  }
}
