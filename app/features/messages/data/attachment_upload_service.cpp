/*
 * Sends one file to the backend as a multipart form and turns the answer into an attachment
 * record. upload() loads the content and checks its size, then hands it to attempt(), which builds
 * the request, ties it to the cancel token and maps the answer to a result or an exception. A 401
 * travels back to upload() as a private marker type, which leads to a token refresh and one more
 * attempt. The body parsers accept several answer shapes, and the address they find is fitted to
 * the API endpoint before it is returned.
 */
#include "features/messages/data/attachment_upload_service.h"

#include "core/config/app_env.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/api/api_id_segment.h"
#include "core/shared/services/api/pinned_http_client.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QHttpPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkRequest>
#include <QStringList>

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

namespace {

const QString kFailed = QStringLiteral("Upload failed — please try again");
const QString kTooLarge = QStringLiteral("File too large — max 10 MB");

// Thrown by attempt() on a 401 and caught by upload() around both calls, so callers do not see it.
// It does not derive from std::exception, which keeps it apart from errors meant to be shown.
struct UnauthorizedUpload {};

// Keeps the bare type and drops parameters: "image/png; q=1" becomes "image/png". Text without
// exactly two non-blank halves, such as "png" or "a/b/c", becomes the generic binary type.
QString mediaTypeOf(const QString& mime) {
  const QString plain = mime.section(u';', 0, 0).trimmed();
  const QStringList pieces = plain.split(u'/');
  if (pieces.size() != 2 || pieces[0].trimmed().isEmpty() || pieces[1].trimmed().isEmpty())
    return QStringLiteral("application/octet-stream");
  return pieces[0].trimmed() + u'/' + pieces[1].trimmed();
}

// A quoted form-data parameter: quotes and line breaks cannot end it early.
QByteArray quoted(const QString& text) {
  QByteArray out = text.toUtf8();
  // Backslashes are doubled first; done later, this would also double the ones added before
  // quotes.
  out.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', ' ').replace('\n', ' ');
  return '"' + out + '"';
}

// The order of the keys is their priority. A blank or non-string value is passed over so a later
// key can still answer, and the text is returned untrimmed.
std::optional<QString> firstText(const QJsonObject& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QJsonValue v = object.value(QLatin1String(key));
    if (v.isString() && !v.toString().trimmed().isEmpty()) return v.toString();
  }
  return std::nullopt;
}

