#pragma once

// The confirmation before this device signs another screen in by QR code.
// It names the account that would be handed over; only a yes approves.

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

class QrApprovalPrompt {
public:
  using Ask = std::function<QCoro::Task<bool>(QWidget* context, std::optional<QString> displayName)>;

  // True only when the user chose to approve; a dismissal is a no.
  static QCoro::Task<bool> ask(QWidget* context, std::optional<QString> displayName);
  // Tests answer in place of the dialog; an empty value restores it.
  static void setAsk(Ask ask);
};
