#pragma once

// The explanations shown before the system's own permission request, for
// push notifications and for location. "Not now" (or closing the sheet any
// other way) keeps each quiet for 48 hours, counted in whole hours from the
// UTC time stored under its key; a time in the future also keeps it quiet.

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class PrepromptSheet final : public QWidget {
  Q_OBJECT
public:
  enum class Kind { push, location };
  static constexpr int quietHours = 48;

  PrepromptSheet(Kind kind, std::function<void(bool)> answer, QWidget* parent = nullptr);

  static const char* preferenceKey(Kind kind);
  static bool isSuppressed(Kind kind);
  static void suppress(Kind kind);
  // True when the user accepted and the system was asked.
  static QCoro::Task<bool> showIfNeeded(Kind kind, QWidget* context);
};

struct PushPrepromptSheet {
  static QCoro::Task<bool> showIfNeeded(QWidget* context) { return PrepromptSheet::showIfNeeded(PrepromptSheet::Kind::push, context); }
};

struct LocationPrepromptSheet {
  static QCoro::Task<bool> showIfNeeded(QWidget* context) {
    return PrepromptSheet::showIfNeeded(PrepromptSheet::Kind::location, context);
  }
};
