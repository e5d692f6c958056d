#pragma once

// Paints one row of the message area: the day's header above it when it
// has one, then a call record, or a message bubble (text, attachment,
// album, voice note) with its reply quote, caption, pin, status mark, time,
// edited and failed lines, and its reaction chips underneath. Heights are
// kept per row so a long thread lays out only what it shows.

#include "features/messages/domain/message_area.h"

#include <QHash>
#include <QPointer>
#include <QRect>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <optional>

class ThreadListModel;
class QListView;

class ThreadRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  static constexpr int inset = 16;
  static constexpr int ownMaxWidth = 300;
  static constexpr int otherMaxWidth = 360;
  static constexpr int textPx = 16;

  ThreadRowDelegate(ThreadListModel* model, QListView* view, QString myUserId);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Where the bubble of that row lies inside `rowRect` (hit tests, menus).
  QRect bubbleRect(const QRect& rowRect, const QModelIndex& index) const;

  // The part of a row under a point of the list's viewport.
  enum class Part { none, bubble, quote, voicePlay, chip, failed };
  struct Hit {
    Part part = Part::none;
    QString emoji;  // of a chip
  };
  Hit hitTest(const QRect& rowRect, const QModelIndex& index, QPoint at) const;
  // Rows whose body is a live widget over the list: an attachment, an
  // album, or a text with markup, links or spoilers.
  enum class Live { none, attachment, album, text };
  static Live liveOf(const MessageArea::Row& row);
  // The size a row's live body takes at the body width it was made for; the
  // row is laid out again around it. False when nothing changed.
  bool setLiveSize(const QString& key, int bodyWidth, QSize size);
  void forgetLiveSize(const QString& key) { m_liveSizes.remove(key); }
  // The width rows are laid out at: the list's, less its scroll bar whether
  // or not that shows (`given` without a list).
  int layoutWidth(int given) const;
  // The width a body of that row has in a list `viewportWidth` wide.
  int bodyWidthFor(const MessageArea::Row& row, int viewportWidth) const;
  // Where the live body of that row goes inside `rowRect`; null when none.
  QRect liveRect(const QRect& rowRect, const QModelIndex& index) const;
  // A row dragged sideways (signed pixels; 0 puts it back) and whether its reply is armed.
  void setSwipe(const QString& key, qreal offset, bool armed);
  // A row's entrance, 0 to 1; none or 1 when it stands in place.
  void setEntering(const QString& key, std::optional<qreal> progress);
  bool isEntering() const { return !m_entering.isEmpty(); }

  // Whether the voice note of a row key is playing (its button shows pause).
  void setVoicePlaying(std::function<bool(const QString& key)> playing) { m_voicePlaying = std::move(playing); }
  void setMyUserId(QString id) { m_me = std::move(id); }
  // The name a reply quote gives the sender of a user id; the id itself when none is known.
  void setNameOf(std::function<QString(const QString& userId)> nameOf) { m_nameOf = std::move(nameOf); }

private:
  struct Layout;
  Layout layoutFor(const MessageArea::Row& row, int width, Qt::LayoutDirection direction) const;
  // The layout of a row at a width, made once and kept (a long thread keeps
  // at most a few thousand).
  const Layout& cachedLayout(const MessageArea::Row& row, int width, Qt::LayoutDirection direction) const;
  QString cacheKey(const MessageArea::Row& row, int width) const;

  ThreadListModel* m_model;
  QPointer<QListView> m_view;
  // The scroll bar's extent under the style it was read from.
  mutable QPointer<const QStyle> m_extentStyle;
  mutable int m_extent = 0;
  QString m_me;
  mutable QHash<QString, std::shared_ptr<Layout>> m_layouts;
  QString m_swipeKey;
  qreal m_swipeOffset = 0;
  bool m_swipeArmed = false;
  QHash<QString, qreal> m_entering;
  // The part of a row's layout key that depends on the row alone, while the row is the same one.
  struct RowKey {
    ThreadRow data;
    bool dateHeader = false;
    QString key;
    // The layout last made for the row, and what it was made for.
    std::shared_ptr<Layout> last;
    int lastWidth = -1;
    bool lastSelecting = false;
    Qt::LayoutDirection lastDirection = Qt::LeftToRight;
    std::optional<std::pair<int, QSize>> lastLive;
  };
  mutable QHash<QString, RowKey> m_rowKeys;
  std::function<bool(const QString&)> m_voicePlaying;
  std::function<QString(const QString&)> m_nameOf;
  struct LiveSize {
    int bodyWidth = 0;
    QSize size;
  };
  QHash<QString, LiveSize> m_liveSizes;
  std::optional<QSize> liveSizeFor(const QString& key, int bodyWidth) const;
};
