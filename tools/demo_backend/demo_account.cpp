// The account and security pages of the demo account. The profile changes
// with what the page saves; "garden" and "halvix" are taken handles, one
// that starts with a digit is invalid. The authenticator takes the code
// 123456, as does the account deletion (which the demo then pretends to
// have done).

#include "demo_account.h"

#include <QRegularExpression>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <memory>

namespace {

// Without an argument the reply still has a "data" key, holding null.
FakeReply accountOk(const QJsonValue& data = QJsonValue()) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

FakeReply accountRefused(const QString& message, int status) {
  return FakeReply::json(QJsonObject{{"success", false}, {"message", message}}, status);
}

// Counted back from now, so the ages of the demo's passkeys look the same whenever it is started.
QString daysAgo(int days) {
  return QDateTime::currentDateTimeUtc().addDays(-days).toString(Qt::ISODateWithMs);
}

// The bytes of the form part named "file".
QByteArray accountFilePart(const QByteArray& body) {
  // The content starts after the blank line that ends the part's headers, four bytes past the
  // start of "\r\n\r\n", and stops before the line break that leads into the next boundary. With
  // no boundary after it, the rest of the body is taken; with no such part, the result is empty.
  const qsizetype named = body.indexOf("name=\"file\"");
  if (named < 0) return {};
  const qsizetype start = body.indexOf("\r\n\r\n", named);
  if (start < 0) return {};
  const qsizetype end = body.indexOf("\r\n--", start + 4);
  return body.mid(start + 4, end < 0 ? -1 : end - start - 4);
}

// What the handlers share. Each one that needs it holds the same shared pointer, so a change made
// through one route is seen by the next request on another, and the state lives as long as any
// handler does. Email codes start switched on.
struct DemoAccountState {
  QJsonObject profile;
  QByteArray picture;
  bool totp = false;
  bool email = true;
  bool sms = false;
  QJsonArray passkeys;
};

}  // namespace

