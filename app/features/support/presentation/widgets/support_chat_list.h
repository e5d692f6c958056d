#pragma once

// The support conversation as a list view: one row per line, the member's
// on the right and support's on the left; voice lines as voice bubbles
// with a play button, the others as chat bubbles, and while a turn is in
// flight a last row with a small spinner on support's side.

#include "features/support/presentation/controller/support_screen_state.h"

#include <QAbstractListModel>
#include <QCache>
#include <QPixmap>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

class HalvixChatBubble;

class SupportChatModel final : public QAbstractListModel {
  Q_OBJECT
public:
  enum Role { textRole = Qt::UserRole + 1, fromMemberRole, voiceRole, hasAudioRole, spinnerRole };

  explicit SupportChatModel(QObject* parent = nullptr);
  // Follows `lines` and `busy`; rows are only added, except the spinner row.
  void sync(const QList<SupportLine>& lines, bool busy);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool showsSpinner() const { return m_spinner; }

private:
  QList<SupportLine> m_lines;
  bool m_spinner = false;
};

class SupportChatDelegate final : public QStyledItemDelegate {
  Q_OBJECT
public:
  static constexpr qreal voiceWidthShare = 0.78;
  static constexpr int voiceRadius = 14;
  static constexpr int playSize = 28;
  static constexpr int rowGap = 4;
  static constexpr int sidePad = 12;

  explicit SupportChatDelegate(QObject* parent = nullptr);
  ~SupportChatDelegate() override;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The voice bubble and its play button inside a row of `rowRect`.
  QRect voiceRect(const QRect& rowRect, const QModelIndex& index) const;
  QRect playRect(const QRect& rowRect, const QModelIndex& index) const;
  // Forgets the measured heights (the width, theme or language changed).
  void clearSizes();

private:
  QSize voiceTextSize(const QString& text, int width) const;
  HalvixChatBubble& bubble(const QString& text, bool fromMember) const;

  mutable std::unique_ptr<HalvixChatBubble> m_bubble;
  mutable std::unique_ptr<HalvixChatBubble> m_memberBubble;
  mutable QHash<quint64, int> m_heights;
  // The pictures of the text bubbles last painted.
  mutable QCache<quint64, QPixmap> m_pictures{96};
};

class SupportChatView final : public QListView {
  Q_OBJECT
public:
  explicit SupportChatView(QWidget* parent = nullptr);
  SupportChatModel* chatModel() const { return m_model; }
  SupportChatDelegate* chatDelegate() const { return m_delegate; }
  // Asked to play a row's audio.
  std::function<void(int row)> onPlay;
  // To the end of the list, animated over 200 ms with an ease-out.
  void scrollToEndAnimated();

protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  SupportChatModel* m_model;
  SupportChatDelegate* m_delegate;
  int m_lastWidth = -1;
};