// One complete request. The arguments are taken by value so they live in the coroutine across its
// waits, and the multipart body is built anew for each attempt.
QCoro::Task<ChatAttachment> attempt(AttachmentUpload up, QByteArray content) {
  // Asked for on each attempt, so the retry can pick up a refreshed token.
  const QString token = co_await ApiClient::freshAccessToken();
  QUrl url(AppEnv::apiBaseUrl());
  // An empty group id counts as a direct message.
  const bool group = up.groupId && !up.groupId->isEmpty();
  QString path = QStringLiteral("/DirectMessage/attachment");
  if (group) {
    try {
      path = QStringLiteral("/GroupChat/") + ApiPath::idSegment(*up.groupId) + QStringLiteral("/attachment");
    } catch (const ApiException&) {
      throw AttachmentUploadException(kFailed);
    }
  }
  // Replaces the base address's whole path instead of appending to it.
  url.setPath(path, QUrl::TolerantMode);
  url.setQuery(QString());
  url.setFragment(QString());
  // Checked before the request is built, so neither the bearer token nor the file goes out over
  // plain HTTP.
  if (url.scheme().toLower() != u"https")
    throw AttachmentUploadException(QStringLiteral("Insecure API URL — HTTPS is required for attachments"));

  auto multipart = std::make_shared<QHttpMultiPart>(QHttpMultiPart::FormDataType);
  // A group upload sends the file part alone, since the group is already named in the path.
  if (!group) {
    for (const auto& [name, value] : AttachmentUploadService::buildUploadFields(up.fileName, up.kind, up.peerUserId)) {
      QHttpPart field;
      field.setRawHeader("Content-Disposition", "form-data; name=" + quoted(name));
      field.setBody(value.toUtf8());
      multipart->append(field);
    }
  }
  QHttpPart file;
  const QString partName = up.fileName.isEmpty() ? QStringLiteral("attachment") : up.fileName;
  file.setRawHeader("Content-Disposition", "form-data; name=\"file\"; filename=" + quoted(partName));
  file.setRawHeader("Content-Type", mediaTypeOf(up.mimeType).toLatin1());
  file.setBody(content);
  multipart->append(file);

  // A stand-by token spares the rest of the function null checks when the caller gave none.
  const auto cancelToken = up.cancelToken ? up.cancelToken : std::make_shared<AttachmentUploadCancelToken>();
  // A cancel during the token wait had no request to abort, so it must be noticed here. Nothing
  // suspends between this check and attach(), so a cancel cannot slip in between.
  if (cancelToken->isCancelled()) throw AttachmentUploadCancelled();
  auto handle = std::make_shared<HttpAbortHandle>();
  cancelToken->attach(handle);

  HttpOutgoing outgoing;
  outgoing.url = url;
  outgoing.method = "POST";
  if (!token.isEmpty()) outgoing.headers.append({"Authorization", "Bearer " + token.toUtf8()});
  outgoing.multipart = multipart;
  outgoing.timeout = AttachmentUploadService::answerTimeout;
  outgoing.deadlineUntilHeaders = true;
  // With redirects off, a 3xx answer ends in the failure branches below.
  outgoing.followRedirects = false;
  outgoing.abortHandle = handle;
  // Shared between the callback, which moves away with the request, and the final report below.
  auto progress = std::make_shared<AttachmentUploadProgress>(up.onProgress);
  if (up.onProgress) outgoing.onUploadProgress = [progress](qint64 sent, qint64 total) { progress->sent(sent, total); };

  HttpAnswer answer;
  try {
    PinnedHttpClient client;
    answer = co_await client.send(std::move(outgoing));
  } catch (const HttpTransportError&) {
    cancelToken->detach(handle);
    // An abort surfaces as a transport error too; the token tells a user's cancel from a network
    // failure.
    if (cancelToken->isCancelled()) throw AttachmentUploadCancelled();
    throw AttachmentUploadException(kFailed);
  }
  cancelToken->detach(handle);
  // The last 1.0 means the body went through, not that the server accepted it, because the status
  // is judged afterwards.
  progress->finished();

  if (answer.status >= 200 && answer.status <= 299) {
    const auto address = AttachmentUploadService::extractUrl(answer.body);
    // A success without an address is treated as a failure, as the message would have nothing to
    // point to.
    if (!address || address->trimmed().isEmpty())
      throw AttachmentUploadException(QStringLiteral("Upload succeeded but the server returned no file URL"));
    ChatAttachment out;
    out.url = AttachmentUploadService::normalizeMediaUrl(*address, QUrl(AppEnv::apiBaseUrl()));
    out.fileName = up.fileName;
    out.mimeType = up.mimeType;
    // Taken from the bytes actually sent, not from a size the caller states.
    out.sizeBytes = content.size();
    out.kind = up.kind;
    out.width = up.width;
    out.height = up.height;
    if (!up.localPath.trimmed().isEmpty()) out.localPath = up.localPath;
    if (up.thumbnailDataUri && !up.thumbnailDataUri->trimmed().isEmpty()) out.thumbnailUrl = up.thumbnailDataUri;
    co_return out;
  }
  // Thrown before the body is read for a message, so that upload() can retry.
  if (answer.status == 401) throw UnauthorizedUpload{};
  if (answer.status == 413) throw AttachmentUploadException(kTooLarge);
  const auto message = AttachmentUploadService::extractMessage(answer.body);
  if (message && !message->trimmed().isEmpty()) throw AttachmentUploadException(message->trimmed());
  throw AttachmentUploadException(QStringLiteral("Upload failed (%1)").arg(answer.status));
}

}  // namespace

void AttachmentUploadProgress::sent(qint64 bytes, qint64 total) {
  // An unknown total is skipped, which also avoids dividing by zero. 50 of 200 bytes reports 0.25.
  if (!m_onProgress || total <= 0) return;
  m_knownTotal = true;
  m_onProgress(std::clamp(double(bytes) / double(total), 0.0, 1.0));
}

void AttachmentUploadProgress::finished() {
  // Silent if no total was ever known, so a listener does not get a lone 1.0.
  if (m_onProgress && m_knownTotal) m_onProgress(1.0);
}

QCoro::Task<ChatAttachment> AttachmentUploadService::upload(AttachmentUpload up) {
  QByteArray content;
  // Content supplied by the caller wins over the local path, which is then not read.
  if (up.bytes) {
    content = *up.bytes;
  } else {
    // A file past the limit is not read at all.
    if (QFileInfo(up.localPath).size() > maxBytes) throw AttachmentUploadException(kTooLarge);
    QFile f(up.localPath);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("The file cannot be read");
    // Reading one byte past the limit, 10,485,761 at most, lets the check below catch a file that
    // grew after its size was taken.
    content = f.read(maxBytes + 1);
  }
  if (content.size() > maxBytes) throw AttachmentUploadException(kTooLarge);

  // A flag is needed because C++ does not allow co_await inside a catch handler.
  bool unauthorized = false;
  try {
    co_return co_await attempt(up, content);
  } catch (const UnauthorizedUpload&) {
    unauthorized = true;
  }
  if (unauthorized) {
    try {
      (void)co_await ApiClient::tryRefreshToken();
    } catch (const std::exception&) {
      // The outcome is not consulted: the one retry is made either way.
    }
  }
  try {
    // The last attempt: a second 401 becomes the general failure text, and other exceptions pass
    // through unchanged.
    co_return co_await attempt(up, content);
  } catch (const UnauthorizedUpload&) {
    throw AttachmentUploadException(kFailed);
  }
}

