#pragma once

// An infrared device's weekly plan of keys to send: the device's label and
// learned keys from "/IR/device", and the plan stored with it when the
// answer carries one. The plan is sent whole on Save; when no stored plan
// could be read, the first save asks before it replaces what the backend
// holds.

#include "features/devices/domain/socket_schedule.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct IRActionsPrompts {
  // "This replaces the schedule stored for this device": true only on yes.
  std::function<QCoro::Task<bool>()> confirmReplace;
  // A snack bar; MessageService when unset.
  std::function<void(QString text)> showMessage;
};

enum class IRActionsError { loadFailed, notLoggedIn, saveFailed };

class IRActionsController : public QObject {
  Q_OBJECT
public:
  using DaySlots = SocketSchedule::DaySlots;

  explicit IRActionsController(IRActionsPrompts prompts, QObject* parent = nullptr);

  // "irId" of a map, as text; empty for anything else.
  static QString readIrId(const QVariant& arguments);
  // "H:mm" or "HH:mm" within the day, in any of the digits a language
  // writes, as zero-padded "HH:mm" in Western digits; nullopt otherwise.
  static std::optional<QString> normalizedTime(const QString& text, const QString& localeName = QString());

  void init(const QVariant& arguments);
  QCoro::Task<> load();
  QCoro::Task<> save();

  void setAllDays(bool everyday);
  void setTime(const QString& text);
  void setKey(const QString& key);
  bool canAdd() const;
  void addSlot();
  void removeSlot(const QString& day, quint64 row);
  void setEnabled(bool enabled);
  void setDayEnabled(const QString& day, bool enabled);

  bool loading() const { return m_loading; }
  const std::optional<IRActionsError>& error() const { return m_error; }
  const QString& irId() const { return m_irId; }
  const QString& label() const { return m_label; }
  const QStringList& keys() const { return m_keys; }
  bool enabled() const { return m_enabled; }
  bool dayEnabled(const QString& day) const;
  const DaySlots& day(const QString& day) const;
  const QStringList& addDays() const { return m_addDays; }
  bool addsEveryday() const { return m_addDays.size() == SocketSchedule::kDayCount; }
  const QString& time() const { return m_time; }
  const QString& key() const { return m_key; }
  // The plan on screen is the one the backend holds (read with the device,
  // or saved since).
  bool holdsStoredPlan() const { return m_storedPlan; }
  OrderedJson upsertBody(const QString& timezone) const;

Q_SIGNALS:
  void changed();
  // Only the typed time changed: the field under the cursor stays as it is.
  void timeEdited();

private:
  IRActionsPrompts m_prompts;
  bool m_loading = true;
  std::optional<IRActionsError> m_error;
  QString m_irId;
  QString m_label;
  QStringList m_keys;
  bool m_enabled = true;
  SocketSchedule::DayFlags m_dayEnabled{true, true, true, true, true, true, true};
  SocketSchedule::WeekSlots m_schedule;
  QStringList m_addDays = {"Mon", "Tue", "Wed", "Thu", "Fri"};
  QString m_time = QStringLiteral("08:00");
  QString m_key = QStringLiteral("power");
  bool m_storedPlan = false;
  quint64 m_nextRow = 1;
};
