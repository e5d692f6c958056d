#include "core/observability/redact_sensitive.h"
#include "core/services/diagnostics/auth_telemetry.h"
#include "core/shared/services/api/api_offline_copies.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QVariantMap>

#include <utility>
#include <vector>

namespace {
const QString kR = QString::fromUtf8(kRedacted);

const QStringList& everyRedactedKey() {
  static const QStringList keys = {
      "token", "accesstoken", "access_token", "refreshtoken", "refresh_token", "authorization", "password", "pwd",
      "pass", "wifipassword", "secret", "apikey", "api_key", "code", "codeverifier", "code_verifier",
      // and the secrets the product added since
      "providerToken", "deviceSecret", "identityToken", "authorizationCode", "clientSecret", "psk", "preSharedKey",
      "sessionToken", "myRefreshTokenV2", "oauth_client_secret", "adminPassword", "pkce_verifier"};
  return keys;
}
}  // namespace

TEST(RedactSensitive, EveryRedactedKeyInMapForm) {
  for (const auto& key : everyRedactedKey()) {
    const QVariantMap map{{key, "hunter2"}, {"username", "bob"}};
    const QString out = redactSensitive(QVariant(map));
    EXPECT_FALSE(out.contains("hunter2")) << key.toStdString() << " -> " << out.toStdString();
    EXPECT_TRUE(out.contains(key + ": " + kR)) << out.toStdString();
    EXPECT_TRUE(out.contains("username: bob")) << out.toStdString();
  }
}

TEST(RedactSensitive, EveryRedactedKeyInTextForm) {
  for (const auto& key : everyRedactedKey()) {
    const QString forms[] = {
        QString("{\"%1\":\"hunter2\",\"user\":\"bob\"}").arg(key),
        QString("%1=hunter2&user=bob").arg(key),
        QString("%1: hunter2\nuser: bob").arg(key.toUpper()),
    };
    for (const auto& text : forms) {
      const QString out = redactSensitive(text);
      EXPECT_FALSE(out.contains("hunter2")) << text.toStdString() << " -> " << out.toStdString();
      EXPECT_TRUE(out.contains("bob")) << out.toStdString();
    }
  }
}

TEST(RedactSensitive, EveryCommonFormOfSecretInText) {
  struct Row {
    const char* name;
    QString text;
    QStringList gone;  // must not survive
    QStringList kept;  // must survive as written
  };
  const std::vector<Row> rows{
      {"basic header to end of line", "Authorization: Basic dXNlcjpwYXNz more words\nnext line",
       {"dXNlcjpwYXNz", "more words"}, {"Authorization: Basic " + kR, "next line"}},
      {"proxy header", "Proxy-Authorization: Digest u=\"a\", r=\"b\"\nok", {"u=", "r="}, {"Digest " + kR, "ok"}},
      {"cookie header", "Cookie: sid=abc; theme=dark\nok", {"abc", "dark"}, {"Cookie: " + kR, "ok"}},
      {"quoted value with spaces", R"({"password": "correct horse battery", "user": "bob"})", {"horse"}, {"bob"}},
      {"single quotes", R"({'password': 'hunter 2', 'user': 'bob'})", {"hunter"}, {"'user': 'bob'"}},
      {"escaped JSON inside JSON", R"({"error":"{\"access_token\":\"at-9\",\"n\":1}"})", {"at-9"}, {R"(\"n\":1)"}},
      {"api key header", "x-api-key: k-123\nok", {"k-123"}, {"x-api-key: " + kR, "ok"}},
      {"percent-encoded", "a=1&password%3Dpw-1%26user%3Dbob", {"pw-1"}, {"user%3Dbob"}},
      {"percent-encoded alone", "password%3dpw-3", {"pw-3"}, {}},
      {"a route's name", "/dashboard/settings", {}, {"/dashboard/settings"}},
      {"empty value then next key", "password= token=tk-1 user=bob", {"tk-1"}, {"token=", "user=bob"}},
      {"empty quoted value then next key", R"({"password":"","token":"tk-2","user":"bob"})", {"tk-2"}, {R"("user":"bob")"}},
      {"empty value before ampersand", "password=&user=bob", {}, {"&user=bob"}},
      {"names of the app's secrets", "wifiPass=wp-1 otpCode=123456 pinCode: 9999 lan_psk=ps-1 sessionId=s-1",
       {"wp-1", "123456", "9999", "ps-1", "s-1"}, {}},
      {"base64 padding stays inside the value", "token=dGVzdA== next", {"dGVzdA"}, {"next"}},
      {"event names are not values", "auth:login.failure session:v2", {}, {"auth:login.failure session:v2"}},
  };
  for (const Row& row : rows) {
    const QString out = redactSensitive(row.text);
    for (const auto& g : row.gone) EXPECT_FALSE(out.contains(g)) << row.name << ": " << out.toStdString();
    for (const auto& k : row.kept) EXPECT_TRUE(out.contains(k)) << row.name << ": " << out.toStdString();
  }
}

