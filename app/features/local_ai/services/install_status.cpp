/*
 * Tracks one model's install state per notifier and lets notifiers share a running install through
 * a process-wide table. An install looks its key up in the table, starts a stream through the
 * manager only if none is running, and then follows that stream's signals. State changes pass
 * through set(), which emits changed() only for a real difference. Cancelling works on the shared
 * stream, so its other followers learn of it through the stream's failure signal.
 */
#include "features/local_ai/services/install_status.h"

#include "features/local_ai/data/hf_hub.h"
#include "features/local_ai/services/local_ai_process_state.h"
#include "platform/url_launcher.h"

#include <QDebug>
#include <QHash>

namespace localai {

namespace {

QHash<QString, std::weak_ptr<InstallStream>>& runningInstallTable() {
  return LocalAiProcessState::instance().runningInstalls.get();
}

// Entries of the modelFile kind are keyed by file name, so two entries with different ids but one
// file share an install. The prefixes keep a file name and an id with the same text apart.
QString installKeyOf(const ModelEntry& entry) {
  return ModelManager::kindOf(entry) == EntryKind::modelFile ? QStringLiteral("file:") + ModelManager::filenameFor(entry)
                                                              : QStringLiteral("id:") + entry.id;
}

}  // namespace

// The table holds weak pointers and does not keep a stream alive: an expired or unknown key locks
// to null. A finished stream may still be held by someone, so a closed one also counts as not
// running.
std::shared_ptr<InstallStream> RunningInstalls::find(const QString& fileKey) {
  std::shared_ptr<InstallStream> stream = runningInstallTable().value(fileKey).lock();
  if (stream && stream->isClosed()) return nullptr;
  return stream;
}

void RunningInstalls::put(const QString& fileKey, const std::shared_ptr<InstallStream>& stream) {
  runningInstallTable().insert(fileKey, stream);
}

bool RunningInstalls::cancel(const QString& fileKey) {
  const std::shared_ptr<InstallStream> stream = find(fileKey);
  // The key goes before the stream is cancelled, so an install started in reaction to the
  // cancellation can register under it without being removed here. The local shared pointer keeps
  // the stream alive meanwhile.
  runningInstallTable().remove(fileKey);
  if (!stream) return false;
  // Its downloads stop too, so nothing it fetched is kept afterwards.
  stream->cancel(QString::fromLatin1(cancelledMessage));
  return true;
}

QString RunningInstalls::keyOf(const ModelEntry& entry) { return installKeyOf(entry); }

std::optional<AccessHint> classify403(const QString& message, const ModelEntry& entry) {
  const QString lower = message.toLower();
  // Checked before the general phrases: a message with both "403" and "fine-grained token" needs
  // the token settings page, not the model's licence page.
  if (lower.contains(QLatin1String("fine-grained token")) ||
      lower.contains(QLatin1String("enable access to public gated repositories")))
    return AccessHint{AccessHintKind::tokenPermission, QUrl(HfHub::baseUrl() + QStringLiteral("/settings/tokens"))};
  for (const char* phrase : {"403", "access forbidden", "not in the authorized list", "is restricted",
                             "does not have access", "request access"})
    if (lower.contains(QLatin1String(phrase)) && entry.licenseUrl && !entry.licenseUrl->isEmpty())
      return AccessHint{AccessHintKind::license, QUrl(*entry.licenseUrl)};
  // Also reached when a phrase matched but the entry has no licence address, as there would be
  // nothing to open.
  return std::nullopt;
}

bool openModelLink(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
    return false;
  if (url.host() == QUrl(HfHub::baseUrl()).host() && scheme != QLatin1String("https")) return false;
  return UrlLauncher::instance().openExternal(url);
}

InstallStatusNotifier::InstallStatusNotifier(ModelManager manager, QObject* parent)
    : QObject(parent), m_manager(manager) {}

InstallStatusNotifier::~InstallStatusNotifier() { dispose(); }

void InstallStatusNotifier::set(InstallStatus status) {
  // Equality covers state, percent and message, so a repeated percentage emits nothing. After
  // dispose() every change is dropped.
  if (!m_mounted || status == m_status) return;
  m_status = std::move(status);
  emit changed();
}

void InstallStatusNotifier::unfollow() {
  for (const QMetaObject::Connection& c : m_connections) disconnect(c);
  m_connections.clear();
  m_stream.reset();
}

void InstallStatusNotifier::follow(const std::shared_ptr<InstallStream>& stream) {
  unfollow();
  // A stream that has already closed may send no further signal, so its outcome is read directly.
  if (stream->isClosed()) {
    set(stream->error() ? InstallStatus::failed(*stream->error()) : InstallStatus::installed());
    return;
  }
  m_stream = stream;
  InstallStream* s = stream.get();
  m_connections.append(connect(s, &InstallStream::progress, this, [this](int percent) {
    if (m_status.state == InstallStatus::State::downloading) set(InstallStatus::downloading(percent));
  }));
  // Cancellation is recognised by its exact message text, so the sender and this comparison must
  // use the same constant. Unfollowing afterwards keeps a later closed signal from reaching this
  // notifier.
  m_connections.append(connect(s, &InstallStream::failed, this, [this](const QString& message) {
    set(message == QLatin1String(RunningInstalls::cancelledMessage) ? InstallStatus::notInstalled()
                                                                    : InstallStatus::failed(message));
    unfollow();
  }));
  m_connections.append(connect(s, &InstallStream::closed, this, [this] {
    // Closing while still downloading means success, since a failure would have changed the state
    // first.
    if (m_status.state == InstallStatus::State::downloading) set(InstallStatus::installed());
    unfollow();
  }));
  // A joined install may already be further along.
  if (!s->values().isEmpty()) set(InstallStatus::downloading(s->values().last()));
}

QCoro::Task<> InstallStatusNotifier::install(ModelEntry entry) {
  // Nothing is awaited between this check and the state change below, so a second call on this
  // notifier returns here.
  if (m_status.state == InstallStatus::State::downloading) co_return;
  set(InstallStatus::downloading(0));
  try {
    const QString key = installKeyOf(entry);
    std::shared_ptr<InstallStream> stream = RunningInstalls::find(key);
    if (!stream) {
      stream = m_manager.install(entry);
      RunningInstalls::put(key, stream);
    }
    follow(stream);
  } catch (const std::exception& e) {
    qDebug().noquote() << "[InstallStatus] install failed: " << e.what();
    set(InstallStatus::failed(QString::fromUtf8(e.what())));
  }
  co_return;
}

QCoro::Task<> InstallStatusNotifier::remove(ModelEntry entry) {
  // Unfollowing first keeps the cancellation's failure signal from changing this notifier; its
  // state changes only once the manager has removed the entry.
  unfollow();
  // A download another page started would otherwise put the file back.
  RunningInstalls::cancel(installKeyOf(entry));
  const QPointer<InstallStatusNotifier> self(this);
  co_await m_manager.remove(entry);
  if (self) set(InstallStatus::notInstalled());
}

QCoro::Task<> InstallStatusNotifier::refresh(ModelEntry entry) {
  if (m_status.state == InstallStatus::State::downloading) co_return;
  const QPointer<InstallStatusNotifier> self(this);
  // The copy lives in the coroutine's frame, so the check does not depend on this notifier
  // outliving the wait.
  const ModelManager manager = m_manager;
  const bool installed = co_await manager.isInstalled(entry);
  // A download may have begun during the wait, and the answer just read would then be out of date.
  if (!self || self->m_status.state == InstallStatus::State::downloading) co_return;
  self->set(installed ? InstallStatus::installed() : InstallStatus::notInstalled());
}

void InstallStatusNotifier::dispose() {
  unfollow();
  m_mounted = false;
}

}  // namespace localai
