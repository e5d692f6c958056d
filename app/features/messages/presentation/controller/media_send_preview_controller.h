#pragma once

// The state of the send preview: the picked items in their order, the one
// shown, the image quality and the caption. It sends nothing: it ends with a
// request, or with nothing when the user cancels or removes every item.

#include "features/messages/data/media_send_request.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class MediaSendPreviewController : public QObject {
  Q_OBJECT
public:
  using AddMore = std::function<QCoro::Task<QList<MediaSendItem>>()>;

  MediaSendPreviewController(QList<MediaSendItem> items, AddMore addMore = {}, QString recipientName = {},
                             QObject* parent = nullptr);

  const QList<MediaSendItem>& items() const { return m_items; }
  int current() const;
  bool hasImages() const;
  bool canAddMore() const { return static_cast<bool>(m_addMore); }
  bool showsStrip() const { return m_items.size() >= 2 || canAddMore(); }
  ImageSendQuality quality() const { return m_quality; }
  QString title() const;
  bool isFinished() const { return m_finished; }

  void select(int index);
  void toggleQuality();
  void setCaption(const QString& caption) { m_caption = caption; }
  // `to` is where the item lands in the final order.
  void reorder(int from, int to);
  void removeAt(int index);
  QCoro::Task<> addMore();
  void send();
  void cancel();

Q_SIGNALS:
  void changed();
  // Once: the request, or nothing.
  void finished(const std::optional<MediaSendRequest>& request);

private:
  void finish(std::optional<MediaSendRequest> request);

  QList<MediaSendItem> m_items;
  AddMore m_addMore;
  QString m_recipientName;
  QString m_caption;
  ImageSendQuality m_quality = ImageSendQuality::standard;
  int m_current = 0;
  bool m_finished = false;
};
