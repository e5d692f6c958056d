#pragma once

// The round pictures of one Messages screen: each URL is fetched once for
// the screen's life (a failed one is not asked again), and the user's
// access token goes only to an HTTPS URL on the API's own host. A picture
// counts when the answer is a 200 with a body that decodes; otherwise the
// tile keeps its initial.

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

class AvatarLoader : public QObject {
  Q_OBJECT
public:
  explicit AvatarLoader(QObject* parent = nullptr);

  // The picture, or a null pixmap while it loads or when it failed; the
  // first ask starts the one download.
  QPixmap picture(const QString& url);
  // Whether the bearer may go to `url`: HTTPS and exactly the API's host.
  static bool mayCarryToken(const QUrl& url, const QUrl& apiBase);
  int requestsStarted() const { return int(m_asked.size()); }

Q_SIGNALS:
  void pictureReady(const QString& url);

private:
  QCoro::Task<> fetch(QString url);

  QSet<QString> m_asked;
  QHash<QString, QPixmap> m_pictures;
};
