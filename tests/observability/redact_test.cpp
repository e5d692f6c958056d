#include "core/observability/redact_sensitive.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QVariantMap>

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
        QString("%1: hunter2, user: bob").arg(key.toUpper()),
    };
    for (const auto& text : forms) {
      const QString out = redactSensitive(text);
      EXPECT_FALSE(out.contains("hunter2")) << text.toStdString() << " -> " << out.toStdString();
      EXPECT_TRUE(out.contains("bob")) << out.toStdString();
    }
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
  const QString text = R"(Authorization: Bearer eyJhbGciOi.J9x-_~+/abc== body {"access_token":"at-123","n":1})";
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