void AttachmentUploadCancelToken::cancel() {
  if (m_cancelled) return;
  // Set before the aborts, so attempt() reads the resulting transport error as a cancel.
  m_cancelled = true;
  // The list is emptied first, so a detach() set off by an abort does not change the list being
  // walked.
  const auto running = std::exchange(m_running, {});
  for (const auto& handle : running) handle->abort();
}

QList<QPair<QString, QString>> AttachmentUploadService::buildUploadFields(const QString& fileName,
                                                                         ChatAttachmentKind kind,
                                                                         const QString& peerUserId) {
  return {{QStringLiteral("userId"), peerUserId},
          {QStringLiteral("fileName"), fileName},
          {QStringLiteral("kind"), chatAttachmentKindName(kind)}};
}

std::optional<QString> AttachmentUploadService::extractUrl(const QByteArray& body) {
  if (body.trimmed().isEmpty()) return std::nullopt;
  QJsonParseError error{};
  // Wrapped in an array so a bare JSON string parses too.
  const QJsonDocument doc = QJsonDocument::fromJson("[" + body + "]", &error);
  // The size check refuses bodies such as "1,2", which the added brackets would turn into a valid
  // two-element array.
  if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
    const QString text = QString::fromUtf8(body).trimmed();
    // Plain text counts only when it begins like a web address, so an HTML page yields nothing.
    if (text.startsWith(QLatin1String("http"))) return text;
    return std::nullopt;
  }
  const QJsonValue value = doc.array().at(0);
  if (value.isString()) return value.toString();
  if (!value.isObject()) return std::nullopt;
  QJsonObject object = value.toObject();
  // An object under "data" replaces the outer one for the search. If "data" is null or a plain
  // value the outer object is searched, so {"data":null,"url":"/f/1"} still gives "/f/1".
  const QJsonValue data = object.contains(QLatin1String("data")) ? object.value(QLatin1String("data"))
                                                                  : object.value(QLatin1String("Data"));
  if (data.isObject()) object = data.toObject();
  return firstText(object, {"url", "Url", "fileUrl", "FileUrl", "pictureUrl", "PictureUrl", "link", "Link"});
}

// Parses the same way as extractUrl() but searches only the top-level object. Text that is not
// JSON is itself the message unless it starts with "<".
std::optional<QString> AttachmentUploadService::extractMessage(const QByteArray& body) {
  if (body.trimmed().isEmpty()) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson("[" + body + "]", &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
    const QString text = QString::fromUtf8(body).trimmed();
    if (text.isEmpty() || text.startsWith(u'<')) return std::nullopt;
    return text;
  }
  const QJsonValue value = doc.array().at(0);
  if (value.isString()) return value.toString();
  if (!value.isObject()) return std::nullopt;
  return firstText(value.toObject(), {"message", "Message", "error", "Error", "title", "Title"});
}

QString AttachmentUploadService::normalizeMediaUrl(const QString& url, const QUrl& endpoint) {
  const QString trimmed = url.trimmed();
  if (trimmed.isEmpty()) return trimmed;
  QUrl parsed(trimmed, QUrl::StrictMode);
  // Text that is not a valid address is returned as it came, only trimmed.
  if (!parsed.isValid()) return trimmed;
  // A relative address such as "/files/a.png?v=2" takes the endpoint's scheme, host and port. Its
  // path replaces the endpoint's path, and a fragment is dropped.
  if (parsed.scheme().isEmpty()) {
    QUrl out = endpoint;
    out.setPath(parsed.path(QUrl::FullyEncoded), QUrl::TolerantMode);
    // A null string removes the query altogether, while an empty one would leave a trailing "?".
    out.setQuery(parsed.query(QUrl::FullyEncoded).isEmpty() ? QString() : parsed.query(QUrl::FullyEncoded),
                 QUrl::TolerantMode);
    out.setFragment(QString());
    return out.toString(QUrl::FullyEncoded);
  }
  parsed.setScheme(endpoint.scheme());
  const QString host = parsed.host().toLower();
  if (host == u"localhost" || host == u"127.0.0.1") {
    // The server named itself: reach it through the endpoint's host and
    // port, whatever port it named.
    parsed.setHost(endpoint.host());
    // Replaces the port even when the endpoint names none: port() is then -1, which clears it.
    // With an endpoint on port 8443, a loopback address on port 5000 comes out on 8443.
    parsed.setPort(endpoint.port());
  }
  return parsed.toString(QUrl::FullyEncoded);
}
