#pragma once

// One socket's schedule page: its weekly plan, day switches, master switch
// and one-time switchings, loaded from the backend (and once from the old
// local copy), edited here and sent whole on Save. The clear-all question,
// the pickers and the three slot sheets come through the prompts, so the
// page's logic runs without widgets.

#include "features/devices/domain/socket_schedule.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// What a slot sheet shows and gives back.
struct ScheduleSheet {
  enum class Kind { edit, everydayEdit, addToDay };
  Kind kind = Kind::edit;
  QString day;  // a day key, or "Everyday" for the everyday edit
  QTime time;
  QString action;
};

struct ScheduleSheetResult {
  QTime time;
  QString action;
};

struct DeviceActionsPrompts {
  // "Clear all?": true only on the clear button.
  std::function<QCoro::Task<bool>()> confirmClearAll;
  std::function<QCoro::Task<std::optional<QDate>>(QDate first, QDate last, QDate initial)> pickDate;
  std::function<QCoro::Task<std::optional<QTime>>(QTime initial)> pickTime;
  // Nullopt when the sheet closed without its confirming button.
  std::function<QCoro::Task<std::optional<ScheduleSheetResult>>(ScheduleSheet sheet)> slotSheet;
  // A snack bar; red for an error. MessageService when unset.
  std::function<void(QString text, bool error)> showMessage;
};

class DeviceActionsController : public QObject {
  Q_OBJECT
public:
  using Held = SocketSchedule::Held;
  using DaySlots = SocketSchedule::DaySlots;

  explicit DeviceActionsController(DeviceActionsPrompts prompts, QObject* parent = nullptr);

  // Reads the route arguments (a map; anything else keeps the defaults) and
  // starts the local copy's load and the backend's, once.
  void open(const QVariant& arguments);
  static QString storageKey(const QString& deviceId, const QString& socketId);

  // Loads. The opening loads leave a plan the user has changed alone;
  // pull-to-refresh (`refresh`) replaces it.
  QCoro::Task<> loadFromStorage();
  QCoro::Task<> loadFromBackend();
  QCoro::Task<> refresh();
  // Takes "/schedule/get"'s data: false when it is empty, or when an opening
  // load meets a plan the user has changed; both leave the plan alone.
  bool applyBackend(const QJsonObject& data, bool opening);
  QCoro::Task<> save();
  QCoro::Task<> clearAll();
  void copyDay(const QString& day);
  void pasteDay(const QString& day);

  // The add forms.
  QCoro::Task<> pickAddTime();
  void setAddAction(const QString& action);
  void setSimpleDay(const QString& day);
  void toggleAddDay(const QString& day);
  void addSlotForDay(const QString& day);
  void addSlot();
  bool addSlotWith(const QString& day, const QTime& time, const QString& action);
  QCoro::Task<> addSlotForDaySheet(QString day);

  // One stored slot, by its row key.
  void updateSlot(const QString& day, quint64 row, const OrderedJson& changes);
  void removeSlot(const QString& day, quint64 row);
  QCoro::Task<> editSlotSheet(QString day, quint64 row);

  // Everyday rows, by their key "time|action".
  enum class EverydayState { none, some, all };
  EverydayState everydayState(const QString& key) const;
  void toggleEveryday(const QString& key);
  void moveEveryday(const QString& key, const QTime& time, const QString& action);
  QCoro::Task<> editEverydaySheet(QString key);
  void removeEveryday(const QString& key);

  void setEnabled(bool enabled);
  void setDayEnabled(const QString& day, bool enabled);

  // One-time switchings.
  QCoro::Task<> pickOneTime();
  void setOneTimeAt(const std::optional<QDateTime>& local);
  void setOneTimeAction(const QString& action);
  void addOneTime();
  void setOneTimeEnabled(quint64 row, bool enabled);
  void removeOneTime(quint64 row);

  QList<SocketSchedule::FlatRow> flatSchedule() const { return SocketSchedule::flatSchedule(m_schedule); }

  // The page's state.
  const QString& deviceId() const { return m_deviceId; }
  const QString& socketId() const { return m_socketId; }
  const QString& deviceName() const { return m_deviceName; }
  const QString& socketName() const { return m_socketName; }
  const QString& socketIcon() const { return m_socketIcon; }
  bool openedWithArguments() const { return m_withArguments; }
  bool enabled() const { return m_enabled; }
  const QStringList& addDays() const { return m_addDays; }
  QTime addTime() const { return m_addTime; }
  const QString& addAction() const { return m_addAction; }
  const QString& simpleDay() const { return m_simpleDay; }
  const SocketSchedule::WeekSlots& schedule() const { return m_schedule; }
  const DaySlots& day(const QString& day) const;
  bool dayEnabled(const QString& day) const;
  const DaySlots& oneTime() const { return m_oneTime; }
  const std::optional<QDateTime>& oneTimeAt() const { return m_oneTimeAt; }
  // The last Add found the picked moment already past: nothing was added and
  // the pick stays for the user to change.
  bool oneTimeInPast() const { return m_oneTimeInPast; }
  const QString& oneTimeAction() const { return m_oneTimeAction; }
  bool dirty() const { return m_dirty; }
  bool saving() const { return m_saving; }
  // A load from the backend is under way (the page shows no indicator for it).
  bool loading() const { return m_loads > 0; }
  bool canSave() const { return m_dirty && !m_saving; }
  // The body a save would send now, for the time-zone name given.
  OrderedJson upsertBody(const QString& timezone) const;

Q_SIGNALS:
  void changed();
  // Only the "enabled" of one slot changed (the plan is marked changed too);
  // a page may restyle that row in place.
  void slotEnabledChanged(const QString& day, quint64 row, bool enabled);

private:
  QCoro::Task<> backendLoad(bool opening);
  void markChanged(bool notify = true);
  void applyPlan(const SocketSchedule::Plan& plan, bool withEnabled);
  Held held(OrderedJson record);
  DaySlots heldList(const SocketSchedule::Records& records);
  bool addTo(int day, const QString& time, const QString& action);
  void message(const QString& text, bool error);

  DeviceActionsPrompts m_prompts;
  QString m_deviceId;
  QString m_socketId;
  QString m_deviceName;
  QString m_socketName;
  QString m_socketIcon;
  bool m_enabled = true;
  QStringList m_addDays = {"Mon", "Tue", "Wed", "Thu", "Fri"};
  QTime m_addTime{8, 0};
  QString m_addAction = QStringLiteral("on");
  SocketSchedule::WeekSlots m_schedule;
  SocketSchedule::DayFlags m_dayEnabled{true, true, true, true, true, true, true};
  DaySlots m_oneTime;
  std::optional<QDateTime> m_oneTimeAt;
  bool m_oneTimeInPast = false;
  QString m_oneTimeAction = QStringLiteral("on");
  bool m_dirty = false;
  bool m_saving = false;

  QString m_simpleDay = SocketSchedule::everyday();
  bool m_withArguments = false;
  bool m_opened = false;
  // Counts every change of the plan; a save clears `m_dirty` only when none
  // came after its body was built.
  quint64 m_changes = 0;
  // The backend replaced the plan: a local copy answering later is stale.
  bool m_backendApplied = false;
  quint64 m_nextRow = 1;
  int m_loads = 0;
};
