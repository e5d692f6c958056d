#include "core/shared/widgets/messages_loading_skeletons.h"

#include "core/design_system/widgets/halvix_feedback.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ConversationsLoadingSkeleton::ConversationsLoadingSkeleton(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("conversations-loading-skeleton"));
  // Clicks and wheel turns pass through to whatever lies under the placeholder.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (int i = 0; i < kRows; ++i) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    // A corner radius of 22 is half of the 44 side, which turns the square into a disc.
    row->addWidget(new HalvixSkeleton(44, 44, 22, this), 0, Qt::AlignVCenter);
    auto* bars = new QVBoxLayout;
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setSpacing(8);
    bars->addWidget(new HalvixSkeleton(140, 14, 8, this), 0, Qt::AlignLeading);
    bars->addWidget(new HalvixSkeleton(220, 12, 8, this), 0, Qt::AlignLeading);
    row->addLayout(bars);
    row->addStretch(1);
    column->addLayout(row);
  }
  column->addStretch(1);
}

AiChatLoadingSkeleton::AiChatLoadingSkeleton(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ai-chat-loading-skeleton"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(0);
  struct Bubble {
    int width;
    bool leading;
  };
  for (const Bubble b : {Bubble{220, true}, Bubble{160, false}, Bubble{240, true}, Bubble{120, false}, Bubble{200, true}}) {
    column->addSpacing(6);
    // Leading and trailing follow the layout direction, so in a right-to-left language the sides
    // swap.
    column->addWidget(new HalvixSkeleton(b.width, 44, 16, this), 0, b.leading ? Qt::AlignLeading : Qt::AlignTrailing);
    column->addSpacing(6);
  }
  column->addStretch(1);
}
