// halvix_demo_backend: serves the tests' fake backend on 127.0.0.1 with one
// demo account, so the client can be tried as a new user would. Prints the
// settings file to point the client at (HALVIX_SETTINGS) and the demo
// account's sign-in; runs until stopped. A development tool only: the
// password is made fresh at every start, never built in.

#include "support/fake_backend.h"
#include "support/test_ca.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QUuid>

#include <cstdio>
#include <exception>

namespace {
const QString kDemoUser = QStringLiteral("demo@halvix.test");
const QString kDemoUserId = QStringLiteral("demo-user");

QString randomText(int bytes) {
  QByteArray raw(bytes, Qt::Uninitialized);
  for (auto& c : raw) c = static_cast<char>(QRandomGenerator::system()->bounded(256));
  return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Unsigned, JWT-shaped: the client reads the user id and the expiry from it.
QString demoToken(const QDateTime& expires) {
  const QJsonObject claims{{"UserId", kDemoUserId}, {"exp", expires.toSecsSinceEpoch()}, {"jti", randomText(9)}};
  const QByteArray payload = QJsonDocument(claims).toJson(QJsonDocument::Compact);
  return QStringLiteral("eyJhbGciOiJub25lIn0.") +
         QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
         QStringLiteral(".demo");
}

FakeReply ok(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }
FakeReply refused() { return FakeReply::json(QJsonObject{{"success", false}, {"message", "Request failed"}}, 401); }

class DemoAccount {
public:
  explicit DemoAccount(QString password) : m_password(std::move(password)) {}

  FakeReply signIn(const RecordedRequest& r) {
    const QJsonObject body = r.json();
    const QString name = body.value("userName").toString().trimmed().toLower();
    if (name != kDemoUser || body.value("password").toString() != m_password) return refused();
    return ok(issue());
  }
  FakeReply refresh(const RecordedRequest& r) {
    const QString sent = r.json().value("refreshToken").toString();
    if (!m_refreshTokens.contains(sent)) return refused();
    m_refreshTokens.remove(sent);
    return ok(issue());
  }

private:
  QJsonObject issue() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString refresh = randomText(24);
    m_refreshTokens.insert(refresh);
    return QJsonObject{{"token", demoToken(now.addSecs(3600))},
                       {"refreshToken", refresh},
                       {"userId", kDemoUserId},
                       {"role", "User"},
                       {"expireDate", now.addSecs(3600).toString(Qt::ISODateWithMs)},
                       {"refreshTokenExpireDate", now.addDays(30).toString(Qt::ISODateWithMs)}};
  }
  QString m_password;
  QSet<QString> m_refreshTokens;
};
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  try {
    FakeBackend backend;
    ScopedBackendSettings settings(backend);
    const QString password = randomText(9);
    DemoAccount account(password);

    backend.on("POST", "/token/create", [&account](const RecordedRequest& r) { return account.signIn(r); });
    backend.on("POST", "/token/refresh", [&account](const RecordedRequest& r) { return account.refresh(r); });
    backend.on("POST", "/token/logout", ok(QJsonValue()));
    backend.on("GET", "/User/get", ok(QJsonObject{{"id", kDemoUserId},
                                                  {"firstName", "Demo"},
                                                  {"lastName", "User"},
                                                  {"userName", "demo"},
                                                  {"email", kDemoUser}}));
    backend.on("GET", "/Setting/get", ok(QJsonObject{{"id", "demo-settings"}}));
    backend.on("GET", "/spaces", ok(QJsonArray{QJsonObject{{"id", "demo-space"}, {"kind", "personal"}, {"name", "Personal"}}}));
    backend.on("GET", "/orgs", ok(QJsonArray{}));
    // Location: tracking switch, reports, a short history and the sharing state.
    backend.on("PUT", "/Setting/update-track-user-location-option", ok(QJsonValue()));
    backend.on("POST", "/UserLocation/track", ok(QJsonValue()));
    backend.on("GET", "/UserLocation/history",
               ok(QJsonObject{{"locations", QJsonArray{QJsonObject{{"latitude", 52.52},
                                                                   {"longitude", 13.405},
                                                                   {"accuracyMeters", 12},
                                                                   {"reportedAtUtc", "2026-01-01T09:00:00Z"},
                                                                   {"platform", "linux"}},
                                                       QJsonObject{{"latitude", 52.51},
                                                                   {"longitude", 13.39},
                                                                   {"accuracyMeters", 8},
                                                                   {"reportedAtUtc", "2026-01-01T09:20:00Z"},
                                                                   {"platform", "linux"}}}},
                              {"count", 2}}));
    backend.on("GET", "/UserLocation/share",
               ok(QJsonObject{{"sharingEnabled", false}, {"precision", "exact"}, {"grants", QJsonArray{}}}));

    std::printf("settings: %s\n", qPrintable(settings.path()));
    std::printf("backend: %s\n", qPrintable(backend.baseUrl().toString()));
    std::printf("account: %s\npassword: %s\n", qPrintable(kDemoUser), qPrintable(password));
    std::fflush(stdout);
    return app.exec();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "demo backend: %s\n", e.what());
    return 1;
  }
}
