#include "core/services/cameras/ai_config_storage.h"

#include "core/app_root/account_session.h"
#include "core/runtime/clock.h"
#include "core/shared/services/storage/preferences.h"

#include <QDebug>
#include <QHash>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {

constexpr auto kUnownedConfigKey = "ai_detection_config";
constexpr auto kUnownedEnabledKey = "ai_detection_enabled";

QString detectionUserId() {
  const AccountSession* session = AccountSession::currentIfAny();
  return session && session->isSignedIn() ? session->userId() : QString();
}

QString jsonText(const OrderedJson& value) { return QString::fromStdString(value.get<std::string>()); }

// An integer member: a JSON integer, or a text that is a decimal integer;
// anything else (7.5 and 10.0 included) gives the fallback.
int detectionInteger(const OrderedJson& json, const char* member, int fallback) {
  const auto at = json.find(member);
  if (at == json.end()) return fallback;
  qint64 value = 0;
  if (at->is_number_integer()) {
    value = at->is_number_unsigned() ? qint64(std::min<quint64>(at->get<quint64>(), quint64(std::numeric_limits<qint64>::max())))
                                     : at->get<qint64>();
  } else if (at->is_string()) {
    bool ok = false;
    value = jsonText(*at).trimmed().toLongLong(&ok, 10);
    if (!ok) return fallback;
  } else {
    return fallback;
  }
  return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// An array of strings, or missing or null when `optional` (empty list).
bool readTextList(const OrderedJson& json, const char* member, bool optional, QStringList* out, QString* error) {
  const auto at = json.find(member);
  if (at == json.end() || at->is_null()) {
    if (optional) return true;
    if (error) *error = QStringLiteral("\"%1\" is missing").arg(QLatin1String(member));
    return false;
  }
  if (!at->is_array()) {
    if (error) *error = QStringLiteral("\"%1\" is not a list").arg(QLatin1String(member));
    return false;
  }
  for (const OrderedJson& item : *at) {
    if (!item.is_string()) {
      if (error) *error = QStringLiteral("\"%1\" holds something that is not a text").arg(QLatin1String(member));
      return false;
    }
    out->append(jsonText(item));
  }
  return true;
}

bool readFlag(const OrderedJson& json, const char* member, bool* out, QString* error) {
  const auto at = json.find(member);
  if (at == json.end() || at->is_null()) return true;
  if (!at->is_boolean()) {
    if (error) *error = QStringLiteral("\"%1\" is not a boolean").arg(QLatin1String(member));
    return false;
  }
  *out = at->get<bool>();
  return true;
}

OrderedJson textArray(const QStringList& list) {
  OrderedJson out = OrderedJson::array();
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}

QStringList mergedLabels(const QStringList& held, const QStringList& incoming) {
  QStringList out = held;
  for (const QString& label : incoming)
    if (!out.contains(label)) out.append(label);
  return out;
}

// The stored entries of the signed-in user, each with its normalised key.
// Nullopt when the document cannot be read at all (logged with `site`);
// an entry that cannot be read is logged and left out.
std::optional<QList<CameraAIConfig>> storedDetectionEntries(const char* site) {
  const QString userId = detectionUserId();
  if (userId.isEmpty()) return QList<CameraAIConfig>{};
  const QString text = Preferences::instance().getString(AIConfigStorage::configKey(userId)).value_or(QString());
  if (text.isEmpty()) return QList<CameraAIConfig>{};
  const std::optional<OrderedJson> document = OrderedJsonIo::parse(text.toUtf8());
  const auto fail = [site](const QString& why) -> std::optional<QList<CameraAIConfig>> {
    qDebug().noquote() << "[AIConfigStorage] Error loading" << site << ":" << why;
    return std::nullopt;
  };
  if (!document) return fail(QStringLiteral("the settings are not JSON"));
  if (!document->is_object()) return fail(QStringLiteral("the settings are not an object"));
  const auto cameras = document->find("cameras");
  if (cameras == document->end() || cameras->is_null()) return QList<CameraAIConfig>{};
  if (!cameras->is_array()) return fail(QStringLiteral("\"cameras\" is not a list"));
  QList<CameraAIConfig> out;
  int index = 0;
  for (const OrderedJson& item : *cameras) {
    const int at = index++;
    if (!item.is_object()) continue;
    QString error;
    std::optional<CameraAIConfig> entry = CameraAIConfig::fromJson(item, &error);
    if (!entry) {
      qDebug().noquote() << "[AIConfigStorage] Skipped camera entry" << at << "of" << site << ":" << error;
      continue;
    }
    const QString key = AIConfigStorage::normalizeCameraId(entry->cameraId());
    if (key.isEmpty()) continue;
    out.append(CameraAIConfig(key, entry->selectedLabels(), entry->notificationUsers(),
                              entry->notificationCooldownMinutes(), entry->notificationConfidenceThreshold()));
  }
  return out;
}

}  // namespace