TEST(RedactSensitive, MapWithNestedSecrets) {
  const QVariantMap nested{{"password", "pw-1"}, {"name", "n"}};
  const QVariantMap map{{"Refresh-Token", "rt-1"}, {"nested", nested}, {"list", QVariantList{QVariantMap{{"secret", "s-1"}}}}};
  const QString out = redactSensitive(QVariant(map));
  EXPECT_TRUE(out.contains("Refresh-Token: " + kR)) << out.toStdString();
  EXPECT_TRUE(out.contains("password: " + kR)) << out.toStdString();
  for (const char* secret : {"rt-1", "pw-1", "s-1"}) EXPECT_FALSE(out.contains(secret)) << out.toStdString();
  EXPECT_TRUE(out.contains("name: n"));

  const QVariantMap structured = redactSensitiveMap(map);
  EXPECT_EQ(structured.value("Refresh-Token").toString(), kR);
  EXPECT_EQ(structured.value("nested").toMap().value("password").toString(), kR);
}

TEST(RedactSensitive, BearerHeaderAndJsonFieldKeepTheirNames) {
  const QString text = "Authorization: Bearer eyJhbGciOi.J9x-_~+/abc==\nbody {\"access_token\":\"at-123\",\"n\":1}";
  const QString out = redactSensitive(text);
  EXPECT_FALSE(out.contains("eyJhbGciOi"));
  EXPECT_FALSE(out.contains("at-123"));
  EXPECT_TRUE(out.contains("Bearer " + kR)) << out.toStdString();
  EXPECT_TRUE(out.contains("\"access_token\":" + kR)) << out.toStdString();
  EXPECT_TRUE(out.contains("\"n\":1"));
}

TEST(RedactSensitive, OrdinaryValuesPassThrough) {
  EXPECT_EQ(redactSensitive(QString("nothing secret here")), "nothing secret here");
  EXPECT_EQ(redactSensitive(QVariant(42)), "42");
  EXPECT_EQ(redactSensitive(QVariant()), "null");
  EXPECT_TRUE(redactSensitive(QVariant(QJsonObject{{"token", "x"}})).contains(kR));
}

TEST(RedactSensitive, AValueEndsWhereTheNextPairBegins) {
  struct Row {
    const char* name;
    QString text;
    QStringList gone;  // must not survive
    QStringList kept;  // must survive as written
  };
  std::vector<Row> rows{
      {"a bar between pairs", "token=abc|password: hunter2", {"abc", "hunter2"}, {"token=" + kR + "|password: " + kR}},
      {"a value followed by ' ='", "password: hunter2 = rejected", {"hunter2"}, {"password: " + kR + " = rejected"}},
      {"a value followed by ' :'", "password=hunter2 : rejected", {"hunter2"}, {" : rejected"}},
      {"an empty value across a line break", "password:\nuser = bob", {}, {"password:\nuser = bob"}},
      {"a value on the next line, indented", "password:\n  hunter2\nuser=bob", {"hunter2"}, {"user=bob"}},
      {"a secret holding '=' is one value", "password=abc=def user=bob", {"abc", "def"}, {"user=bob"}},
      {"a secret holding '/x=' is one value", "token=ab/cd=ef user=bob", {"ab", "cd", "ef"}, {"user=bob"}},
      {"base64 with a slash and padding", "token=ab/cd== next", {"ab", "cd"}, {"next"}},
      {"an odd quote does not take the next key's quote", "password='hunter2 token='tk-1' user=bob",
       {"hunter2", "tk-1"}, {"user=bob"}},
      {"a quote inside a JSON value", R"({"password":"hun"ter2","token":"tk-1","user":"bob"})", {"hun", "ter2", "tk-1"},
       {R"("user":"bob")"}},
      {"a JSON value never closed", R"({"password": "hunter2, "token": "tk-1"})", {"hunter2", "tk-1"}, {}},
      {"an apostrophe in a quoted value", R"({'password': 'it's mine', 'user': 'bob'})", {"mine"}, {"'user': 'bob'"}},
  };
  // Everything that may stand between two pairs.
  for (const QString& sep : {QString("["), QString("/"), QString(":"), QString(QChar(u'\0')), QString("\x01"),
                             QString("\x1b"), QString("\x7f"), QString("\x1f")}) {
    rows.push_back({"separator", "token=abc" + sep + "password: hunter2", {"abc", "hunter2"}, {sep + "password: " + kR}});
    rows.push_back({"separator before '='", "token=abc" + sep + "pwd=hunter2", {"abc", "hunter2"}, {sep + "pwd=" + kR}});
  }
  for (const Row& row : rows) {
    const QString out = redactSensitive(row.text);
    const std::string shown = row.text.toStdString() + " -> " + out.toStdString();
    for (const auto& g : row.gone) EXPECT_FALSE(out.contains(g)) << row.name << ": " << shown;
    for (const auto& k : row.kept) EXPECT_TRUE(out.contains(k)) << row.name << ": " << shown;
  }
}

