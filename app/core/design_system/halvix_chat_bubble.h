#pragma once

// A plain text chat bubble: the user's own messages at the right edge on the
// brand fill, others' at the left; the text picks its font and direction
// from its script.

#include <QWidget>

class HalvixChatBubble : public QWidget {
  Q_OBJECT
public:
  explicit HalvixChatBubble(const QString& message, bool outgoing, QWidget* parent = nullptr);

  void setMessage(const QString& message);
  QString message() const { return m_message; }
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
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  struct Laid {
    QSizeF text;  // size the text takes
  };
  Laid layoutText(qreal maxTextWidth, QPainter* painter = nullptr, QPointF origin = {}) const;

  QString m_message;
  bool m_outgoing;
};
