#include "features/cameras/presentation/controller/camera_ai_config_state.h"

#include "core/i18n/app_localization_scope.h"
#include "core/runtime/guarded_zone.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "l10n/keys/cameras.h"

#include <QDebug>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace {

QCoro::Task<QString> aiConfigSessionUserId() {
  const AuthSession session = co_await AuthStorage::read();
  co_return session.userId.value_or(QString()).trimmed();
}

template <typename Map>
Map aiConfigKeepOnly(const Map& map, const QSet<QString>& keys) {
  Map out;
  for (auto it = map.cbegin(); it != map.cend(); ++it)
    if (keys.contains(it.key().toLower())) out.insert(it.key(), it.value());
  return out;
}

template <typename Map>
void aiConfigDropGone(Map& map, const QSet<QString>& keys) {
  map.removeIf([&keys](auto it) { return !keys.contains(it.key().toLower()); });
}

}  // namespace

CameraAiConfigState::CameraAiConfigState(CameraList cameras, QObject* parent)
    : QObject(parent), m_cameras(std::move(cameras)) {}

QString CameraAiConfigState::canonicalKey(const QString& key) { return AIConfigStorage::normalizeCameraId(key); }

QString CameraAiConfigState::cameraKey(const CameraItem& camera) {
  const QString device = camera.localDeviceId.value_or(QString());
  return canonicalKey(device.trimmed().isEmpty() ? camera.id : device);
}

QList<CameraItem> CameraAiConfigState::serverCameras() const {
  QList<CameraItem> out;
  if (!m_cameras) return out;
  for (const CameraItem& c : m_cameras())
    if (!c.isLocal() && !c.id.trimmed().isEmpty()) out.append(c);
  return out;
}

int CameraAiConfigState::cooldownMinutesFor(const QString& key) const {
  const int minutes = m_cooldowns.value(canonicalKey(key), CameraAIConfig::defaultCooldownMinutes);
  return minutes < 1 ? CameraAIConfig::defaultCooldownMinutes : minutes;
}

int CameraAiConfigState::confidenceFor(const QString& key) const {
  return m_confidence.value(canonicalKey(key), CameraAIConfig::defaultConfidenceThreshold);
}

void CameraAiConfigState::edited() {
  m_unsaved = true;
  ++m_editGeneration;
  emit changed();
}

void CameraAiConfigState::toggleLabel(const QString& key, const QString& label) {
  QStringList& labels = m_labels[canonicalKey(key)];
  if (labels.contains(label))
    labels.removeAll(label);
  else
    labels.append(label);
  edited();
}

void CameraAiConfigState::toggleRecipient(const QString& key, const QString& userId, const QString& userName) {
  QList<UserNotificationConfig>& list = m_recipients[canonicalKey(key)];
  const auto it = std::find_if(list.begin(), list.end(), [&](const auto& r) { return r.userId() == userId; });
  if (it != list.end())
    list.erase(it);
  else
    list.append(UserNotificationConfig(userId, userName));
  edited();
}

void CameraAiConfigState::toggleRecipientLabel(const QString& key, const QString& userId, const QString& label) {
  const auto found = m_recipients.find(canonicalKey(key));
  if (found == m_recipients.end()) return;
  for (UserNotificationConfig& r : *found) {
    if (r.userId() != userId) continue;
    QStringList labels = r.watchLabels();
    if (labels.contains(label))
      labels.removeAll(label);
    else
      labels.append(label);
    r = r.copyWith(labels);
    edited();
    return;
  }
}

void CameraAiConfigState::toggleChannel(const QString& key, const QString& userId, const QString& channel) {
  const bool email = channel == u"email", sms = channel == u"sms", push = channel == u"push";
  if (!email && !sms && !push) return;
  const auto found = m_recipients.find(canonicalKey(key));
  if (found == m_recipients.end()) return;
  for (UserNotificationConfig& r : *found) {
    if (r.userId() != userId) continue;
    if (email) r = r.copyWith(std::nullopt, !r.email());
    if (sms) r = r.copyWith(std::nullopt, std::nullopt, !r.sms());
    if (push) r = r.copyWith(std::nullopt, std::nullopt, std::nullopt, !r.push());
    edited();
    return;
  }
}

void CameraAiConfigState::setCooldownMinutes(const QString& key, int minutes) {
  m_cooldowns[canonicalKey(key)] = minutes < 1 ? CameraAIConfig::defaultCooldownMinutes : minutes;
  edited();
}

void CameraAiConfigState::setConfidence(const QString& key, int percent) {
  m_confidence[canonicalKey(key)] = std::clamp(percent, 1, 100);
  edited();
}

