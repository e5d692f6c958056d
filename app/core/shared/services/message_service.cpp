#include "core/shared/services/message_service.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/observability/app_errors.h"
#include "core/services/app_lock/app_lock.h"
#include "core/shared/services/shared_services_process_state.h"

#include <QPointer>
#include <QStringList>

namespace {
QPointer<InWindowMessenger>& messageRootMessenger() { return SharedServicesProcessState::instance().messenger.get(); }

const QStringList& messageSuccessWords() {
  static const QStringList words = {
      "success",   "updated",        "saved",         "sent",          "done",        "added",      "removed",
      "copied",    "enabled",        "disabled",      "welcome",       "in use",      "now uses",   "is now",
      "deleted",   "created",        "applied",       "via cloud",     "answering via", "answered via",
      "using cloud", "queued",       "applies when",  "will apply",    "when reconnected", "when it reconnects"};
  return words;
}

const QStringList& messageFailureWords() {
  static const QStringList words = {"error",    "failed",  "fail",        "could not", "couldn't",  "unable",
                                    "offline",  "unavailable", "no internet", "timeout", "too long", "problem",
                                    "denied",   "invalid", "wrong",       "not found", "rejected", "didn't",
                                    "try again", "unauthor", "expired",   "disconnect"};
  return words;
}
}  // namespace

void MessageService::setMessenger(InWindowMessenger* messenger) { messageRootMessenger() = messenger; }

InWindowMessenger* MessageService::messenger() { return messageRootMessenger().data(); }

bool MessageService::looksLikeError(const QString& text) {
  const QString lower = text.toLower();
  for (const auto& w : messageSuccessWords()) {
    if (lower.contains(w)) return false;
  }
  for (const auto& w : messageFailureWords()) {
    if (lower.contains(w)) return true;
  }
  return false;
}

void MessageService::show(const QString& text, const MessageOptions& options) {
  InWindowMessenger* messenger = messageRootMessenger().data();
  if (!messenger) return;
  // The messenger lies above the lock: a message waits for the unlock.
  if (AppLock::instance().holdsTheApp()) {
    AppLock::instance().whenOpen(messenger, [text, options] { MessageService::show(text, options); });
    return;
  }
  messenger->removeAll();
  const Millis duration = options.duration.value_or(defaultDuration);
  const bool failure = looksLikeError(text);
  // The design system's snack bar has no action button: a message with an
  // action stays on the messenger's own bar.
  if (options.action)
    messenger->showMessage(text, options.action, duration, options.timed);
  else
    HalvixSnackbar::show(messenger, text, failure ? HalvixTone::alert : HalvixTone::neutral, {}, duration);
  AppErrors::breadcrumb(text, QStringLiteral("ui.message"), {},
                        failure ? QStringLiteral("warning") : QStringLiteral("info"));
  if (options.report.value_or(failure)) AppErrors::message(text, QStringLiteral("ui.snackbar"));
}

void MessageService::showError(const QString& text, std::optional<Millis> duration,
                               const std::optional<QString>& error, const std::optional<QString>& stack) {
  MessageOptions options;
  options.duration = duration;
  options.report = false;
  show(text, options);
  if (!error) {
    AppErrors::message(text, QStringLiteral("ui.error"));
  } else {
    AppErrorReport report;
    report.stack = stack.value_or(QString());
    report.extra.insert(QStringLiteral("msg"), text);
    AppErrors::report(*error, QStringLiteral("ui.error"), report);
  }
}
