#pragma once

// The user's switch that says whether an AI may open app pages. Read once per
// run from the preference "ai.chat.allowNavigation"; absent or unreadable
// means "no". Kept by the process (AppRoot).

#include <QString>

#include <qcoro/qcorotask.h>

class AiChatNavigationPref {
public:
  static constexpr const char* preferenceKey = "ai.chat.allowNavigation";

  // The stored value, read on the first call.
  static QCoro::Task<bool> load();
  // Starts the first read without waiting for it.
  static void warmUp();
  // The value known now: false until the first read finished.
  static bool allowed();
  static bool isLoaded();

  // navigate, support_navigate, switch_tab and go_back.
  static bool isNavigationAction(const QString& action);
  // The refusal told to the model, in the app's language.
  static QString blockedMessage();
};
