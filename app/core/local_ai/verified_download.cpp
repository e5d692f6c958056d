/*
 * Streams a body into a .part file while hashing it, then moves it into place. fetch() is the
 * gate: a table shared by all calls maps each cleaned target path to its run, and a second caller
 * awaits that run instead of starting one. runOnce() does the work in a fixed order: refuse bad
 * addresses, open the .part, transfer, then test abort, status, length, digest and integrity
 * before the rename. Failures travel as exceptions, which fetch() hands to the waiting callers as
 * well as its own.
 */
#include "core/local_ai/verified_download.h"

#include "core/design_system/halvix_texts.h"
#include "core/local_ai/download_integrity.h"
#include "core/runtime/async.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/shared/services/peer_fetch.h"
#include "l10n/keys/download.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace {

// An entry lives from just before runOnce() starts until it ends. Nothing here locks the table, so
// calls that touch it belong on one thread.
QHash<QString, Completer<VerifiedDownloadResult>>& runs() {
  static QHash<QString, Completer<VerifiedDownloadResult>> table;
  return table;
}

// Different spellings of a path give one key: "m/../x.bin" and "x.bin" count as the same target.
QString keyFor(const QString& targetPath) { return QDir::cleanPath(QFileInfo(targetPath).absoluteFilePath()); }

// A failed delete is only logged, so the caller can still throw the error that matters.
void dropPart(const QString& part) {
  if (QFile::exists(part) && !QFile::remove(part)) qDebug().noquote() << "[VerifiedDownload] could not delete" << part;
}

bool runAborted(const VerifiedDownloadRequest& request) { return request.abortHandle && request.abortHandle->isAborted(); }

[[noreturn]] void throwCancelled(const VerifiedDownloadRequest& request, const QString& part) {
  dropPart(part);
  qDebug().noquote() << "[VerifiedDownload] stopped:" << request.url;
  throw DownloadCancelledError(HalvixTexts::current().text(tx::downloadStopped));
}

// The same exchange over the peer fetch: it follows the redirects itself,
// each judged, https only from an https start, with no cookie and no
// credential; headers go to every hop, so none are sent.
PeerFetchOptions peerOptionsFor(const VerifiedDownloadRequest& request, const HttpOutgoing& outgoing) {
  PeerFetchOptions options;
  options.maxRedirects = 5;
  options.headLimit = request.idleLimit;
  options.idleLimit = request.idleLimit;
  options.sink = outgoing.sink;
  options.onProgress = outgoing.onDownloadProgress;
  options.abortHandle = request.abortHandle;
  return options;
}

