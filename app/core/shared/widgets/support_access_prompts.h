#pragma once

// How the member's support access pages ask and tell: a danger confirmation
// and a snack bar. The pages give their own widget; tests may give other ones.

#include "core/design_system/widgets/halvix_feedback.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

struct SupportAccessPrompts {
  // True only when the member confirmed.
  std::function<QCoro::Task<bool>(QString title, QString body, QString confirmLabel)> confirmDanger;
  std::function<void(const QString& text, HalvixTone tone)> snack;

  // The design system's dialog and snack bar over `context`'s window.
  static SupportAccessPrompts over(QWidget* context);
};
