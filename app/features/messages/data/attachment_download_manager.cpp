/*
 * Fetches a remote file over HTTP into a local folder and publishes its progress through one
 * observable state per address. download() answers from a finished copy, joins a fetch already
 * under way, or starts one. fetch() streams the body to a temporary file, renames it into place
 * and throws on failure, which download() turns into a failed state and an empty result. The
 * tables of states, abort handles and pending results share the address as their key. A handle
 * missing from the running table is how download() learns that cancel() was called.
 */
#include "features/messages/data/attachment_download_manager.h"

#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/shared/services/peer_fetch.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

// 64 MiB is 67,108,864 bytes; the LL suffix makes the product 64-bit.
constexpr qint64 kDefaultMaxBytes = 64LL * 1024 * 1024;

// Strict parsing refuses malformed text instead of repairing it. The host check turns away text
// that has the right scheme but names no server.
bool isFetchableUrl(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// Expects text already lowercased, so "JPG" fails here. Explicit ranges keep out separators,
// spaces and non-ASCII letters, so the extension cannot add a folder to the file name.
bool isExtension(const QString& ext) {
  if (ext.isEmpty() || ext.size() > 8) return false;
  return std::all_of(ext.begin(), ext.end(),
                     [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); });
}

}  // namespace

// The sweep runs before this instance can start a download, so it cannot delete a temporary file
// that one of its own fetches is writing.
AttachmentDownloadManager::AttachmentDownloadManager(AppRoot::Key) { sweepLeftovers(); }

// Stops the requests still open. The state notifiers need no cleanup here, being QObject children
// of the manager.
AttachmentDownloadManager::~AttachmentDownloadManager() {
  for (const auto& handle : std::as_const(m_running)) handle->abort();
}

AttachmentDownloadManager& AttachmentDownloadManager::instance() {
  return AppRoot::current().get<AttachmentDownloadManager>();
}

qint64 AttachmentDownloadManager::maxBytes() {
  bool ok = false;
  // A missing, non-numeric, zero or negative setting leaves the default in force, so the setting
  // cannot switch the limit off.
  const qint64 set = BuildSettings::instance().string(QStringLiteral("chatMediaMaxBytes")).trimmed().toLongLong(&ok);
  return ok && set > 0 ? set : kDefaultMaxBytes;
}

QString AttachmentDownloadManager::mediaDir() { return QDir(AppPaths::documentsDir()).filePath(QStringLiteral("chat_media")); }

QString AttachmentDownloadManager::fileNameForUrl(const QString& url, const std::optional<QString>& fileName) {
  const QString base = QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex());
  // A file name without a dot is ignored in favour of the address's path. For example, "Photo.JPG"
  // gives the hash plus ".jpg", while a path such as "/v1.2/file" yields "2/file", which fails the
  // check and leaves the bare hash.
  const QString source = fileName && fileName->contains(u'.') ? *fileName : QUrl(url, QUrl::TolerantMode).path();
  const qsizetype dot = source.lastIndexOf(u'.');
  if (dot < 0) return base;
  const QString ext = source.mid(dot + 1).toLower();
  return isExtension(ext) ? base + u'.' + ext : base;
}

// The table holds pointers, so a returned reference stays valid when the hash grows. Entries are
// not removed while the manager lives.
ValueNotifier<AttachmentDownloadState>& AttachmentDownloadManager::stateFor(const QString& url) {
  auto it = m_states.find(url);
  if (it == m_states.end()) it = m_states.insert(url, new ValueNotifier<AttachmentDownloadState>({}, this));
  return **it;
}

void AttachmentDownloadManager::setState(const QString& url, AttachmentDownloadState state) {
  stateFor(url).setValue(std::move(state));
}

void AttachmentDownloadManager::sweepLeftovers() {
  QDir dir(mediaDir());
  if (!dir.exists()) return;
  for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden | QDir::System))
    if (!info.isSymLink()) QFile::remove(info.filePath());
}

