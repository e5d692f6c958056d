#pragma once

// The round pictures of one Messages screen: each URL is asked of the
// network image loader once for the screen's life (a failed one is not asked
// again). The loader judges an address off the API's origin as another
// user's and takes the user's access token only to that origin. A picture
// counts when the answer is a 200 with a body that decodes; otherwise the
// tile keeps its initial.

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

class AvatarLoader : public QObject {
  Q_OBJECT
public:
  explicit AvatarLoader(QObject* parent = nullptr);

  // The picture, or a null pixmap while it loads or when it failed; the
  // first ask starts the one download.
  QPixmap picture(const QString& url);
  int requestsStarted() const { return int(m_asked.size()); }

Q_SIGNALS:
  void pictureReady(const QString& url);

private:
  QCoro::Task<> fetch(QString url);

  QSet<QString> m_asked;
  QHash<QString, QPixmap> m_pictures;
};
