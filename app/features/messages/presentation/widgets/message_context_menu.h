#pragma once

// What acts on one message: the card of its actions with a row of quick
// reactions, which floats by the pointer over a layer that a tap outside or
// Escape closes; the sheet of 48 reactions behind the card's "more"; and
// the sheet that copies a message's text or the whole message.

#include "features/messages/data/message_menu_rules.h"

#include "core/design_system/widgets/halvix_motion.h"
#include "core/runtime/clock.h"

#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLocalizations;

namespace MessageReactions {
// The six of the card's bar, the heart with its U+FE0F.
const QStringList& quick();
// The 48 of the sheet, six rows of eight.
const QStringList& choices();
// What a reader hears for `emoji`: its word where the texts have one (the
// bar's six), the emoji itself otherwise.
QString spokenName(const AppLocalizations& t, const QString& emoji);
}  // namespace MessageReactions

struct MessageContextMenuOptions {
  QList<MessageMenuAction> actions;
  std::function<void(MessageMenuAction)> onSelected;
  std::function<void(const QString&)> onReact;
  std::function<void()> onMoreReactions;
  QSet<QString> myReactions;
  bool showReactions = false;
};

class MessageContextMenuCard : public QWidget {
  Q_OBJECT
public:
  static constexpr int kWidth = 232;
  // The box a host keeps free for the card.
  static constexpr int kReservedWidth = 260;
  static constexpr Millis kEntrance{160};

  explicit MessageContextMenuCard(MessageContextMenuOptions options, QWidget* parent = nullptr);
  ~MessageContextMenuCard() override;

  static qreal estimateHeight(int actions, bool showReactions);
  static QString label(const AppLocalizations& t, MessageMenuAction action);
  static QString keyOf(MessageMenuAction action);  // "menu-reply", …
  static bool isDestructive(MessageMenuAction action);

  // The entrance time of cards made from now on.
  static void setEntranceDuration(Millis duration);
  qreal entrance() const { return m_entrance.value(); }
  // What the keyboard goes through, in order: the reactions, then the rows.
  const QList<QWidget*>& reactionButtons() const { return m_reactions; }
  const QList<QWidget*>& actionRows() const { return m_rows; }

protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  MessageContextMenuOptions m_options;
  QWidget* m_body = nullptr;
  QPixmap m_still;  // the card as it ends up, drawn while it grows in
  HalvixTween m_entrance;
  bool m_started = false;
  QList<QWidget*> m_reactions;
  QList<QWidget*> m_rows;
};

// The transparent layer over a window that holds one card at the place the
// menu rules give for the pointer, and closes on a tap outside it, a
// secondary tap or Escape. Each of the card's callbacks closes the layer
// first and then runs. The keyboard starts on the card's first row and stays
// in the card: Up and Down (and Tab) go through the reactions and the rows,
// Left and Right along the reactions, Home and End to the first and last
// row; closing gives the keyboard back to where it was.
class MessageContextMenuLayer : public QWidget {
  Q_OBJECT
public:
  static MessageContextMenuLayer* open(QWidget* context, QPointF globalAnchor, MessageContextMenuOptions options);
  MessageContextMenuCard* card() const { return m_card; }
  void dismiss();

Q_SIGNALS:
  void closed();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  explicit MessageContextMenuLayer(QWidget* window);
  // The card's controls in the keyboard's order.
  QList<QWidget*> stops() const;
  void moveFocus(QWidget* from, int key);
  MessageContextMenuCard* m_card = nullptr;
  QPointer<QWidget> m_returnFocus;
  bool m_closing = false;
};

class MessageCopyMenu {
public:
  // Offers the rows whose text is not blank; copies the chosen one as it is.
  static QCoro::Task<> show(QWidget* context, QString text, QString wholeMessage);
  static QWidget* buildContent(QWidget* context, const QString& text, const QString& wholeMessage,
                               const std::function<void(const QVariant&)>& close);
};

class ReactionEmojiSheet {
public:
  // The chosen emoji, or nothing when the sheet was dismissed.
  static QCoro::Task<std::optional<QString>> show(QWidget* context);
  static QWidget* buildContent(QWidget* context, const std::function<void(const QVariant&)>& close);
};
