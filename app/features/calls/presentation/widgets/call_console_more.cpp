/*
 * Builds the rows of the more sheet from the call's current state and carries out the one that was
 * tapped. rows() only reads; run() maps an action to a coroutine that changes the call, the remote
 * control service or the console. Starting, switching and stopping a screen share all pass through
 * shareWith(), which turns an exception into a message for the user. The object is a member of the
 * console and holds a reference to it, so code that resumes after an await checks a QPointer to
 * the console before touching either.
 */
#include "features/calls/presentation/widgets/call_console_more.h"

#include "core/app_root/account_session.h"
#include "core/i18n/app_localization_scope.h"
#include "features/calls/presentation/widgets/call_console_calls.h"
#include "features/calls/presentation/widgets/call_console_controller.h"
#include "features/calls/services/call_values.h"
#include "l10n/keys/call.h"
#include "l10n/keys/dual.h"
#include "platform/method_channel.h"

#include <QPointer>

#include <utility>

namespace {

const AppLocalizations& moreTexts() { return AppLocalizationScope::instance().current(nullptr); }

// Why the screen cannot be shared now: a call getting its media back is
// waited for; otherwise this device cannot share at all.
QString unavailableShareText(const CallConsoleCalls& calls) {
  // Two signs are accepted because either can be present alone: the media may be down without that
  // status, or the status may be set while the media flag is not.
  const bool reconnecting = calls.mediaInterrupted() || calls.status() == CallText::reconnecting;
  return reconnecting ? moreTexts().text(tx::callUiShareWhileReconnecting) : moreTexts().text(tx::callUiShareUnavailable);
}

}  // namespace

RemoteControlState CallConsoleMore::remoteControlState() const {
  // Signed out always reads as idle, and the service is not asked at all.
  if (!AccountSession::current().isSignedIn()) return RemoteControlState::idle;
  return RemoteControlService::instance().state();
}

QList<CallConsoleMoreRow> CallConsoleMore::rows() const {
  using A = CallConsoleMoreRow::Action;
  const AppLocalizations& t = moreTexts();
  CallConsoleCalls& calls = m_console.calls();
  QList<CallConsoleMoreRow> rows;
  const bool sharing = calls.screenSharing();
  if (sharing)
    rows.append({A::stopSharing, QStringLiteral("call-more-share"), t.text(tx::callUiStopSharing), std::nullopt,
                 QStringLiteral("screen-share-stop")});
  else
    rows.append({A::shareScreen, QStringLiteral("call-more-share"), t.text(tx::callUiShareScreen),
                 t.text(tx::callUiShareScreenHint), QStringLiteral("screen-share")});
  // Changing the source makes sense only during a share, so this row joins the stop row and
  // disappears with it.
  if (sharing)
    rows.append({A::changeScreen, QStringLiteral("call-more-change-screen"), t.text(tx::callUiChangeScreen),
                 t.text(tx::callUiChangeScreenHint), QStringLiteral("refresh")});
  // An active control session takes precedence: its stop row replaces the request row, even while
  // the peer still shares. A request also needs a peer id, since run() sends the request to that
  // id.
  const bool controlling = remoteControlState() == RemoteControlState::controlling;
  if (controlling)
    rows.append({A::stopRemoteControl, QStringLiteral("call-more-stop-remote-control"), t.text(tx::callUiStopRemoteControl),
                 t.text(tx::callUiStopRemoteControlHint), QStringLiteral("hand")});
  else if (calls.remoteScreenSharing() && !calls.peerId().isEmpty())
    rows.append({A::requestRemoteControl, QStringLiteral("call-more-request-remote-control"),
                 t.text(tx::callUiRequestRemoteControl), t.text(tx::callUiRequestRemoteControlHint), QStringLiteral("mouse")});
  // Left out with the camera off or during my own share. With 0 or 1 labels the row offers to send
  // several cameras; with 3 it says that 3 are being sent.
  if (!calls.cameraOff() && !sharing) {
    const int sent = int(calls.localMultiCam().labels.size());
    rows.append({A::multipleCameras, QStringLiteral("call-more-cameras"),
                 sent < 2 ? t.text(tx::dualCamPickerTitle) : t.text(tx::callUiCamerasSending, QString::number(sent)),
                 sent < 2 ? t.text(tx::callUiSendCamerasHint) : t.text(tx::callUiCamerasSendingHint),
                 QStringLiteral("split-screen")});
  }
  const bool isolation = calls.voiceIsolation();
  rows.append({A::micMode, QStringLiteral("call-more-mic-mode"), t.text(tx::callUiMicMode),
               isolation ? t.text(tx::callUiVoiceIsolationOn) : t.text(tx::callUiVoiceIsolationOff),
               isolation ? QStringLiteral("mic-filled") : QStringLiteral("mic")});
  // Only the microphone row is unconditional, so the list is never empty.
  return rows;
}

