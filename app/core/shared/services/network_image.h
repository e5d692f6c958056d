#pragma once

// Pictures fetched by address, decoded within Qt's image allocation limit
// and kept by cache key in memory and on disk (under the app's cache
// folder), so a picture shown once comes back without the network.
//
// Two kinds of address: those the backend names (a profile picture), taken
// only over HTTPS with the app's certificate checks; and those a peer
// chose (an attachment's thumbnail), taken over http(s) only when
// PeerDestinationPolicy lets the address and every redirect hop through.
// Only a request to the backend's own origin carries the account's token;
// a redirect from there is followed by hand, and off that origin without it.
// A third kind, pictures an AI reply names, is taken over HTTPS only, never
// from a loopback, private or link-local host (judged by the literal address
// and by every address the name resolves to, before anything is sent), with
// no cookies and no token, within 15 s, and decoded no larger than asked.

#include "core/app_root/account_session.h"

#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

// The pictures kept in memory, by cache key: the account's, fetched with its
// token, so they go with its session.
class NetworkImageMemory {
public:
  explicit NetworkImageMemory(AccountSession::Key) {}
  QHash<QString, QImage> images;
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
