#pragma once

// Puts one file on the backend before the message that carries it is sent:
// a multipart POST with progress, a cancel token, a 10 MiB limit, two
// minutes for the answer to start, no redirects followed and one silent
// retry after a token refresh. The answer's address is normalised onto the
// API endpoint when the server names its own loopback host.
//
// The returned attachment carries the picked file's local path for this
// computer's records; what goes to the hub or a group message is its
// `toWireMap`/`toWireJson`, which leaves the path out. Stateless; no owner.

#include "core/runtime/clock.h"
#include "features/messages/data/chat_attachment.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class HttpAbortHandle;

class AttachmentUploadException : public std::exception {
public:
  explicit AttachmentUploadException(QString message) : m_message(std::move(message)), m_what(m_message.toStdString()) {}
  const QString& message() const { return m_message; }
  const char* what() const noexcept override { return m_what.c_str(); }

private:
  QString m_message;
  std::string m_what;
};

// The user cancelled: the caller removes the pending message quietly.
class AttachmentUploadCancelled : public std::exception {
public:
  const char* what() const noexcept override { return "Upload cancelled"; }
};

// One per upload, kept by the caller so a cancel button can reach it. Set
// once, never reset; the first cancel stops every request under it at once.
class AttachmentUploadCancelToken {
public:
  void cancel();
  bool isCancelled() const { return m_cancelled; }
  // The requests an upload holds open under this token.
  void attach(std::shared_ptr<HttpAbortHandle> request) { m_running.append(std::move(request)); }
  void detach(const std::shared_ptr<HttpAbortHandle>& request) { m_running.removeAll(request); }

private:
  bool m_cancelled = false;
  QList<std::shared_ptr<HttpAbortHandle>> m_running;
};

struct AttachmentUpload {
  QString localPath;
  QString fileName;  // may be empty
  ChatAttachmentKind kind = ChatAttachmentKind::file;
  QString mimeType;  // may be empty
  QString peerUserId;
  std::optional<QByteArray> bytes;  // the content when the caller holds it (a prepared image)
  std::optional<int> width, height;
  std::optional<QString> thumbnailDataUri;
  std::optional<QString> groupId;  // set and not empty for a group conversation
  std::shared_ptr<AttachmentUploadCancelToken> cancelToken;
  std::function<void(double fraction)> onProgress;
};

// The upload's progress as the caller hears it: each report of the bytes
// sent as a share of the total, clamped to 0..1, and a last 1.0 when the body
// is through; nothing at all while the total is not known.
class AttachmentUploadProgress {
public:
  explicit AttachmentUploadProgress(std::function<void(double)> onProgress) : m_onProgress(std::move(onProgress)) {}
  void sent(qint64 bytes, qint64 total);
  void finished();

private:
  std::function<void(double)> m_onProgress;
  bool m_knownTotal = false;
};

class AttachmentUploadService {
public:
  static constexpr qint64 maxBytes = 10 * 1024 * 1024;
  static constexpr Millis answerTimeout{120000};

  // Throws AttachmentUploadException with the text to show, or
  // AttachmentUploadCancelled.
  static QCoro::Task<ChatAttachment> upload(AttachmentUpload upload);

  // The direct message's form fields, in order: userId, fileName, kind.
  static QList<QPair<QString, QString>> buildUploadFields(const QString& fileName, ChatAttachmentKind kind,
                                                          const QString& peerUserId);
  // The file's address in a success body; nothing when it has none.
  static std::optional<QString> extractUrl(const QByteArray& body);
  // The server's message in a failure body; nothing for an HTML page.
  static std::optional<QString> extractMessage(const QByteArray& body);
  // A loopback host the server names is replaced by the endpoint's whole
  // authority; any other host keeps its own port. The scheme is the
  // endpoint's; a relative address goes onto the endpoint.
  static QString normalizeMediaUrl(const QString& url, const QUrl& endpoint);
};
