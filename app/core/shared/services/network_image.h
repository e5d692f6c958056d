#pragma once

// Pictures fetched by address, decoded within Qt's image allocation limit
// and kept by cache key in memory and on disk (under the app's cache
// folder), so a picture shown once comes back without the network.
//
// Two kinds of address: those the backend names (a profile picture),
// taken only over HTTPS; and those a peer chose (an attachment's
// thumbnail), taken over http(s). Only an address on the backend's own
// origin is fetched as the backend's, with the account's token and the
// app's certificate checks; a redirect from there is followed by hand.
// Every other address, of either kind and at every redirect hop, is someone
// else's choice, even when a backend record carries it (a caller's picture
// in a call offer): it goes through PeerFetch, so PeerDestinationPolicy
// judges it, no token goes with it, and the connection goes to the
// addresses that were judged.
// A third kind, pictures an AI reply names, is taken over HTTPS only, never
// from a loopback, private or link-local host (judged by the literal address
// and by every address the name resolves to, before anything is sent), with
// no cookies and no token, within 15 s, and decoded no larger than asked.

#include "core/app_root/account_session.h"
#include "core/runtime/async.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

// The pictures kept in memory, by cache key: the account's, fetched with its
// token, so they go with its session. With them the ones on their way: a
// surface that asks for a picture already being fetched (the app bar's chip
// and the page's own avatar show one) waits for that fetch.
class NetworkImageMemory {
public:
  explicit NetworkImageMemory(AccountSession::Key) {}
  QHash<QString, QImage> images;
  QHash<QString, Completer<QImage>> loading;
};

class NetworkImage {
public:
  static constexpr qint64 maxBytes = 8 * 1024 * 1024;
  enum class Source { backend, peer, reply };

  // The picture, or a null image when the address is refused, the answer
  // fails or is not 200, is larger than `maxBytes` or is not a picture.
  static QCoro::Task<QImage> load(QString url);
  // The same under `cacheKey` (empty: the address itself).
  static QCoro::Task<QImage> load(QString url, QString cacheKey, Source source);
  // The body of the 200 answer for `url`, fetched as `load` fetches (a
  // backend's or a peer's address; not a reply's), or none.
  static QCoro::Task<std::optional<QByteArray>> fetch(QString url, Source source);
  // Whether a request to `address` is the backend's own and carries the
  // account's token: https, and exactly the API's host and port.
  static bool atBackendOrigin(const QUrl& address);
  // A picture of an AI reply, scaled while decoding to fit inside `bound`.
  static QCoro::Task<QImage> loadReplyPicture(QString url, QSize bound);
  // The decoded picture of `bytes`, scaled while decoding to fit inside
  // `bound` (never up; an empty bound keeps its size), within Qt's
  // allocation limit; null when it is not a picture.
  static QImage decodeWithin(const QByteArray& bytes, QSize bound);
  // Drops the entry from memory and disk, so the next load goes to the network.
  static void evict(const QString& cacheKey);
  // The decoded pictures kept in memory, in bytes, and dropping them (the
  // copies on disk stay: they are the cache folder's).
  static qint64 memoryBytes();
  static void clearMemory();
};
