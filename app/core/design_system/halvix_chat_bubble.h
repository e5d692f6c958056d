#pragma once

// A plain text chat bubble: the user's own messages at the right edge on the
// brand fill, others' at the left; the text picks its font and direction
// from its script. A content widget, when given, takes the text's place in
// the padding: the bubble sizes itself to it and never reads what it shows.

#include <QPointer>
#include <QWidget>

#include <array>

class HalvixChatBubble : public QWidget {
  Q_OBJECT
public:
  explicit HalvixChatBubble(const QString& message, bool outgoing, QWidget* parent = nullptr);

  void setMessage(const QString& message);
  QString message() const { return m_message; }
  // Takes `content` as a child laid out inside the padding, in place of the
  // plain text; null goes back to the text. Its width is the smaller of its
  // size hint and the room in the bubble, its height its height for that.
  void setContent(QWidget* content);
  QWidget* content() const { return m_content; }
  bool isOutgoing() const { return m_outgoing; }

  static constexpr int kMaxWidth = 300;
  static constexpr int kPadH = 16;
  static constexpr int kPadV = 11;
  static constexpr int kMargin = 4;

  // The bubble's rectangle for the current width, and its corner radii
  // (top-left, top-right, bottom-right, bottom-left).
  QRectF bubbleRect() const;
  std::array<qreal, 4> cornerRadii() const;
  QFont textFont() const;
  Qt::LayoutDirection textDirection() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  struct Laid {
    QSizeF text;  // size the text takes
  };
  Laid layoutText(qreal maxTextWidth, QPainter* painter = nullptr, QPointF origin = {}) const;

  void placeContent();

  QString m_message;
  bool m_outgoing;
  QPointer<QWidget> m_content;
};