UserNotificationConfig::UserNotificationConfig(QString userId, QString userName, QStringList watchLabels, bool email,
                                               bool sms, bool push)
    : m_userId(std::move(userId)),
      m_userName(std::move(userName)),
      m_watchLabels(std::move(watchLabels)),
      m_email(email),
      m_sms(sms),
      m_push(push) {}

QString UserNotificationConfig::key() const { return m_userId.trimmed().toLower(); }

UserNotificationConfig UserNotificationConfig::copyWith(std::optional<QStringList> watchLabels, std::optional<bool> email,
                                                        std::optional<bool> sms, std::optional<bool> push) const {
  return UserNotificationConfig(m_userId, m_userName, watchLabels.value_or(m_watchLabels), email.value_or(m_email),
                                sms.value_or(m_sms), push.value_or(m_push));
}

OrderedJson UserNotificationConfig::toJson() const {
  OrderedJson out = OrderedJson::object();
  out["userId"] = m_userId.toStdString();
  out["userName"] = m_userName.toStdString();
  out["watchLabels"] = textArray(m_watchLabels);
  out["email"] = m_email;
  out["sms"] = m_sms;
  out["push"] = m_push;
  return out;
}

std::optional<UserNotificationConfig> UserNotificationConfig::fromJson(const OrderedJson& json, QString* error) {
  if (!json.is_object()) {
    if (error) *error = QStringLiteral("a recipient is not an object");
    return std::nullopt;
  }
  QString texts[2];
  const char* names[2] = {"userId", "userName"};
  for (int i = 0; i < 2; ++i) {
    const auto at = json.find(names[i]);
    if (at == json.end() || !at->is_string()) {
      if (error) *error = QStringLiteral("\"%1\" is not a text").arg(QLatin1String(names[i]));
      return std::nullopt;
    }
    texts[i] = jsonText(*at);
  }
  QStringList labels;
  bool email = false, sms = false, push = false;
  if (!readTextList(json, "watchLabels", true, &labels, error) || !readFlag(json, "email", &email, error) ||
      !readFlag(json, "sms", &sms, error) || !readFlag(json, "push", &push, error))
    return std::nullopt;
  return UserNotificationConfig(texts[0], texts[1], labels, email, sms, push);
}

CameraAIConfig::CameraAIConfig(QString cameraId, QStringList selectedLabels,
                               QList<UserNotificationConfig> notificationUsers, int notificationCooldownMinutes,
                               int notificationConfidenceThreshold)
    : m_cameraId(std::move(cameraId)),
      m_selectedLabels(std::move(selectedLabels)),
      m_notificationUsers(std::move(notificationUsers)),
      m_cooldown(notificationCooldownMinutes),
      m_threshold(notificationConfidenceThreshold) {}

OrderedJson CameraAIConfig::toJson() const {
  OrderedJson out = OrderedJson::object();
  out["cameraId"] = m_cameraId.toStdString();
  out["selectedLabels"] = textArray(m_selectedLabels);
  OrderedJson users = OrderedJson::array();
  for (const UserNotificationConfig& user : m_notificationUsers) users.push_back(user.toJson());
  out["notificationUsers"] = users;
  out["notificationCooldownMinutes"] = m_cooldown;
  out["notificationConfidenceThreshold"] = m_threshold;
  return out;
}

