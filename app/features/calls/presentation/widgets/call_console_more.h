#pragma once

// The console's more sheet: its rows as the call stands (share the screen
// or stop and change it, the remote control of a shared screen, several
// cameras, the microphone's mode) and what each does, the screen share's
// start, switch and stop with the user told when one fails.

#include "core/services/remote_control/remote_control_service.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class HalvixCallConsoleController;

// A row of the more sheet.
struct CallConsoleMoreRow {
  enum class Action { shareScreen, stopSharing, changeScreen, stopRemoteControl, requestRemoteControl, multipleCameras, micMode };
  Action action;
  QString key;
  QString title;
  std::optional<QString> subtitle;
  QString icon;
};

class CallConsoleMore {
public:
  explicit CallConsoleMore(HalvixCallConsoleController& console) : m_console(console) {}
  CallConsoleMore(const CallConsoleMore&) = delete;
  CallConsoleMore& operator=(const CallConsoleMore&) = delete;

  QList<CallConsoleMoreRow> rows() const;
  QCoro::Task<> run(CallConsoleMoreRow::Action action);
  // The screen picker, then the share starts or moves to the source chosen.
  QCoro::Task<> pickAndShareScreen();
  QCoro::Task<> toggleScreenShare();
  QCoro::Task<> toggleVoiceIsolation();
  RemoteControlState remoteControlState() const;

private:
  QCoro::Task<> shareWith(std::function<QCoro::Task<>()> start);

  HalvixCallConsoleController& m_console;
};