QCoro::Task<VerifiedDownloadResult> runOnce(VerifiedDownloadRequest request) {
  // Refused before anything is sent: another scheme, or credentials in the address.
  if (!DownloadIntegrity::isHttps(request.url))
    throw DownloadIntegrityException(QStringLiteral("refusing a non-HTTPS download source: ") + request.url);
  const QUrl url(request.url, QUrl::StrictMode);
  if (!url.userInfo().isEmpty()) throw VerifiedDownloadError(HalvixTexts::current().text(tx::downloadCredentialsRefused));

  const QString part = VerifiedDownload::partPathFor(request.targetPath);
  // A .part left by a run that died is nobody's now: one run per target.
  dropPart(part);
  auto file = std::make_shared<QFile>(part);
  // NewOnly makes the open fail if something still sits at the .part path, for instance because
  // dropPart() could not delete it.
  if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    throw VerifiedDownloadError(HalvixTexts::current().text(tx::downloadCannotWrite, file->errorString()));

  // Shared pointers, because the sink is copied into the request or the peer options and each copy
  // must feed the same file, hash and count.
  auto hash = std::make_shared<QCryptographicHash>(QCryptographicHash::Sha256);
  auto written = std::make_shared<qint64>(0);
  auto length = std::make_shared<qint64>(-1);

  HttpOutgoing outgoing;
  outgoing.url = url;
  outgoing.abortHandle = request.abortHandle;
  outgoing.timeout = request.totalLimit;
  outgoing.inactivityLimit = request.idleLimit;
  outgoing.withoutCookies = true;
  // The body goes to disk as it comes: the connection waits while the disk does.
  outgoing.readBufferBytes = 1024 * 1024;
  // This chooses who deals with redirects. With headers set, the loop below follows each hop;
  // without them, the client gets a judge that accepts https targets free of credentials.
  const bool ownHeaders = !request.headers.isEmpty();
  if (ownHeaders) {
    // Hops are followed here, so the headers can be left behind off origin.
    outgoing.headers = request.headers;
  } else {
    outgoing.judgeRedirect = [](QUrl to) -> QCoro::Task<bool> {
      co_return to.scheme().toLower() == QLatin1String("https") && to.userInfo().isEmpty();
    };
  }
  outgoing.sink = [file, hash, written](const QByteArray& chunk) {
    // A chunk that is not wholly written is refused before it reaches the hash or the count, so
    // both cover the same bytes.
    if (file->write(chunk) != chunk.size()) return false;
    hash->addData(chunk);
    *written += chunk.size();
    return true;
  };
  const auto progress = request.onProgress;
  outgoing.onDownloadProgress = [progress, length](qint64 received, qint64 total) {
    *length = total;
    // A total of 0 or below gives no usable fraction and is passed over; 50 of 200 bytes reports
    // 0.25.
    if (progress && total > 0) progress(static_cast<double>(received) / static_cast<double>(total));
  };

  PinnedHttpClient client;
  HttpAnswer answer;
  for (int hop = 0;; ++hop) {
    try {
      if (request.peerChosen) {
        answer = co_await PeerFetch::get(url, peerOptionsFor(request, outgoing));
        break;
      }
      answer = co_await client.send(outgoing);
    } catch (const HttpTransportError& e) {
      file->close();
      // An abort can surface as a transport error, so the handle is asked first; otherwise a
      // wanted stop would be shown as a failed transfer.
      if (runAborted(request)) throwCancelled(request, part);
      dropPart(part);
      qDebug().noquote() << "[VerifiedDownload] transfer failed:" << request.url << e.text();
      throw VerifiedDownloadError(HalvixTexts::current().text(tx::downloadTransferFailed, e.text()));
    }
    const bool redirect = answer.status == 301 || answer.status == 302 || answer.status == 303 ||
                          answer.status == 307 || answer.status == 308;
    // Leaves with whatever status came: a 404, or a redirect the loop does not follow, is turned
    // into an error by the status test below.
    if (!ownHeaders || !redirect) break;
    const std::optional<QString> location = answer.header("location");
    // A relative Location is resolved against the current hop, not the first address. A missing
    // one gives an empty QUrl, which is invalid and so refused.
    const QUrl next = location ? outgoing.url.resolved(QUrl(*location)) : QUrl();
    // hop counts the redirects already followed, so the sixth one is refused.
    if (hop >= 5 || !next.isValid() || next.scheme().toLower() != QLatin1String("https") || !next.userInfo().isEmpty()) {
      file->close();
      dropPart(part);
      qDebug().noquote() << "[VerifiedDownload] redirect refused:" << request.url << "->" << next.toString();
      throw VerifiedDownloadError(HalvixTexts::current().text(tx::downloadTransferFailed, QStringLiteral("redirect refused")));
    }
    // Compared with the first address, not the previous hop. port(443) makes an unstated port
    // equal to an explicit 443. Once cleared, the headers stay off, even if a later hop leads back
    // to the first origin.
    if (next.scheme().toLower() != url.scheme().toLower() || next.host().toLower() != url.host().toLower() ||
        next.port(443) != url.port(443))
      outgoing.headers.clear();
    outgoing.url = next;
  }
  // Closed before the .part is checked, renamed or deleted, so that buffered bytes are flushed
  // first.
  file->close();
  if (runAborted(request)) throwCancelled(request, part);
  if (answer.status != 200) {
    dropPart(part);
    throw VerifiedDownloadError(request.httpFailure ? request.httpFailure(answer.status, request.url)
                                                    : HalvixTexts::current().text(tx::downloadFailedHttp, answer.status, request.url));
  }
  if (const auto stated = answer.header("content-length")) {
    bool ok = false;
    const qint64 expected = stated->trimmed().toLongLong(&ok);
    // With 1000 stated and 900 written the file is refused. A header that is absent or not a
    // number skips this test.
    if (ok && expected != *written) {
      dropPart(part);
      throw VerifiedDownloadError(HalvixTexts::current().text(tx::downloadCutShort, QString::number(*written), QString::number(expected)));
    }
  }
  const QString digest = QString::fromLatin1(hash->result().toHex());
  // A digest of blanks counts as none; otherwise blanks around it and letter case make no
  // difference.
  if (request.sha256 && !request.sha256->trimmed().isEmpty()) {
    if (digest.compare(request.sha256->trimmed(), Qt::CaseInsensitive) != 0) {
      dropPart(part);
      qDebug().noquote() << "[VerifiedDownload] digest mismatch for" << request.url;
      throw DownloadDigestError(HalvixTexts::current().text(tx::downloadDigestMismatch));
    }
  } else {
    qDebug().noquote() << "[VerifiedDownload] no digest pinned for" << request.url << "- checked by size only";
  }
  try {
    co_await DownloadIntegrity::verify(part, request.minBytes, request.url);
  } catch (const DownloadIntegrityException&) {
    dropPart(part);
    // Rethrown as it is, so the caller sees the integrity type and not VerifiedDownloadError.
    throw;
  }
  // The check above may have waited: a stop that came meanwhile still wins.
  if (runAborted(request)) throwCancelled(request, part);
  // rename(2) replaces the target in one step; QFile::rename would refuse it.
  if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(request.targetPath).constData()) != 0) {
    dropPart(part);
    throw VerifiedDownloadError(HalvixTexts::current().text(tx::downloadCannotWrite, request.targetPath));
  }
  VerifiedDownloadResult result;
  result.path = request.targetPath;
  // Returned even when no digest was pinned to compare it with.
  result.sha256 = digest;
  result.bytes = *written;
  co_return result;
}

}  // namespace

QCoro::Task<VerifiedDownloadResult> VerifiedDownload::fetch(VerifiedDownloadRequest request) {
  const QString key = keyFor(request.targetPath);
  if (const auto it = runs().constFind(key); it != runs().constEnd()) {
    // Copied out of the table before waiting, because the run removes its entry when it ends and
    // the iterator would then dangle. Of a joining request only the target path counts: its
    // address, digest, progress callback and abort handle are not used.
    const Completer<VerifiedDownloadResult> running = it.value();
    co_return co_await running.future();
  }
  Completer<VerifiedDownloadResult> done;
  // Entered before the first co_await, so no other call can slip in between the lookup and the
  // insert.
  runs().insert(key, done);
  try {
    VerifiedDownloadResult result = co_await runOnce(std::move(request));
    // Removed before the waiters are woken: one that calls fetch() again at once then starts a new
    // run rather than joining a finished one.
    runs().remove(key);
    done.complete(result);
    co_return result;
  } catch (...) {
    runs().remove(key);
    done.fail(std::current_exception());
    throw;
  }
}

bool VerifiedDownload::isRunning(const QString& targetPath) { return runs().contains(keyFor(targetPath)); }

QString VerifiedDownload::sha256Of(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return {};
  return QString::fromLatin1(hash.result().toHex());
}
