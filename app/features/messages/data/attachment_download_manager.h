#pragma once

// Received media fetched once into the app's own "chat_media" folder, with
// one observable state per address for every view that shows it. Kept by
// the app root for the life of the process: the folder is the process's.
//
// A download is keyed by the address exactly as given. Only http(s)
// addresses with a host are fetched, through PeerDestinationPolicy on the
// first address and every redirect hop, at most `maxBytes()`, and a body
// that stops moving for `inactivityLimit` is dropped. A file is written
// under its name plus ".part" and renamed when whole; leftovers of a run
// that died are swept when the manager starts.

#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/runtime/service_owner.h"
#include "core/runtime/value_notifier.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class HttpAbortHandle;

enum class AttachmentDownloadPhase { idle, downloading, done, failed };

struct AttachmentDownloadState {
  AttachmentDownloadPhase phase = AttachmentDownloadPhase::idle;
  double progress = 0.0;  // 0.0 when the server states no length
  std::optional<QString> localPath;
  std::optional<QString> error;

  bool operator==(const AttachmentDownloadState&) const = default;
};

class AttachmentDownloadManager : public QObject {
public:
  explicit AttachmentDownloadManager(AppRoot::Key);
  ~AttachmentDownloadManager() override;
  static AttachmentDownloadManager& instance();

  static constexpr Millis inactivityLimit{30000};
  // The build setting "chatMediaMaxBytes", 64 MiB when it is not set.
  static qint64 maxBytes();

  // Made on first use and kept; listeners hear only changes of value.
  ValueNotifier<AttachmentDownloadState>& stateFor(const QString& url);

  // The finished copy's path, or nothing (failed, cancelled, refused or a
  // blank address). Callers that ask while a download runs share it.
  QCoro::Task<std::optional<QString>> download(QString url, std::optional<QString> fileName = std::nullopt);
  QCoro::Task<std::optional<QString>> existingLocalCopy(QString url, std::optional<QString> fileName = std::nullopt);
  void cancel(const QString& url);
  // Removes the copy (and its ".enc" sibling) only when it lies inside the
  // media folder; any other path, such as the user's own picked file, is
  // only forgotten. The state goes back to idle.
  void deleteLocalCopy(const QString& url, const std::optional<QString>& localPath = std::nullopt);

  // SHA-1 of the address, and the extension of the file name (else of the
  // address's path) when it is 1 to 8 letters or digits.
  static QString fileNameForUrl(const QString& url, const std::optional<QString>& fileName = std::nullopt);
  // <documents>/chat_media
  static QString mediaDir();

private:
  void setState(const QString& url, AttachmentDownloadState state);
  bool isInsideMediaDir(const QString& path) const;
  void sweepLeftovers();
  QCoro::Task<std::optional<QString>> fetch(QString url, std::optional<QString> fileName,
                                            std::shared_ptr<HttpAbortHandle> handle);

  QHash<QString, ValueNotifier<AttachmentDownloadState>*> m_states;  // owned as children
  QHash<QString, std::shared_ptr<HttpAbortHandle>> m_running;
  QHash<QString, Completer<std::optional<QString>>> m_pending;
};
