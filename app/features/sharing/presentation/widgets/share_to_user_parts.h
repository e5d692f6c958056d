#pragma once

// The pieces of the page that sends shared content to people: the preview
// of what was shared, and the people list as a model painted by a delegate
// (a few thousand connections scroll and filter without a widget per row).

#include "core/services/connections/connections_api.h"
#include "features/sharing/services/shared_intent_service.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

class QTimer;

// One shared file: its picture read from the private copy, cover-scaled and
// clipped; a placeholder with an image icon when it cannot be decoded, or
// with a video or file icon for other files.
class SharePreviewTile final : public QWidget {
public:
  enum class Look { picture, brokenPicture, video, file };
  static constexpr int kSide = 76;

  explicit SharePreviewTile(const SharedItem& item, QWidget* parent = nullptr);
  Look look() const { return m_look; }
  QSize sizeHint() const override { return {kSide, kSide}; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  Look m_look = Look::file;
  QImage m_picture;
};

// The strip above the search: a 92-pixel row of tiles when files were
// shared, else the shared text in at most three lines, else nothing (null).
namespace SharePreviewStrip {
constexpr int kHeight = 92;
QWidget* build(const SharedPayload& payload, QWidget* context);
}  // namespace SharePreviewStrip

namespace ShareUserTile {
// The first letters of first and last name, else of the display name, else "?".
QString initials(const ConnectionUser& user);
// Only https addresses are fetched; anything else shows the initials.
bool loadsPicture(const std::optional<QString>& pictureUrl);
constexpr int kHeight = 64;
constexpr int kAvatar = 44;
constexpr int kCheckMs = 140;
constexpr qreal kDisabledOpacity = 0.6;
}  // namespace ShareUserTile

class ShareUserListModel final : public QAbstractListModel {
  Q_OBJECT
public:
  enum Role { UserIdRole = Qt::UserRole + 1, HandleRole, InitialsRole, SelectedRole, EnabledRole, PictureRole };

  explicit ShareUserListModel(QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  void setUsers(QList<ConnectionUser> users);
  // A change of a row's selection eases its check mark in, unless `ease` is false.
  void setSelected(const QSet<QString>& selected, bool ease = true);
  void setEnabled(bool enabled);
  bool enabled() const { return m_enabled; }
  const ConnectionUser& userAt(int row) const { return m_users.at(row); }
  // A picture arrived for `userId`: its rows repaint.
  void setPicture(const QString& userId, const QImage& image);
  bool hasPicture(const QString& userId) const { return m_pictures.contains(userId); }
  // A row is on screen: its picture is wanted, once, when its address is
  // one that may be fetched.
  void noteShown(int row) const;
  // When the selection of `userId` last changed; invalid when never.
  qint64 toggledAtMs(const QString& userId) const { return m_toggledAt.value(userId, -1); }
  qint64 nowMs() const;

Q_SIGNALS:
  void pictureWanted(const QString& userId, const QString& url);

private:
  QList<ConnectionUser> m_users;
  QSet<QString> m_selected;
  mutable QSet<QString> m_asked;
  QHash<QString, QImage> m_pictures;
  QHash<QString, qint64> m_toggledAt;
  bool m_enabled = true;
};

// Paints a user row: the avatar, name in bold over the @handle, and the
// check circle, which eases between its two looks over 140 ms.
class ShareUserDelegate final : public QStyledItemDelegate {
public:
  explicit ShareUserDelegate(QWidget* view);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Drops the painted avatars (the theme changed).
  void clearCache() { m_avatars.clear(); }

private:
  QPixmap avatar(const QModelIndex& index, qreal dpr) const;

  QWidget* m_view;
  QTimer* m_tick;
  // The avatars painted from a picture, by user; those of initials are
  // shared by everyone with the same initials.
  mutable QHash<QString, QPixmap> m_avatars;
};
