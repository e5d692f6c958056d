#pragma once

// Placeholders while messages load: the inbox's rows (a disc and two bars,
// eight times, not scrolling) and an AI chat room's bubbles, alternating
// sides.

#include <QWidget>

class ConversationsLoadingSkeleton : public QWidget {
  Q_OBJECT
public:
  static constexpr int kRows = 8;
  explicit ConversationsLoadingSkeleton(QWidget* parent = nullptr);
};

class AiChatLoadingSkeleton : public QWidget {
  Q_OBJECT
public:
  explicit AiChatLoadingSkeleton(QWidget* parent = nullptr);
};