// A value with a stray quote, then a secret whose quoted name stands apart
// from its ":" or "=": the secret's value is redacted too, not shown as
// what comes after the first value.
TEST(RedactSensitive, AStrayQuoteInAValueDoesNotHideTheNextSecretsName) {
  struct Row {
    QString text;
    QStringList kept;  // must survive as written
  };
  const std::vector<Row> rows{
      {R"(password:"x "token" : "SECRET123")", {R"("token" : )"}},
      {R"(password:"x "token" = "SECRET123")", {R"("token" = )"}},
      {R"(password:"x "token"  :  "SECRET123")", {}},
      {"password:\"x \"token\"\t: \"SECRET123\"", {}},
      {R"(password:'x 'token' : 'SECRET123')", {"'token' : "}},
      {R"(password:'x 'token' = SECRET123)", {}},
      {R"({"password":"x "token" : "SECRET123"})", {}},
      {R"({"password": "x "api_key" : "SECRET123", "user": "bob"})", {R"("user": "bob")"}},
      {R"("password" : "x "refresh_token" : "SECRET123")", {}},
      {R"(secret="x "password" : "SECRET123")", {}},
      {R"(pwd: "a b "accessToken" : "SECRET123")", {}},
      {R"(password:"x "token" : SECRET123)", {}},
      {R"({\"password\":\"x \"token\" : \"SECRET123\"})", {}},
      {R"(password:"x "token" : "SECRET123" user=bob)", {"user=bob"}},
      {R"(password:"x "client_secret" :"SECRET123")", {}},
      {R"(token:"x "password" : "SECRET123", "n":1)", {R"("n":1)"}},
  };
  ASSERT_EQ(rows.size(), 16u);
  for (const Row& row : rows) {
    const QString out = redactSensitive(row.text);
    const std::string shown = row.text.toStdString() + " -> " + out.toStdString();
    EXPECT_FALSE(out.contains("SECRET123")) << shown;
    EXPECT_FALSE(out.contains(QRegularExpression("\\bx\\b|a b"))) << shown;
    EXPECT_EQ(out.count(kR), 2) << shown;
    for (const auto& k : row.kept) EXPECT_TRUE(out.contains(k)) << shown;
  }
}

TEST(SensitiveKeys, LogsTelemetryAndOfflineCopiesRefuseTheSameNames) {
  const QStringList secrets = {
      "smsCode",    "verificationCode", "resetCode", "inviteCode", "pairingCode", "wifiKey",        "networkKey",
      "wpaKey",     "psk2",             "deviceKey", "hmacKey",    "privKey",     "clientAssertion", "csrf",
      "otpauthUrl", "mnemonic",         "seedPhrase", "cvv",       "cardNumber",  "iban",           "pinNumber",
      "securityAnswer", "faceAttestationNonce", "clientSecret", "paymentAuthToken", "nonce",
      // the same names in other spellings
      "sms_code", "SMSCode", "WIFI_KEY", "X-CSRF", "wallet_seed", "iban_number", "oneTimeCode"};
  const QStringList lookAlikes = {
      "tokenCount", "hasApiKey",   "newTokenLength", "sentTokenCount", "maxTokens",    "isPasswordSet", "passwordLength",
      "errorCode",  "statusCode",  "dialCode",       "countryCode",    "languageCode", "keyCode",       "sessionCount",
      "isMainForCode", "seedling", "pinned", "keyboard", "deviceId"};
  for (const auto& [names, secret] : {std::pair{secrets, true}, std::pair{lookAlikes, false}}) {
    for (const QString& name : names) {
      SCOPED_TRACE(name.toStdString());
      EXPECT_EQ(isSensitiveKey(name), secret);
      const QString map = redactSensitive(QVariant(QVariantMap{{name, "hunter2"}}));
      EXPECT_EQ(map.contains("hunter2"), !secret) << map.toStdString();
      const QString text = redactSensitive(name + "=hunter2 user=bob");
      EXPECT_EQ(text.contains("hunter2"), !secret) << text.toStdString();
      EXPECT_TRUE(text.contains("user=bob")) << text.toStdString();
      const QString json = redactSensitive(QString(R"({"%1":"hunter2","user":"bob"})").arg(name));
      EXPECT_EQ(json.contains("hunter2"), !secret) << json.toStdString();
      EXPECT_EQ(AuthTelemetry::sanitize({{name, "hunter2"}}).value(name).toString() == kR, secret);
      EXPECT_EQ(ApiOfflineCopies::carriesSecrets(QJsonObject{{"data", QJsonObject{{name, "x"}}}}), secret);
      EXPECT_EQ(ApiOfflineCopies::carriesSecrets(QUrl("https://api.example/p?" + name + "=x")), secret);
    }
  }
}