std::optional<CameraAIConfig> CameraAIConfig::fromJson(const OrderedJson& json, QString* error) {
  if (!json.is_object()) {
    if (error) *error = QStringLiteral("an entry is not an object");
    return std::nullopt;
  }
  const auto id = json.find("cameraId");
  if (id == json.end() || !id->is_string()) {
    if (error) *error = QStringLiteral("\"cameraId\" is not a text");
    return std::nullopt;
  }
  QStringList labels;
  if (!readTextList(json, "selectedLabels", false, &labels, error)) return std::nullopt;
  QList<UserNotificationConfig> users;
  const auto listed = json.find("notificationUsers");
  if (listed != json.end() && !listed->is_null()) {
    if (!listed->is_array()) {
      if (error) *error = QStringLiteral("\"notificationUsers\" is not a list");
      return std::nullopt;
    }
    for (const OrderedJson& item : *listed) {
      std::optional<UserNotificationConfig> user = UserNotificationConfig::fromJson(item, error);
      if (!user) return std::nullopt;
      users.append(*user);
    }
  }
  int cooldown = detectionInteger(json, "notificationCooldownMinutes", defaultCooldownMinutes);
  if (cooldown < 1) cooldown = defaultCooldownMinutes;
  const int threshold = std::clamp(detectionInteger(json, "notificationConfidenceThreshold", defaultConfidenceThreshold), 1, 100);
  return CameraAIConfig(jsonText(*id), labels, users, cooldown, threshold);
}

QString AIConfigStorage::normalizeCameraId(const QString& key) {
  QString out = key.trimmed().toLower();
  if (out.startsWith(QLatin1String("local_")) && out.size() > 6) out = out.mid(6);
  return out;
}

QString AIConfigStorage::configKey(const QString& userId) { return QStringLiteral("ai_detection_config:") + userId; }
QString AIConfigStorage::enabledKey(const QString& userId) { return QStringLiteral("ai_detection_enabled:") + userId; }

void AIConfigStorage::removeUnownedSettings() {
  Preferences& prefs = Preferences::instance();
  const QStringList unowned{QString::fromLatin1(kUnownedConfigKey), QString::fromLatin1(kUnownedEnabledKey)};
  QStringList present;
  for (const QString& key : unowned)
    if (prefs.contains(key)) present << key;
  if (!present.isEmpty() && !prefs.removeAll(present))
    qDebug() << "[AIConfigStorage] Settings that no user owns could not be removed";
}

QList<UserNotificationConfig> AIConfigStorage::mergeUsers(const QList<UserNotificationConfig>& held,
                                                          const QList<UserNotificationConfig>& incoming) {
  if (incoming.isEmpty()) return held;
  if (held.isEmpty()) return incoming;
  QList<UserNotificationConfig> merged;
  QHash<QString, qsizetype> at;
  for (const UserNotificationConfig& user : held) {
    const QString key = user.key();
    if (key.isEmpty()) continue;
    if (at.contains(key)) {
      merged[at.value(key)] = user;
    } else {
      at.insert(key, merged.size());
      merged.append(user);
    }
  }
  for (const UserNotificationConfig& user : incoming) {
    const QString key = user.key();
    if (key.isEmpty()) continue;
    if (!at.contains(key)) {
      at.insert(key, merged.size());
      merged.append(user);
      continue;
    }
    const UserNotificationConfig& kept = merged[at.value(key)];
    merged[at.value(key)] = kept.copyWith(mergedLabels(kept.watchLabels(), user.watchLabels()),
                                          kept.email() || user.email(), kept.sms() || user.sms(),
                                          kept.push() || user.push());
  }
  return merged;
}

QCoro::Task<> AIConfigStorage::saveConfig(LabelsByCamera labels, NumberByCamera thresholds, NumberByCamera cooldowns,
                                          UsersByCamera users, bool enabled) {
  try {
    const QString userId = detectionUserId();
    if (userId.isEmpty()) throw std::runtime_error("nobody is signed in");
    QStringList keys;
    const auto collect = [&keys](const QStringList& more) {
      for (const QString& key : more)
        if (!keys.contains(key)) keys.append(key);
    };
    collect(labels.keys());
    collect(users.keys());
    collect(cooldowns.keys());
    collect(thresholds.keys());
    OrderedJson cameras = OrderedJson::array();
    for (const QString& key : std::as_const(keys)) {
      const QString id = normalizeCameraId(key);
      if (id.isEmpty()) continue;
      cameras.push_back(CameraAIConfig(id, labels.value(key), users.value(key),
                                       cooldowns.value(key, CameraAIConfig::defaultCooldownMinutes),
                                       thresholds.value(key, CameraAIConfig::defaultConfidenceThreshold))
                            .toJson());
    }
    OrderedJson document = OrderedJson::object();
    document["cameras"] = cameras;
    document["lastUpdated"] =
        Clock::instance().nowUtc().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
    document["enabled"] = enabled;
    Preferences& prefs = Preferences::instance();
    if (!prefs.setString(configKey(userId), QString::fromUtf8(OrderedJsonIo::toBytes(document))))
      throw std::runtime_error("the settings could not be written");
    if (!prefs.setBool(enabledKey(userId), enabled)) throw std::runtime_error("the switch could not be written");
    const std::optional<QString> back = prefs.getString(configKey(userId));
    if (back)
      qDebug().noquote() << QStringLiteral("[AIConfigStorage] Verification read: SUCCESS (%1 chars)").arg(back->size());
    else
      qDebug().noquote() << "[AIConfigStorage] Verification read: FAILED - NULL";
  } catch (const std::exception& e) {
    qDebug().noquote() << "[AIConfigStorage] Error saving config:" << e.what();
    throw;
  }
  co_return;
}