void addDemoAccount(FakeBackend& backend, const QJsonObject& profile) {
  auto state = std::make_shared<DemoAccountState>();
  state->profile = profile;
  // These go on top of the profile passed in and replace the same keys if it has them.
  state->profile.insert("accountName", "demo");
  state->profile.insert("hasPassword", true);
  state->profile.insert("phoneNumberConfirmed", true);
  state->passkeys = QJsonArray{
      QJsonObject{{"credentialId", "demo-passkey-laptop"}, {"deviceName", "Work laptop"}, {"createdAt", daysAgo(40)},
                  {"lastUsedAt", daysAgo(2)}},
      QJsonObject{{"credentialId", "demo-passkey-phone"}, {"deviceName", "Pixel 8"}, {"createdAt", daysAgo(120)}},
  };
  const QUrl base = backend.baseUrl();

  for (const char* path : {"/User/get", "/user/get"})
    backend.on("GET", path, [state](const RecordedRequest&) { return accountOk(state->profile); });
  backend.on("PUT", "/user/update", [state](const RecordedRequest& r) {
    const QJsonObject body = r.json();
    const QString phone = body.value("phone").toString();
    // Compared before the new number is stored below; the other way round, the two would always
    // match and a changed number would stay confirmed. The request calls the field "phone", the
    // profile "phoneNumber".
    if (phone != state->profile.value("phoneNumber").toString()) state->profile.insert("phoneNumberConfirmed", false);
    state->profile.insert("firstName", body.value("firstName"));
    state->profile.insert("lastName", body.value("lastName"));
    state->profile.insert("phoneNumber", phone);
    return accountOk(state->profile);
  });
  backend.on("POST", "/phone/verify/request", accountOk(true));
  backend.on("POST", "/phone/verify/confirm", [state](const RecordedRequest& r) {
    if (r.json().value("code").toString() != "123456") return accountRefused("That code is not right.", 400);
    // Sets again what a changed number cleared in the profile update.
    state->profile.insert("phoneNumberConfirmed", true);
    return accountOk(true);
  });
  backend.on("GET", "/User/CheckAccountName", [](const RecordedRequest& r) {
    const QString name = r.query.queryItemValue("accountName").toLower();
    // A letter and then 2 to 31 letters, digits or underscores, so 3 to 32 characters in all: "ab"
    // is too short. The name is put in small letters first, so capitals do not make it invalid.
    static const QRegularExpression rule(QStringLiteral("^[a-z][a-z0-9_]{2,31}$"));
    if (!rule.match(name).hasMatch()) return accountOk(QJsonObject{{"available", false}, {"reason", "invalid"}});
    const bool taken = name == "garden" || name == "halvix";
    return accountOk(QJsonObject{{"available", !taken}});
  });
  backend.on("PUT", "/User/UpdateAccountName", [state](const RecordedRequest& r) {
    const QString name = r.json().value("accountName").toString();
    // Compared in small letters but stored as typed: "Garden" is refused, while "Demo_Two" keeps
    // its capitals.
    if (name.toLower() == "garden" || name.toLower() == "halvix") return accountRefused("Taken", 409);
    state->profile.insert("accountName", name);
    return accountOk(QJsonObject{{"accountName", name}});
  });
  backend.on("POST", "/user/picture", [state, base](const RecordedRequest& r) {
    state->picture = accountFilePart(r.body);
    // The time in the query gives every upload a new address, so a picture cached under the old
    // one is not shown again. The handler below answers with the latest bytes.
    const QString address = base.toString() + "/demo/account-picture.jpg?v=" +
                            QString::number(QDateTime::currentMSecsSinceEpoch());
    state->profile.insert("pictureUrl", address);
    return accountOk(QJsonObject{{"pictureUrl", address}});
  });
  backend.on("GET", "/demo/account-picture.jpg", [state](const RecordedRequest&) {
    return FakeReply::raw(200, state->picture, "image/jpeg");
  });
  backend.on("DELETE", "/user/picture", [state](const RecordedRequest&) {
    // Taking the address out is enough for the profile to have no picture; the bytes stay in the
    // state until the next upload.
    state->profile.remove("pictureUrl");
    return accountOk(true);
  });
  backend.on("PUT", "/password/changepassword", [](const RecordedRequest& r) {
    // The new password is not kept, so "demo" goes on being the current one.
    if (r.json().value("currentPassword").toString() != "demo")
      return accountRefused("Current password is incorrect", 401);
    return accountOk(true);
  });
  backend.on("POST", "/Password/ForgetPassword", accountOk(true));

  backend.on("GET", "/twofactor/status", [state](const RecordedRequest&) {
    // Worked out from the three methods on each request, so it turns false as soon as the last of
    // them is switched off.
    return accountOk(QJsonObject{{"twoFactorEnabled", state->totp || state->email || state->sms},
                                 {"totpEnabled", state->totp}, {"emailEnabled", state->email},
                                 {"smsEnabled", state->sms}, {"phoneNumberConfirmed", true}});
  });
  backend.on("POST", "/twofactor/totp/setup", accountOk(QJsonObject{
      {"otpauthUri", "otpauth://totp/Halvix:demo%40example.test?secret=JBFHX9CSUMMI2IFV&issuer=Halvix"},
      {"secret", "JBFHX9CSUMMI2IFV"}}));
  // Makes a handler that sets one flag of the state, named by a pointer to member, once the code
  // is right. With &DemoAccountState::sms and true it switches text messages on. A wrong code gets
  // a 400 and leaves the flag as it was; blanks around the code do not matter.
  const auto withCode = [state](bool DemoAccountState::*flag, bool on) {
    return [state, flag, on](const RecordedRequest& r) {
      if (r.json().value("code").toString().trimmed() != "123456") return accountRefused("Invalid code", 400);
      (*state).*flag = on;
      return accountOk(true);
    };
  };
  backend.on("POST", "/twofactor/totp/enable", withCode(&DemoAccountState::totp, true));
  backend.on("POST", "/twofactor/totp/disable", withCode(&DemoAccountState::totp, false));
  backend.on("POST", "/twofactor/email/enable", withCode(&DemoAccountState::email, true));
  backend.on("POST", "/twofactor/sms/enable", withCode(&DemoAccountState::sms, true));
  for (const char* path : {"/twofactor/email/send", "/twofactor/sms/send"}) backend.on("POST", path, accountOk(true));
  backend.on("POST", "/twofactor/email/disable", [state](const RecordedRequest&) {
    state->email = false;
    return accountOk(true);
  });
  backend.on("POST", "/twofactor/sms/disable", [state](const RecordedRequest&) {
    state->sms = false;
    return accountOk(true);
  });

  backend.on("GET", "/Passkey/list", [state](const RecordedRequest&) {
    return accountOk(QJsonObject{{"items", state->passkeys}});
  });
  backend.on("DELETE", "/Passkey/*", [state](const RecordedRequest& r) {
    // The id is the last piece of the path and may arrive percent-encoded, so it is decoded before
    // comparing. An id that is not in the list removes nothing and still gets a success.
    const QString id = QUrl::fromPercentEncoding(r.path.section('/', -1).toUtf8());
    QJsonArray kept;
    for (const QJsonValue& p : state->passkeys)
      if (p.toObject().value("credentialId").toString() != id) kept.append(p);
    state->passkeys = kept;
    return accountOk(true);
  });

  backend.on("POST", "/Account/delete/request-code",
             accountOk(QJsonObject{{"codeRequired", true}, {"sentTo", "d***@example.test"}}));
  backend.on("POST", "/Account/delete", [](const RecordedRequest& r) {
    const QJsonObject body = r.json();
    // A wrong code is answered with 401 here, where the two-factor routes answer 400.
    if (body.contains("code") && body.value("code").toString() != "123456")
      return accountRefused("Invalid code", 401);
    return accountOk(true);
  });
  // Written with its keys in the server's order, as the file keeps them.
  backend.on("GET", "/Account/data-export", [state](const RecordedRequest&) {
    // QJsonObject keeps its keys sorted, which would put "devices" ahead of "exportedAt", so the
    // outer object is put together as text. The profile goes in as finished compact JSON, without
    // quotes around it.
    const QByteArray profileJson = QJsonDocument(state->profile).toJson(QJsonDocument::Compact);
    const QByteArray body = "{\"success\":true,\"data\":{\"exportedAt\":\"" +
                            QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() +
                            "\",\"user\":" + profileJson +
                            ",\"devices\":[{\"name\":\"Living room lamp\",\"type\":\"light\"},"
                            "{\"name\":\"Hall camera\",\"type\":\"camera\"}],"
                            "\"messages\":{\"count\":42,\"rooms\":[\"Family\",\"Demo assistant\"]},"
                            "\"settings\":{}}}";
    return FakeReply::json(body);
  });
}
