#pragma once

// The scheduled messages of the signed-in user: the upcoming ones listed
// from the backend, a new one for the recipient the page was opened for,
// and changes of text and time, and deletions. Times are picked in local
// time and sent in UTC.

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTime>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct MessageScheduleItem {
  QString id;
  QString recipientUserId;
  QString text;
  QString whenUtc;

  // Each key in camel case, else in Pascal case, as text; empty when neither is there.
  static MessageScheduleItem fromJson(const QJsonObject& json);
};

// What the edit dialog gives back on Save.
struct MessageScheduleEdit {
  QString text;
  QString when;  // "YYYY-MM-DDTHH:mm", local time
};

class MessageSchedulesController : public QObject {
  Q_OBJECT
public:
  static constexpr const char* path = "/messages/schedule";

  // The dialogs, which tests answer in place of the real ones.
  struct Prompt {
    std::function<QCoro::Task<std::optional<QDate>>(QDate first, QDate last, QDate initial)> pickDate;
    std::function<QCoro::Task<std::optional<QTime>>(QTime initial)> pickTime;
    std::function<QCoro::Task<std::optional<MessageScheduleEdit>>(MessageScheduleItem item, QString when)> editSchedule;
    std::function<void(const QString& text)> show;
  };

  // Route arguments: a map with an optional "recipient" and "text"; anything else counts as empty.
  explicit MessageSchedulesController(const QVariant& routeArguments, QObject* parent = nullptr);

  void setPrompt(Prompt prompt) { m_prompt = std::move(prompt); }

  // The first load; a failure of the list reaches the caller.
  QCoro::Task<> start();
  // Reads the list (and the recipient's e-mail). A failed list keeps the
  // schedules shown and is thrown on.
  QCoro::Task<> load();
  QCoro::Task<> add();
  QCoro::Task<> edit(MessageScheduleItem item);
  QCoro::Task<> remove(QString id);
  // The add panel's time: a day from today to a year ahead, then a time of day.
  QCoro::Task<> pickAddTime();
  // The edit dialog's time, from `current` ("YYYY-MM-DDTHH:mm" or empty);
  // nothing when the user cancels.
  QCoro::Task<std::optional<QString>> pickEditTime(QString current);

  bool isLoading() const { return m_loading; }
  const QList<MessageScheduleItem>& schedules() const { return m_schedules; }
  std::optional<QString> recipient() const { return m_recipient; }
  QString recipientEmail() const { return m_recipientEmail; }
  QString recipientLabel() const;
  QString messageText() const { return m_messageText; }
  QString timeText() const { return m_timeText; }
  void setMessageText(const QString& text) { m_messageText = text; }
  void setTimeText(const QString& text);

  // The list in an answer's data, from every shape the backend gives it.
  static QList<QJsonObject> extractList(const std::optional<QJsonObject>& data);
  // An ISO-8601 time; one without a zone designator is local time.
  static std::optional<QDateTime> readTime(const QString& text);
  // The local day and time as the reader writes them, or the raw text.
  static QString titleOf(const MessageScheduleItem& item);
  // "YYYY-MM-DDTHH:mm" of a local time.
  static QString fieldText(const QDateTime& local);

Q_SIGNALS:
  void changed();
  // The add panel's fields were cleared or filled by the controller.
  void fieldsChanged();

private:
  void show(const QString& text) const;
  // The time text as a UTC time after now; shows why not and gives nothing otherwise.
  std::optional<QDateTime> checkedTime(const QString& text) const;
  QCoro::Task<> reloadAfterChange();

  Prompt m_prompt;
  bool m_loading = true;
  QList<MessageScheduleItem> m_schedules;
  std::optional<QString> m_recipient;
  QString m_recipientEmail;
  QString m_messageText;
  QString m_timeText;
};