QCoro::Task<AIConfigStorage::LabelsByCamera> AIConfigStorage::loadConfig() {
  LabelsByCamera out;
  for (const CameraAIConfig& entry : storedDetectionEntries("config").value_or(QList<CameraAIConfig>{})) {
    const QString& key = entry.cameraId();
    if (entry.selectedLabels().isEmpty()) {
      if (!out.contains(key)) out.insert(key, {});
      continue;
    }
    out.insert(key, out.contains(key) ? mergedLabels(out.value(key), entry.selectedLabels()) : entry.selectedLabels());
  }
  co_return out;
}

QCoro::Task<AIConfigStorage::UsersByCamera> AIConfigStorage::loadNotificationUsers() {
  UsersByCamera out;
  for (const CameraAIConfig& entry : storedDetectionEntries("notification users").value_or(QList<CameraAIConfig>{})) {
    if (entry.notificationUsers().isEmpty()) continue;
    out.insert(entry.cameraId(), mergeUsers(out.value(entry.cameraId()), entry.notificationUsers()));
  }
  co_return out;
}

QCoro::Task<AIConfigStorage::NumberByCamera> AIConfigStorage::loadNotificationCooldownMinutes() {
  NumberByCamera out;
  for (const CameraAIConfig& entry : storedDetectionEntries("notification cooldowns").value_or(QList<CameraAIConfig>{}))
    if (!out.contains(entry.cameraId())) out.insert(entry.cameraId(), entry.notificationCooldownMinutes());
  co_return out;
}

QCoro::Task<AIConfigStorage::NumberByCamera> AIConfigStorage::loadNotificationConfidenceThresholds() {
  NumberByCamera out;
  for (const CameraAIConfig& entry :
       storedDetectionEntries("notification confidence thresholds").value_or(QList<CameraAIConfig>{}))
    if (!out.contains(entry.cameraId())) out.insert(entry.cameraId(), entry.notificationConfidenceThreshold());
  co_return out;
}

QCoro::Task<bool> AIConfigStorage::loadEnabled() {
  const QString userId = detectionUserId();
  if (userId.isEmpty()) co_return true;
  const Preferences& prefs = Preferences::instance();
  if (const std::optional<bool> stored = prefs.getBool(enabledKey(userId))) co_return *stored;
  const QString text = prefs.getString(configKey(userId)).value_or(QString());
  if (text.isEmpty()) co_return true;
  const std::optional<OrderedJson> document = OrderedJsonIo::parse(text.toUtf8());
  if (document && document->is_object()) {
    const auto at = document->find("enabled");
    if (at != document->end() && at->is_boolean()) co_return at->get<bool>();
  }
  co_return true;
}

QCoro::Task<> AIConfigStorage::saveEnabled(bool enabled) {
  const QString userId = detectionUserId();
  if (userId.isEmpty()) co_return;
  Preferences& prefs = Preferences::instance();
  if (!prefs.setBool(enabledKey(userId), enabled)) co_return;
  const QString text = prefs.getString(configKey(userId)).value_or(QString());
  if (text.isEmpty()) co_return;
  std::optional<OrderedJson> document = OrderedJsonIo::parse(text.toUtf8());
  if (!document || !document->is_object()) co_return;
  (*document)["enabled"] = enabled;
  (void)prefs.setString(configKey(userId), QString::fromUtf8(OrderedJsonIo::toBytes(*document)));
}