void CameraAiConfigState::setBackgroundAiEnabled(bool enabled) {
  m_enabled = enabled;
  emit changed();
  fireAndForget(AIConfigStorage::saveEnabled(enabled), QStringLiteral("cameras.ai.enabled"));
  auto push = [](QPointer<CameraAiConfigState> self) -> QCoro::Task<> {
    if (self) (void)co_await self->pushToServer();
  };
  fireAndForget(push(QPointer<CameraAiConfigState>(this)), QStringLiteral("cameras.ai.push"));
  emit backgroundDetectionApplied(enabled);
}

void CameraAiConfigState::mergePreviews(const Previews& previews) {
  for (auto it = previews.cbegin(); it != previews.cend(); ++it) m_previews.insert(it.key(), it.value());
  emit changed();
}

CameraAiConfigState::Snapshot CameraAiConfigState::snapshot() const {
  return Snapshot{m_labels, m_confidence, m_cooldowns, m_recipients, m_enabled};
}

QCoro::Task<> CameraAiConfigState::writeStore(Snapshot values) {
  // Queued: a write started later never lands before this one.
  AsyncMutex::Guard turn = co_await m_storeQueue.lock();
  co_await AIConfigStorage::saveConfig(std::move(values.labels), std::move(values.thresholds),
                                       std::move(values.cooldowns), std::move(values.users), values.enabled);
}

void CameraAiConfigState::persistInBackground() {
  auto write = [](QPointer<CameraAiConfigState> self, Snapshot values) -> QCoro::Task<> {
    if (!self) co_return;
    try {
      co_await self->writeStore(std::move(values));
    } catch (...) {
      qDebug().noquote() << "[CamerasScreen] AI config not written:"
                         << GuardedZone::describe(std::current_exception());
    }
  };
  fireAndForget(write(QPointer<CameraAiConfigState>(this), snapshot()), QStringLiteral("cameras.ai.persist"));
}

QCoro::Task<> CameraAiConfigState::loadAvailableLabels() {
  QPointer<CameraAiConfigState> self(this);
  try {
    const QString userId = co_await aiConfigSessionUserId();
    if (!self || userId.isEmpty()) co_return;
    const QList<LabelType> pairs = co_await PicturesService::getLabelsTypes(userId);
    if (!self) co_return;
    QStringList labels;
    for (const LabelType& p : pairs)
      if (!p.label.isEmpty() && !labels.contains(p.label)) labels.append(p.label);
    m_availableLabels = std::move(labels);
    emit changed();
  } catch (...) {
    qDebug().noquote() << "[CamerasScreen] Failed to load labels:" << GuardedZone::describe(std::current_exception());
  }
}

QCoro::Task<> CameraAiConfigState::loadConfig() {
  QPointer<CameraAiConfigState> self(this);
  try {
    AIConfigStorage::LabelsByCamera labels = co_await AIConfigStorage::loadConfig();
    AIConfigStorage::UsersByCamera users = co_await AIConfigStorage::loadNotificationUsers();
    AIConfigStorage::NumberByCamera cooldowns = co_await AIConfigStorage::loadNotificationCooldownMinutes();
    AIConfigStorage::NumberByCamera thresholds = co_await AIConfigStorage::loadNotificationConfidenceThresholds();
    const bool enabled = co_await AIConfigStorage::loadEnabled();
    if (!self) co_return;
    m_labels = std::move(labels);
    m_recipients = std::move(users);
    m_cooldowns = std::move(cooldowns);
    m_confidence = std::move(thresholds);
    m_enabled = enabled;
    emit changed();
    co_await syncFromServer();
  } catch (...) {
    qDebug().noquote() << "[CamerasScreen] Failed to load AI config:"
                       << GuardedZone::describe(std::current_exception());
  }
}

