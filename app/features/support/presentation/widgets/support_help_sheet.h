#pragma once

// The help sheet of the support chat: frequent questions that open to their
// answers, and the two ways on when they do not help: an e-mail to support
// and a call with support. It opens at 70 % of the window's height and its
// handle drags it up to 92 %.

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class SupportHelpSheet {
public:
  static constexpr double openShare = 0.70;
  static constexpr double maxShare = 0.92;
  static constexpr const char* emailSetting = "supportEmail";

  // "mailto:" + the support address + "?subject=Halvix%20support".
  static QString mailLink();
  // The sheet's content; `close` ends the sheet with its result ("call"
  // when the member asked to call support).
  static QWidget* build(int windowHeight, std::function<void(const QString& result)> close);
  // Shows the sheet; true when the member chose to call support (the sheet
  // has closed by then).
  static QCoro::Task<bool> show(QWidget* context);
};
