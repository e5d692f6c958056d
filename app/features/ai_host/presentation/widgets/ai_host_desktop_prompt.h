#pragma once

// The AI host's two desktop dialogs as the design system's dialog on the
// main window: a notice with "Got it", and a question with "Deny" and
// "Allow" that an outside click does not close (Escape answers Deny).

#include "features/ai_host/services/ai_host_ports.h"

#include <functional>

class QWidget;

class AiHostDesktopPrompt final : public DesktopPrompt {
public:
  explicit AiHostDesktopPrompt(std::function<QWidget*()> context) : m_context(std::move(context)) {}

  QCoro::Task<> notify(QString title, QString body) override;
  QCoro::Task<bool> confirm(QString title, QString body) override;

  // The panels alone (tests and shots); `close` gets the answer.
  static QWidget* noticePanel(const QString& title, const QString& body, const std::function<void(bool)>& close);
  static QWidget* questionPanel(const QString& title, const QString& body, const std::function<void(bool)>& close);

private:
  std::function<QWidget*()> m_context;
};