QCoro::Task<> CameraAiConfigState::pruneToCurrentCameras() {
  QPointer<CameraAiConfigState> self(this);
  QSet<QString> keys;
  for (const CameraItem& c : m_cameras ? m_cameras() : QList<CameraItem>()) {
    const QString key = cameraKey(c);
    if (!key.isEmpty()) keys.insert(key);
  }
  if (keys.isEmpty()) co_return;
  try {
    // Read and rewrite in the store's turn, so a save started before is read back.
    AsyncMutex::Guard turn = co_await m_storeQueue.lock();
    if (!self) co_return;
    const AIConfigStorage::LabelsByCamera labels = co_await AIConfigStorage::loadConfig();
    const AIConfigStorage::UsersByCamera users = co_await AIConfigStorage::loadNotificationUsers();
    const AIConfigStorage::NumberByCamera cooldowns = co_await AIConfigStorage::loadNotificationCooldownMinutes();
    const AIConfigStorage::NumberByCamera thresholds =
        co_await AIConfigStorage::loadNotificationConfidenceThresholds();
    const bool enabled = co_await AIConfigStorage::loadEnabled();
    AIConfigStorage::LabelsByCamera keptLabels = aiConfigKeepOnly(labels, keys);
    const AIConfigStorage::UsersByCamera keptUsers = aiConfigKeepOnly(users, keys);
    const AIConfigStorage::NumberByCamera keptCooldowns = aiConfigKeepOnly(cooldowns, keys);
    const AIConfigStorage::NumberByCamera keptThresholds = aiConfigKeepOnly(thresholds, keys);
    QSet<QString> present;
    for (const QString& k : keptUsers.keys()) present.insert(k);
    for (const QString& k : keptCooldowns.keys()) present.insert(k);
    for (const QString& k : keptThresholds.keys()) present.insert(k);
    for (const QString& k : present)
      if (!keptLabels.contains(k)) keptLabels.insert(k, {});
    if (keptLabels.size() != labels.size() || keptUsers.size() != users.size() ||
        keptCooldowns.size() != cooldowns.size() || keptThresholds.size() != thresholds.size())
      co_await AIConfigStorage::saveConfig(keptLabels, keptThresholds, keptCooldowns, keptUsers, enabled);
    if (!self) co_return;
    if (m_unsaved) {
      // The user's edits stay; only the cameras that are gone leave.
      aiConfigDropGone(m_labels, keys);
      aiConfigDropGone(m_recipients, keys);
      aiConfigDropGone(m_cooldowns, keys);
      aiConfigDropGone(m_confidence, keys);
    } else {
      m_labels = keptLabels;
      m_recipients = keptUsers;
      m_cooldowns = keptCooldowns;
      m_confidence = keptThresholds;
      m_enabled = enabled;
    }
    emit changed();
  } catch (...) {
    qDebug().noquote() << "[CamerasScreen] AI config prune failed:"
                       << GuardedZone::describe(std::current_exception());
  }
}

QList<UserNotificationConfig> CameraAiConfigState::mergeServerRecipients(const QList<UserNotificationConfig>& local,
                                                                         const QStringList& serverIds,
                                                                         const CameraAiConfigChannels& channels) {
  if (serverIds.isEmpty()) return local;
  QList<UserNotificationConfig> out = local;
  QSet<QString> known;
  for (const UserNotificationConfig& r : local) known.insert(r.userId().trimmed().toLower());
  for (const QString& raw : serverIds) {
    const QString id = raw.trimmed();
    if (id.isEmpty() || known.contains(id.toLower())) continue;
    known.insert(id.toLower());
    out.append(UserNotificationConfig(id, QString(), {}, channels.email, channels.sms, channels.push));
  }
  return out;
}

