#pragma once

// Push-to-talk on the navigation bar's AI icon: listens while the icon is
// held; on release the words become a setting switch, a device command or
// an app command when they hold an imperative, else a message to the cloud
// AI whose reply is spoken. A switched setting is approved first and said
// back, as is a command that was refused or failed. The bar owns one.

#include "core/voice_assist/hold_to_talk_controller.h"
#include "core/voice_assist/voice_command_matcher.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class SystemSpeechHandle;
class VoiceSttService;

struct HoldToTalkParts {
  std::function<std::unique_ptr<VoiceSttService>()> stt;
  // The platform voice it speaks through, a handle of its own (set up for
  // the user's voice before the first reply).
  std::function<std::unique_ptr<SystemSpeechHandle>()> voice;
  // Switches a device by name and answers the sentence to say; empty when
  // this build has no device path, so the words go to the cloud.
  std::function<QCoro::Task<QString>(DeviceCommand command)> deviceCommand;
  // Short messages for the user (a snack bar by default).
  std::function<void(const QString& text)> tell;
  // Asks the user to approve a command (the approval dialog over the
  // navigator by default).
  std::function<QCoro::Task<bool>(QString title, QString detail)> confirm;
};

class AppHoldToTalkController final : public HoldToTalkController {
public:
  explicit AppHoldToTalkController(HoldToTalkParts parts = {});
  ~AppHoldToTalkController() override;

  QCoro::Task<> startListening() override;
  QCoro::Task<> stopListening() override;
  void dispose() override;

  bool isBusy() const { return m_busy; }
  // The device path that every new controller takes (the device subsystem installs it).
  static void setDefaultDeviceCommand(std::function<QCoro::Task<QString>(DeviceCommand)> port);

private:
  QCoro::Task<> handle(QString transcript);
  // Performs `command` as the user's heard words; answers what to say back.
  QCoro::Task<QString> perform(VoiceCommand command);
  QCoro::Task<> speak(QString text);
  void tell(const QString& text);

  HoldToTalkParts m_parts;
  std::unique_ptr<VoiceSttService> m_stt;
  QCoro::Task<> stopSpeaking();

  std::shared_ptr<SystemSpeechHandle> m_voice;
  bool m_voicePrepared = false;
  bool m_busy = false;
  bool m_disposed = false;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
