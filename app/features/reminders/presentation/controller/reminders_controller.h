#pragma once

// The reminders page's state and logic, without widgets: the list from the
// backend split into upcoming and past, the dialog's fields and chosen
// moment, the pickers and the three writes.
//
// Several writes may run at once (a save and a delete): each holds its own
// busy mark, so one finishing never frees a button another still needs.

#include "features/reminders/domain/reminder.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTime>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class RemindersController final : public QObject {
  Q_OBJECT
public:
  // A day picker (nothing when cancelled) and a time-of-day picker.
  using DayPrompt = std::function<QCoro::Task<std::optional<QDate>>(QDate initial, QDate first, QDate last)>;
  using TimePrompt = std::function<QCoro::Task<std::optional<QTime>>(QTime initial)>;

  static constexpr qint64 defaultLeadSecs = 1800;
  static constexpr int pickerDays = 3650;
  static inline const QString createKey = QStringLiteral("create");
  // The longest title a reminder takes, in characters; the field says so
  // before, and a longer one is refused under it.
  static constexpr int maxTitleLength = 120;
  // Whether `title` (as typed) fits.
  static bool titleFits(const QString& title);

  // What the dialog's main button came to.
  enum class SubmitResult { saved, titleMissing, titleTooLong, notSignedIn };

  explicit RemindersController(QObject* parent = nullptr);

  // Reads the signed-in user, then loads.
  QCoro::Task<> init();
  QCoro::Task<> load();

  bool loading() const { return m_loading; }
  const QString& userId() const { return m_userId; }
  const QList<Reminder>& reminders() const { return m_reminders; }
  // The last list request's failure; the list stays as it was.
  const std::optional<QString>& loadError() const { return m_loadError; }
  // Strictly after `now`, soonest first.
  QList<Reminder> upcoming(const QDateTime& now) const;
  // At `now` or earlier, or unreadable (counted as the epoch), latest first.
  QList<Reminder> past(const QDateTime& now) const;
  bool showPast() const { return m_showPast; }
  void revealPast();

  // The dialog.
  void openDialog(const std::optional<Reminder>& reminder);
  void closeDialog();
  const std::optional<Reminder>& editing() const { return m_editing; }
  const QString& titleText() const { return m_title; }
  const QString& noteText() const { return m_note; }
  void setTitleText(const QString& text);
  void setNoteText(const QString& text) { m_note = text; }
  const QDateTime& moment() const { return m_moment; }
  bool titleMissing() const { return m_titleMissing; }
  bool titleTooLong() const { return m_titleTooLong; }
  bool signInNeeded() const { return m_signInNeeded; }
  QCoro::Task<> pickDateTime(DayPrompt day, TimePrompt time);

  // The main button: checks the title, then saves. A failed request throws
  // (the busy mark cleared first) and the fields stay as typed.
  QCoro::Task<SubmitResult> submit();
  QCoro::Task<> remove(QString id);

  bool isBusy() const { return !m_busy.isEmpty(); }
  bool isBusy(const QString& key) const { return m_busy.contains(key); }

Q_SIGNALS:
  void changed();

private:
  bool m_loading = true;
  bool m_showPast = false;
  QString m_userId;
  QList<Reminder> m_reminders;
  std::optional<QString> m_loadError;
  std::optional<Reminder> m_editing;
  QString m_title;
  QString m_note;
  QDateTime m_moment;
  bool m_titleMissing = false;
  bool m_titleTooLong = false;
  bool m_signInNeeded = false;
  QSet<QString> m_busy;
  int m_loadNumber = 0;
};
