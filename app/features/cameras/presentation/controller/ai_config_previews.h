#pragma once

// One face picture per label of the AI Config tab, so each chip shows the
// person. Primed from a per-user preference cache; labels still without a
// picture are looked for among the pictures waiting to be uploaded, then in
// the cloud one label at a time. A cloud picture given only by its address
// is fetched through PeerFetch (no token; the destination rule on the name
// and on every redirect), for https only, within 15 s on the app clock and
// up to 10 MiB; past either it stays without an image. After a load the recognizer's picture folders are
// brought in line with the labels, once per label set (or on a refresh).

#include "core/runtime/clock.h"
#include "core/services/vision/pictures_service.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AiConfigPreviews : public QObject {
  Q_OBJECT
public:
  using Previews = QMap<QString, std::optional<PictureItem>>;
  static constexpr Millis downloadTimeLimit{15000};
  static constexpr qint64 downloadSizeLimit = 10LL * 1024 * 1024;

  // How the recognizer is brought in line with the labels (defaults: the
  // picture folders' sync, then the helper's reload).
  struct RecognizerSync {
    std::function<QCoro::Task<>(QString userId, QStringList labels)> syncPictures;
    std::function<QCoro::Task<bool>()> reload;
  };

  explicit AiConfigPreviews(QObject* parent = nullptr);

  // The view's parameters; a changed label set primes again.
  void setLabels(const QStringList& labels);
  void setCurrentUserId(const QString& userId) { m_currentUserId = userId; }
  void setRecognizerSync(RecognizerSync sync) { m_sync = std::move(sync); }
  void setDownloadTimeLimit(Millis limit) { m_downloadLimit = limit; }

  const QStringList& labels() const { return m_labels; }
  const Previews& previews() const { return m_previews; }
  bool isLoading() const { return m_loading; }
  QString lastSyncedSignature() const { return m_lastSignature; }

  QCoro::Task<> prime();
  QCoro::Task<> load(bool force = false);

  static QString cacheKey(const QString& userId) { return QStringLiteral("ai_label_previews_v1_") + userId; }
  static QString normalizeLabel(const QString& label) { return label.trimmed().toLower(); }
  static QString labelSignature(const QStringList& labels);
  static bool sameLabelSet(const QStringList& a, const QStringList& b);
  // The body of a GET through PeerFetch; nullopt for another scheme, an
  // address the destination rule refuses, a status outside 2xx, a failure,
  // a body over `maxBytes` or no whole answer within `limit`.
  static QCoro::Task<std::optional<QByteArray>> download(QUrl url, Millis limit, qint64 maxBytes);

Q_SIGNALS:
  void changed();
  void previewsLoaded(const AiConfigPreviews::Previews& previews);

private:
  QCoro::Task<QString> resolveUserId();
  QCoro::Task<bool> loadCached();
  QCoro::Task<> saveCached();
  void loadDrafts();
  QCoro::Task<> loadCloud(QString userId);

  QStringList m_labels;
  QString m_currentUserId;
  Previews m_previews;
  bool m_loading = false;
  bool m_primed = false;
  QString m_lastSignature;
  RecognizerSync m_sync;
  Millis m_downloadLimit = downloadTimeLimit;
};