// The slash added to the root matters: without it a sibling folder such as "chat_media_old" would
// match the prefix.
bool AttachmentDownloadManager::isInsideMediaDir(const QString& path) const {
  const QString root = QFileInfo(mediaDir()).canonicalFilePath();
  const QString target = QFileInfo(path).canonicalFilePath();  // links resolved; empty when missing
  if (root.isEmpty() || target.isEmpty()) return false;
  return target.startsWith(root + u'/');
}

QCoro::Task<std::optional<QString>> AttachmentDownloadManager::download(QString url, std::optional<QString> fileName) {
  // Checked before stateFor() so that a blank address leaves no notifier behind.
  if (url.trimmed().isEmpty()) co_return std::nullopt;
  const AttachmentDownloadState current = stateFor(url).value();
  if (current.phase == AttachmentDownloadPhase::done && current.localPath) {
    // A copy removed behind our back (the cache cleared) is fetched again.
    if (QFileInfo(*current.localPath).isFile()) co_return std::optional<QString>(*current.localPath);
    setState(url, {});
  }
  if (const auto it = m_pending.constFind(url); it != m_pending.constEnd()) {
    // Copied out before waiting, because the table entry is removed before the result is
    // delivered.
    const Completer<std::optional<QString>> shared = *it;
    co_return co_await shared.future();
  }
  Completer<std::optional<QString>> done;
  // Nothing suspends between the lookup above and this insert, so two callers cannot both start a
  // fetch for one address.
  m_pending.insert(url, done);
  auto handle = std::make_shared<HttpAbortHandle>();
  m_running.insert(url, handle);
  setState(url, {AttachmentDownloadPhase::downloading, 0.0, std::nullopt, std::nullopt});

  // The manager may be destroyed while the coroutine waits. After the wait, members are touched
  // only if this pointer still holds.
  QPointer<AttachmentDownloadManager> self(this);
  std::optional<QString> result;
  try {
    result = co_await fetch(url, fileName, handle);
  } catch (const std::exception& e) {
    if (self) {
      // cancel() takes the handle out of the table and has already set the state to idle. A
      // mismatch therefore means the error is the result of that cancel and must not be shown as a
      // failure.
      const bool cancelled = m_running.value(url) != handle;
      if (!cancelled) setState(url, {AttachmentDownloadPhase::failed, 0.0, std::nullopt, QString::fromUtf8(e.what())});
    }
  }
  if (self) {
    // The comparison keeps this run from removing a handle that is not its own.
    if (m_running.value(url) == handle) m_running.remove(url);
    m_pending.remove(url);
  }
  // Completed even when the manager is gone, so joined callers are not left waiting. The pending
  // entry goes first, so a later request starts anew instead of joining a finished run.
  done.complete(result);
  co_return result;
}

