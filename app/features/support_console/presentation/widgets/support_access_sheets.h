#pragma once

// The two confirmations the backend asks for before staff may read or act:
// asking a customer for access (they read back a one-time code) and
// confirming the staff member's own identity (a code sent to their own
// account). Both close with true only when the confirmation succeeded.
// The backend caps the attempts per code; its refusal is shown as it comes.

#include "features/support_console/data/support_console_models.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class HalvixBanner;
class HalvixButton;
class HalvixChip;
class HalvixTextField;
class QLabel;
class SupportConsoleSession;

class SupportAccessRequestSheet : public QWidget {
  Q_OBJECT
public:
  SupportAccessRequestSheet(SupportConsoleSession* session, QString initialScope, std::function<void(bool)> close,
                            QWidget* parent = nullptr);

  static QCoro::Task<bool> show(QWidget* context, SupportConsoleSession* session,
                                QString initialScope = QStringLiteral("full"));

  QString scope() const { return m_scope; }
  bool isBusy() const { return m_busy; }
  const std::optional<QString>& error() const { return m_error; }
  const std::optional<SupportAccessRequestResult>& result() const { return m_result; }

  QCoro::Task<> send();
  QCoro::Task<> verify();

private:
  void render();
  void chooseScope(const QString& scope);

  QPointer<SupportConsoleSession> m_session;
  std::function<void(bool)> m_close;
  QString m_scope;
  bool m_busy = false;
  std::optional<QString> m_error;
  std::optional<SupportAccessRequestResult> m_result;

  QWidget* m_firstStage = nullptr;
  HalvixTextField* m_target = nullptr;
  HalvixTextField* m_reason = nullptr;
  HalvixChip* m_full = nullptr;
  HalvixChip* m_aiModels = nullptr;
  QWidget* m_secondStage = nullptr;
  QWidget* m_sentSlot = nullptr;
  HalvixTextField* m_code = nullptr;
  QWidget* m_errorSlot = nullptr;
  HalvixButton* m_cancel = nullptr;
  HalvixButton* m_send = nullptr;
  HalvixButton* m_verify = nullptr;
};

class SupportStepUpSheet : public QWidget {
  Q_OBJECT
public:
  SupportStepUpSheet(SupportConsoleSession* session, std::function<void(bool)> close, QWidget* parent = nullptr);

  static QCoro::Task<bool> show(QWidget* context, SupportConsoleSession* session);

  bool isBusy() const { return m_busy; }
  bool isSent() const { return m_sent; }
  bool isNotPermitted() const { return m_notPermitted; }
  int windowSeconds() const { return m_windowSeconds; }
  const std::optional<QString>& error() const { return m_error; }

  QCoro::Task<> challenge();
  QCoro::Task<> verify();

private:
  void render();

  QPointer<SupportConsoleSession> m_session;
  std::function<void(bool)> m_close;
  bool m_busy = false;
  bool m_sent = false;
  bool m_notPermitted = false;
  int m_windowSeconds = 0;
  std::optional<QString> m_error;

  QWidget* m_notPermittedBanner = nullptr;
  QWidget* m_sentStage = nullptr;
  HalvixTextField* m_code = nullptr;
  QLabel* m_window = nullptr;
  QWidget* m_errorSlot = nullptr;
  HalvixButton* m_cancel = nullptr;
  HalvixButton* m_send = nullptr;
  HalvixButton* m_confirm = nullptr;
};
