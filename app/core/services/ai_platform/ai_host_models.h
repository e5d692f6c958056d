#pragma once

// The user's AI hosts as the backend lists them (computers and hubs that
// run engines for the user's other devices), the voice profile, the Hugging
// Face token state and a hub's own device tokens. Host records read the
// Pascal key first ("DeviceId", then "deviceId").

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>
#include <optional>

struct AiHostCaps {
  bool stt = false;
  bool tts = false;

  static AiHostCaps fromJson(const QJsonObject& json);
};

// One engine on a host ("ollama", "whisper", "edge-tts"...).
struct AiHostBackend {
  QString id;
  QString kind = QStringLiteral("engine");
  QString status;
  QStringList models;
  std::optional<AiHostCaps> caps;

  // Throws ApiException when "models" is present but not a list.
  static AiHostBackend fromJson(const QJsonObject& json);
  bool isStt() const;
  bool isTts() const;
};

struct AiHost {
  QString deviceId;
  QString name;
  QString os;
  bool online = true;
  QList<AiHostBackend> backends;
  QStringList loadedModels;

  // Throws ApiException when "backends" or "loadedModels" (or an engine's
  // "models") is present but not a list.
  static AiHost fromJson(const QJsonObject& json);
  // A name with or without its ":tag" counts as the same model, whichever
  // side carries the tag; "qwen" is not "qwen2.5".
  bool isModelLoaded(const QString& model) const;
};

struct VoiceProfile {
  QString sttProvider = QStringLiteral("managed");
  QString sttHostDeviceId;
  QString ttsProvider = QStringLiteral("managed");
  QString ttsHostDeviceId;
  QString voice;
  QString language = QStringLiteral("auto");

  static VoiceProfile fromJson(const QJsonObject& json);
  // Whether either side runs on one of the user's hosts.
  bool usesBridge() const;
};

// The user's Hugging Face token as the backend keeps it. `token` is a
// secret that lives for the call that needs it; screens show
// `userTokenMasked`.
struct HfTokenInfo {
  bool hasUserToken = false;
  QString userTokenMasked;
  QString source = QStringLiteral("none");
  QString token;

  static HfTokenInfo fromJson(const QJsonObject& json);
};

struct HubDeviceTokenInfo {
  QString sessionId;
  QString deviceId;
  QString deviceName;
  std::optional<QDateTime> expiresAt;

  static HubDeviceTokenInfo fromJson(const QJsonObject& json);
};

// A newly minted hub token: shown once for copying, kept nowhere.
struct HubDeviceTokenMint {
  QString deviceToken;

  static HubDeviceTokenMint fromJson(const QJsonObject& json);
};

namespace AiHostRead {
// The text forms of the list under the first present key: empty when none
// is present; throws ApiException when the value is not a list.
QStringList textList(const QJsonObject& obj, std::initializer_list<QStringView> keys);
}  // namespace AiHostRead
