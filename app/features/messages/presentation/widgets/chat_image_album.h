#pragma once

// Images sent together: a compact grid of at most four tiles in one
// bubble, and a black full-screen gallery over all of them that opens at
// the tapped one. A gallery page shows the thumbnail at once, fetches the
// full picture through the shared download manager whatever the
// auto-download rules say, and tells the owner every local copy it finds
// (`onResolved`, with the image's index) so the message can record it.

#include "core/runtime/clock.h"
#include "features/messages/data/attachment_download_manager.h"
#include "features/messages/data/chat_attachment.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;
class ChatGalleryImage;

using ChatAlbumResolved = std::function<void(int index, const QString& path)>;

class ChatImageAlbum : public QWidget {
public:
  static constexpr qreal gap = 2;

  ChatImageAlbum(QList<ChatAttachment> attachments, ChatAlbumResolved onResolved, QWidget* parent = nullptr);

  struct Tile {
    int index = 0;
    QRectF box;
    int moreCount = 0;
  };
  // The tiles for `count` images; at most four whatever the count.
  static QList<Tile> layoutFor(int count);

  // Pushes the gallery at `index` on the navigator that holds the album.
  void open(int index);
  // Where tile `t` sits: mirrored in a right-to-left layout, so the first
  // image is where reading starts.
  QRectF placed(const Tile& t) const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void placeTiles();
  const QImage& localImage(const QString& path, const QRectF& box) const;
  const QImage& inlineThumbnail(const std::optional<QString>& text) const;

  QList<ChatAttachment> m_attachments;
  ChatAlbumResolved m_onResolved;
  QList<Tile> m_tiles;
  QList<QWidget*> m_tileWidgets;
  // Local pictures (at their tile's size) and inline previews decoded once,
  // not on every paint.
  mutable QHash<QString, QImage> m_decoded;
};

class ChatImageGalleryPage : public QWidget {
public:
  ChatImageGalleryPage(QList<ChatAttachment> attachments, int initialIndex, ChatAlbumResolved onResolved,
                       QWidget* parent = nullptr);
  ~ChatImageGalleryPage() override;

  static Millis pageTurn;  // settable by tests

  int index() const { return m_index; }
  int count() const { return int(m_attachments.size()); }
  // A turn to the next or previous page slides; a longer jump does not.
  void setIndex(int index);
  // How far the current page sits from its place: 0 at rest, up to a
  // width while it follows a swipe or slides in.
  double shift() const { return m_shift; }
  bool isSliding() const { return m_slide.isActive(); }
  QString counterText() const;
  // The local path recorded for the page, else the attachment's own.
  std::optional<QString> pathFor(int index) const;
  ChatGalleryImage* pageAt(int index) const { return m_pages.value(index); }
  void saveCurrent();
  void close();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

private:
  enum class Drag { none, undecided, pager, pan, other };
  void place();
  ChatGalleryImage* ensurePage(int index);
  void turnTo(int index, double fromShift);
  void slideTo(double target);
  void slideFrame();
  void showShift();
  // The page on the left (-1) or right (+1) of the current one on screen.
  int neighbourIndex(int side) const;

  QList<ChatAttachment> m_attachments;
  ChatAlbumResolved m_onResolved;
  int m_index = 0;
  QHash<int, QString> m_resolved;
  QHash<int, ChatGalleryImage*> m_pages;  // made as they are reached
  QWidget* m_pager = nullptr;
  QLabel* m_counter = nullptr;
  QToolButton* m_save = nullptr;
  QToolButton* m_close = nullptr;
  std::optional<QPointF> m_pressAt;
  QPointF m_lastAt;
  Drag m_drag = Drag::none;
  double m_dragBase = 0;
  double m_shift = 0;
  double m_shiftFrom = 0;
  double m_shiftTarget = 0;
  qint64 m_slideStartedAt = 0;
  ClockTimer m_slide;
};

// One gallery page: the thumbnail with a ring until the full picture is here.
class ChatGalleryImage : public QWidget {
public:
  static constexpr qreal maxZoom = 5.0;

  ChatGalleryImage(ChatAttachment attachment, std::function<void(const QString&)> onResolved, QWidget* parent = nullptr);
  ~ChatGalleryImage() override;

  std::optional<QString> path() const { return m_path; }
  bool showsFullImage() const;
  qreal zoom() const { return m_zoom; }
  // A magnified picture moves under the pointer, never past its edges.
  bool canPan() const { return showsFullImage() && m_zoom > 1.0; }
  QPointF pan() const { return m_pan; }
  void panBy(QPointF delta);

protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

private:
  QCoro::Task<> resolve();
  QCoro::Task<> loadNetworkThumbnail(QString url);
  void onState();
  QSizeF fittedSize() const;
  void clampPan();

  ChatAttachment m_attachment;
  std::function<void(const QString&)> m_onResolved;
  QPointer<ValueNotifier<AttachmentDownloadState>> m_notifier;
  std::optional<QString> m_path;
  QImage m_full;
  QString m_fullPath;
  QImage m_thumb;
  qreal m_zoom = 1.0;
  QPointF m_pan;
  ClockTimer m_spin;  // turns the ring while no progress is known
};
