#pragma once

// Scheduling the composer's text for later, from a long press on send: a
// day from today to 365 days on, then a typed time of day, then the request.
// A dismissed picker ends it quietly and keeps the text.

#include <QDate>
#include <QTime>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class DmSendController;
class QWidget;

struct DmSchedulePrompts {
  // Today as the first and initial day, `last` the last one.
  std::function<QCoro::Task<std::optional<QDate>>(QDate today, QDate last)> pickDay;
  std::function<QCoro::Task<std::optional<QTime>>(QTime initial)> pickTime;

  // The design's pickers over `context`.
  static DmSchedulePrompts dialogs(QWidget* context);
};

// True when the server took the text.
QCoro::Task<bool> dmScheduleComposerText(DmSendController& sender, DmSchedulePrompts prompts);