QCoro::Task<> CameraAiConfigState::syncFromServer() {
  QPointer<CameraAiConfigState> self(this);
  const QString userId = co_await aiConfigSessionUserId();
  if (!self || userId.isEmpty()) co_return;
  const QList<CameraItem> cameras = serverCameras();
  if (cameras.isEmpty()) co_return;
  // The store's load and the camera list's arrival both ask for a sync as the
  // screen opens: one asked while another reads the same cameras for the same
  // account waits for that one's answers instead of asking again.
  QString runKey = userId;
  for (const CameraItem& c : cameras) runKey += u'\n' + c.id.trimmed();
  if (m_syncRun && m_syncRun->key == runKey) {
    const Completer<bool> running = m_syncRun->done;
    (void)co_await running.future();
    co_return;
  }
  const auto run = std::make_shared<SyncRun>(SyncRun{runKey, {}});
  m_syncRun = run;
  // However the sync ends, it is no longer the one to join, and its joiners go on.
  const auto ended = qScopeGuard([this, self, run] {
    if (self && m_syncRun == run) m_syncRun.reset();
    run->done.complete(true);
  });
  auto results = std::make_shared<std::vector<std::optional<CameraAiConfig>>>(cameras.size());
  std::vector<QCoro::Task<>> reads;
  for (qsizetype i = 0; i < cameras.size(); ++i) {
    auto read = [](QString user, QString cameraId, std::shared_ptr<std::vector<std::optional<CameraAiConfig>>> into,
                   qsizetype at) -> QCoro::Task<> {
      try {
        CameraAiConfig config = co_await CameraAiConfigService::get(user, cameraId);
        (*into)[size_t(at)] = std::move(config);
      } catch (...) {
        qDebug().noquote() << "[CamerasScreen] ai-config GET failed for" << cameraId
                           << GuardedZone::describe(std::current_exception());
      }
    };
    reads.push_back(read(userId, cameras[i].id.trimmed(), results, i));
  }
  co_await waitAll(std::move(reads));
  if (!self) co_return;
  const bool before = m_enabled;
  bool readAny = false, sawStored = false, anyEnabled = false;
  for (qsizetype i = 0; i < cameras.size(); ++i) {
    const std::optional<CameraAiConfig>& config = (*results)[size_t(i)];
    const QString key = cameraKey(cameras[i]);
    if (!config || key.isEmpty()) continue;
    readAny = true;
    m_recipients[key] =
        mergeServerRecipients(m_recipients.value(key), config->notificationRecipients, config->notificationChannels);
    if (config->modifiedDate) {
      sawStored = true;
      anyEnabled = anyEnabled || config->enabled;
      m_confidence[key] = config->confidenceThreshold;
      m_cooldowns[key] = std::max(1, int(std::lround(config->notificationCooldownSeconds / 60.0)));
    }
  }
  if (sawStored) m_enabled = anyEnabled;
  if (!readAny) co_return;
  emit changed();
  persistInBackground();
  fireAndForget(AIConfigStorage::saveEnabled(m_enabled), QStringLiteral("cameras.ai.enabled"));
  if (sawStored && m_enabled != before) emit backgroundDetectionApplied(m_enabled);
}

CameraAiConfig CameraAiConfigState::serverConfigForKey(const QString& key, bool enabled) const {
  const QString k = canonicalKey(key);
  QStringList ids;
  CameraAiConfigChannels channels;
  for (const UserNotificationConfig& r : m_recipients.value(k)) {
    const QString id = r.userId().trimmed();
    if (id.isEmpty()) continue;
    if (!ids.contains(id)) ids.append(id);
    channels.push = channels.push || r.push();
    channels.email = channels.email || r.email();
    channels.sms = channels.sms || r.sms();
  }
  return CameraAiConfig::fromMinutes(m_confidence.value(k, CameraAIConfig::defaultConfidenceThreshold),
                                     m_cooldowns.value(k, CameraAIConfig::defaultCooldownMinutes), enabled, channels,
                                     ids);
}

QCoro::Task<int> CameraAiConfigState::pushToServer() {
  QPointer<CameraAiConfigState> self(this);
  const QString userId = co_await aiConfigSessionUserId();
  if (!self || userId.isEmpty()) co_return 0;
  const QList<CameraItem> cameras = serverCameras();
  if (cameras.isEmpty()) co_return 0;
  auto failed = std::make_shared<int>(0);
  std::vector<QCoro::Task<>> writes;
  for (const CameraItem& camera : cameras) {
    auto write = [](QString user, QString cameraId, CameraAiConfig config, std::shared_ptr<int> failures) -> QCoro::Task<> {
      try {
        (void)co_await CameraAiConfigService::put(user, cameraId, config);
      } catch (...) {
        ++*failures;
        qDebug().noquote() << "[CamerasScreen] ai-config PUT failed for" << cameraId
                           << GuardedZone::describe(std::current_exception());
      }
    };
    writes.push_back(write(userId, camera.id.trimmed(), serverConfigForKey(cameraKey(camera), m_enabled), failed));
  }
  co_await waitAll(std::move(writes));
  co_return *failed;
}

QCoro::Task<> CameraAiConfigState::save() {
  QPointer<CameraAiConfigState> self(this);
  m_saving = true;
  emit changed();
  std::optional<QString> failure;
  int serverFailures = 0;
  try {
    const quint64 generation = m_editGeneration;
    co_await writeStore(snapshot());
    if (!self) co_return;
    if (generation == m_editGeneration) m_unsaved = false;
    serverFailures = co_await pushToServer();
  } catch (...) {
    failure = GuardedZone::describe(std::current_exception());
  }
  if (!self) co_return;
  const AppLocalizations& t = AppLocalizationScope::instance().current();
  if (failure)
    MessageService::show(t.text(tx::camerasSaveConfigFailed, *failure));
  else if (serverFailures > 0)
    MessageService::show(t.text(tx::camerasSavedServerSyncFailed, serverFailures));
  else
    MessageService::show(t.text(tx::camerasConfigSaved));
  m_saving = false;
  emit changed();
}
