#pragma once

// Paints one inbox tile: a person's conversation (avatar with the online
// dot, name with the blocked badge, preview or "typing…", the meta line, the
// pin, the unread pill and the menu button, or a ring while it is deleted),
// a group, or Saved Messages. A press on the menu button asks for the menu;
// a press elsewhere opens the tile.

#include <QByteArray>
#include <QCache>
#include <QPixmap>
#include <QDateTime>
#include <QFont>
#include <QTextLayout>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVariantMap>

#include <functional>

class QAbstractItemView;

class ConversationTileDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  static constexpr int tileHeight = 76;

  explicit ConversationTileDelegate(QAbstractItemView* view);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  // Where the menu button sits in a tile of `rect`.
  static QRect menuRect(const QRect& rect, Qt::LayoutDirection direction);
  // The texts a tile shows, for tests and accessibility.
  struct Lines {
    QString title, preview, meta, badge;
  };
  Lines linesFor(const QModelIndex& index) const;
  // The tile read out: its name, preview, when and by whom, and the unread count.
  QString spokenFor(const QModelIndex& index) const;
  // "99+" above 99 on a person's tile, the full count on a group's.
  static QString unreadText(int count, bool group);
  // The avatar's picture for a URL, once it is loaded; none until then.
  void setPictureSource(std::function<QPixmap(const QString& url)> source) { m_pictures = std::move(source); }

Q_SIGNALS:
  void tileClicked(const QModelIndex& index);
  void menuRequested(const QModelIndex& index, const QPoint& globalPos);

private:
  // Draws `text` elided to `rect`'s width and aligned in it; the elided,
  // shaped line is kept for the process, so a tile drawn again, or in an
  // inbox opened again, is not shaped again.
  void drawLine(QPainter* p, const QRect& rect, Qt::Alignment align, const QFont& font, const QString& text) const;
  // Draws the tile itself; paint() keeps what this drew, so a tile that
  // only moves is copied.
  void paintTile(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const;

  QPointer<QAbstractItemView> m_view;
  // Drawn tiles by what they show and how (kilobytes).
  mutable QCache<QByteArray, QPixmap> m_tiles{24 * 1024};
  mutable QCache<QString, QPixmap> m_avatars{200};
  mutable QFont m_keyedFont;
  mutable size_t m_fontKey = 0;
  std::function<QPixmap(const QString& url)> m_pictures;
};
