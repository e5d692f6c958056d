#pragma once

// The app-wide snack-bar messenger. Every message also becomes an
// error-report breadcrumb; texts that read like failures are reported.

#include "core/runtime/clock.h"
#include "core/shared/widgets/in_window_messenger.h"

#include <QString>

#include <optional>

struct MessageOptions {
  std::optional<SnackBarAction> action;
  std::optional<Millis> duration;
  std::optional<bool> report;
  // A bar with an action goes after its duration too, instead of staying
  // until it is dismissed or used.
  bool timed = false;
};

class MessageService {
public:
  // The root window's messenger; nothing is shown (or recorded) until one is set.
  static void setMessenger(InWindowMessenger* messenger);
  static InWindowMessenger* messenger();

  static void show(const QString& text, const MessageOptions& options = {});
  static void showError(const QString& text, std::optional<Millis> duration = std::nullopt,
                        const std::optional<QString>& error = std::nullopt,
                        const std::optional<QString>& stack = std::nullopt);

  static constexpr Millis defaultDuration{4000};

private:
  static bool looksLikeError(const QString& text);
};
