#pragma once

// The quoted message at the top of a group reply: the sender's label and
// the quoted text on one line each, in a box that fills the bubble's width.
// A tap anywhere on it calls the host (which scrolls to the quoted message).

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <functional>
#include <optional>

class GroupReplyQuote : public QAbstractButton {
  Q_OBJECT
public:
  static constexpr int kGapBelow = 6;

  // A blank `text` shows the replied-message text.
  GroupReplyQuote(QString senderLabel, QString text, bool mine, std::function<void()> onTap,
                  QWidget* parent = nullptr);

  QString shownText() const;
  // The ink of the user's own bubble it sits on; unset, the bubble's usual ink.
  void setOwnInk(std::optional<QColor> ink);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  QString m_sender;
  QString m_text;
  bool m_mine;
  std::optional<QColor> m_ownInk;
};