QCoro::Task<> CallConsoleMore::run(CallConsoleMoreRow::Action action) {
  using A = CallConsoleMoreRow::Action;
  switch (action) {
    case A::shareScreen:
    // Both actions share one path, because pickAndShareScreen() finds out by itself whether to
    // start or to switch.
    case A::changeScreen: co_await pickAndShareScreen(); break;
    case A::stopSharing: co_await toggleScreenShare(); break;
    case A::stopRemoteControl:
      // The session is checked again here, as it may have ended between building the rows and the
      // tap.
      if (AccountSession::current().isSignedIn()) co_await RemoteControlService::instance().stop();
      break;
    case A::requestRemoteControl:
      if (AccountSession::current().isSignedIn())
        co_await RemoteControlService::instance().requestControl(m_console.calls().peerId());
      break;
    case A::multipleCameras: co_await m_console.openMultiCameraPicker(); break;
    case A::micMode: co_await toggleVoiceIsolation(); break;
  }
}

// What follows an await goes through `self`: this goes with the console.
QCoro::Task<> CallConsoleMore::shareWith(std::function<QCoro::Task<>()> start) {
  const QPointer<HalvixCallConsoleController> self(&m_console);
  std::optional<QString> failure;
  try {
    // The function was taken by value, so it lives in this coroutine's frame until the end. That
    // matters because a lambda coroutine reaches its captures through the closure, which must
    // outlast every suspension.
    co_await start();
  } catch (const PlatformException& e) {
    // The platform's own message is preferred; one that is blank after trimming gives way to the
    // general text. It is copied into failure, since the exception ends with its handler.
    failure = e.message.trimmed().isEmpty() ? moreTexts().text(tx::callUiShareFailed) : e.message;
  } catch (...) {
    // The user is told below with the general text.
    failure = moreTexts().text(tx::callUiShareFailed);
  }
  if (self && failure) self->show(*failure);
}

QCoro::Task<> CallConsoleMore::pickAndShareScreen() {
  CallConsoleCalls* calls = &m_console.calls();
  if (!calls->canShareScreen()) {
    m_console.show(unavailableShareText(*calls));
    co_return;
  }
  const QPointer<HalvixCallConsoleController> self(&m_console);
  const bool sharing = calls->screenSharing();
  std::optional<QString> chosen;
  const QString title = sharing ? moreTexts().text(tx::callUiSwitchScreen) : moreTexts().text(tx::callUiChooseShare);
  // The current source id goes along with the title, and the title follows the state before the
  // picker opens. Without this port nothing is chosen and the method ends below, just as on a
  // cancel.
  if (m_console.ports().pickScreenSource) chosen = co_await m_console.ports().pickScreenSource(calls->screenSourceId(), title);
  if (!self || !self->isMounted() || !chosen) co_return;
  const QString id = *chosen;
  // Read again, because a share can begin or end while the picker is open. If it was sharing
  // before and has stopped since, the chosen source starts a new share instead of being switched
  // to.
  const bool nowSharing = calls->screenSharing();
  // Named first: a temporary inside a co_await is not safe with this compiler.
  std::function<QCoro::Task<>()> start = [calls, id, nowSharing]() -> QCoro::Task<> {
    if (nowSharing)
      co_await calls->switchScreenSource(id);
    else
      co_await calls->startScreenShare(id);
  };
  co_await self->more().shareWith(std::move(start));
}

QCoro::Task<> CallConsoleMore::toggleScreenShare() {
  CallConsoleCalls* calls = &m_console.calls();
  if (!calls->canShareScreen()) {
    m_console.show(unavailableShareText(*calls));
    co_return;
  }
  // A named variable keeps the closure alive until it is moved into shareWith(), whose frame then
  // owns it.
  std::function<QCoro::Task<>()> toggle = [calls]() -> QCoro::Task<> { co_await calls->toggleScreenShare(); };
  co_await shareWith(std::move(toggle));
}

QCoro::Task<> CallConsoleMore::toggleVoiceIsolation() {
  const QPointer<HalvixCallConsoleController> self(&m_console);
  CallConsoleCalls& calls = m_console.calls();
  // The message follows the value the call returns, not the one requested: if turning it on yields
  // false, the user reads that it is off.
  const bool now = co_await calls.setVoiceIsolation(!calls.voiceIsolation());
  if (!self || !self->isMounted()) co_return;
  self->show(now ? moreTexts().text(tx::callUiNoiseSuppressionOn) : moreTexts().text(tx::callUiNoiseSuppressionOff));
}