QCoro::Task<std::optional<QString>> AttachmentDownloadManager::fetch(QString url, std::optional<QString> fileName,
                                                                     std::shared_ptr<HttpAbortHandle> handle) {
  QPointer<AttachmentDownloadManager> self(this);
  if (!isFetchableUrl(url)) throw std::runtime_error("Download refused: not an http(s) address");
  const QUrl address(url, QUrl::StrictMode);
  const QString dirPath = mediaDir();
  const QString finalPath = QDir(dirPath).filePath(fileNameForUrl(url, fileName));
  // The suffix must match the "*.part" pattern in sweepLeftovers(), or files of an interrupted run
  // would stay.
  const QString partPath = finalPath + QStringLiteral(".part");
  auto part = std::make_shared<QFile>(partPath);

  // Someone else's address: resolved once, judged and connected to as
  // judged, every redirect hop too (PeerFetch). The file is made only once
  // an answer with a body to keep has come.
  PeerFetchOptions options;
  options.idleLimit = inactivityLimit;
  options.maxBodyBytes = maxBytes();
  options.abortHandle = handle;
  // Held on the heap because the callback and this coroutine both need the same flag.
  auto opened = std::make_shared<bool>(false);
  options.onHead = [part, opened, dirPath](const HttpAnswer& head) {
    if (head.status < 200 || head.status > 299) return true;
    *opened = QDir().mkpath(dirPath) && part->open(QIODevice::WriteOnly | QIODevice::Truncate);
    return *opened;
  };
  auto writeFailed = std::make_shared<bool>(false);
  // A short write, as on a full disk, counts as a failure. The flag is kept for the check after
  // the fetch.
  options.sink = [part, writeFailed](const QByteArray& chunk) {
    *writeFailed = part->write(chunk) != chunk.size();
    return !*writeFailed;
  };
  options.onProgress = [self, url](qint64 received, qint64 total) {
    // Without a known total the share stays at 0.0. With one, 512 of 2048 bytes gives 0.25.
    if (!self || total < 1) return;
    const double share = std::clamp(double(received) / double(total), 0.0, 1.0);
    self->setState(url, {AttachmentDownloadPhase::downloading, share, std::nullopt, std::nullopt});
  };

  try {
    const PeerAnswer answer = co_await PeerFetch::get(address, std::move(options));
    // Catches a cancel that came too late to make the request itself fail, so the file is not
    // kept.
    if (handle->isAborted()) throw std::runtime_error("Download cancelled");
    // Tested before the file flags: a 404 does not open the file, and should be reported by its
    // status and not as a write error.
    if (answer.status < 200 || answer.status > 299)
      throw std::runtime_error(QStringLiteral("Download failed (%1)").arg(answer.status).toStdString());
    if (!*opened || *writeFailed) throw std::runtime_error("Download failed: the file cannot be written");
    // QFile buffers its writes, so a disk error may surface only at this point.
    if (!part->flush()) throw std::runtime_error("Download failed: the file cannot be written");
    part->close();
    // QFile::rename does not overwrite, so an older copy has to go first. The temporary file is
    // closed before this because some platforms refuse to rename an open file.
    QFile::remove(finalPath);
    if (!QFile::rename(partPath, finalPath)) throw std::runtime_error("Download failed: the file cannot be kept");
  } catch (...) {
    if (part->isOpen()) part->close();
    // Removes the temporary file only if this run opened it, then passes the error on to
    // download().
    if (*opened) QFile::remove(partPath);
    throw;
  }
  if (!self) co_return std::nullopt;
  setState(url, {AttachmentDownloadPhase::done, 1.0, finalPath, std::nullopt});
  co_return std::optional<QString>(finalPath);
}

// Looks on disk only, and marks the address as done when the file is there. The name depends on
// both arguments, so pass the same file name as for the download: "a.png" may give a hash with
// ".png" where no name gives the bare hash.
QCoro::Task<std::optional<QString>> AttachmentDownloadManager::existingLocalCopy(QString url,
                                                                                 std::optional<QString> fileName) {
  if (url.trimmed().isEmpty()) co_return std::nullopt;
  const QString path = QDir(mediaDir()).filePath(fileNameForUrl(url, fileName));
  if (!QFileInfo(path).isFile()) co_return std::nullopt;
  setState(url, {AttachmentDownloadPhase::done, 1.0, path, std::nullopt});
  co_return std::optional<QString>(path);
}

void AttachmentDownloadManager::cancel(const QString& url) {
  // Taking the handle out before aborting is what marks the run as cancelled for download(). With
  // nothing running, the state is left alone.
  const auto handle = m_running.take(url);
  if (!handle) return;
  setState(url, {});
  handle->abort();
}

void AttachmentDownloadManager::deleteLocalCopy(const QString& url, const std::optional<QString>& localPath) {
  // Without a path from the caller, the one recorded in the state is used, so it must be read
  // before the state is reset below.
  const QString path = localPath ? *localPath : stateFor(url).value().localPath.value_or(QString());
  if (!path.isEmpty()) {
    for (const QString& candidate : {path, path + QStringLiteral(".enc")})
      if (isInsideMediaDir(candidate)) QFile::remove(candidate);
  }
  setState(url, {});
}
