#pragma once

// A socket's schedule page: the weekly plan on a simple tab (one flat list)
// and an advanced tab (a card per day), the one-time switchings, and Save.
// It renders `DeviceActionsController` and forwards input to it; the
// pickers, the clear-all question and the slot sheets are its prompts.

#include "features/devices/domain/socket_schedule.h"
#include "features/devices/presentation/widgets/schedule_slot_list.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class DashboardScaffold;
class HalvixButton;
class DeviceActionsController;
class QBoxLayout;
class QLayout;
class QScrollArea;
class QVBoxLayout;
struct ScheduleSheet;
struct ScheduleSheetResult;

class DeviceActionsScreen : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();
  explicit DeviceActionsScreen(QVariant arguments, QWidget* parent = nullptr);

  DeviceActionsController* controller() const { return m_controller; }
  DashboardScaffold* scaffold() const { return m_scaffold; }
  enum class Tab { simple, advanced };
  Tab tab() const { return m_tab; }
  void setTab(Tab tab);
  // Lays the page out for the controller's state now.
  void rebuild();

private:
  void scheduleRender();
  void restyleSlot(const QString& day, quint64 row, bool enabled);
  QString title() const;
  QWidget* header();
  // The sections below join `into` first and are filled in place.
  void simpleAddForm(QBoxLayout* into);
  void advancedAddForm(QBoxLayout* into);
  QWidget* simpleList();
  QWidget* advancedList();
  QWidget* dayCard(const QString& day, const QStringList& common);
  ScheduleSlotList* slotList(const QString& name);
  ScheduleSlotRow slotRow(const QString& day, const OrderedJson& slot, quint64 row, bool showChip);
  ScheduleSlotRow everydayRow(const OrderedJson& slot);
  void oneTimeBox(QBoxLayout* into);
  QWidget* foot();
  void timeAndAction(QLayout* into);
  QCoro::Task<std::optional<ScheduleSheetResult>> showSheet(ScheduleSheet sheet);
  QCoro::Task<bool> askClearAll();

  DeviceActionsController* m_controller;
  DashboardScaffold* m_scaffold = nullptr;
  QVBoxLayout* m_bodyLayout = nullptr;
  QPointer<QScrollArea> m_content;
  QPointer<QWidget> m_save;
  Tab m_tab = Tab::simple;
  bool m_renderQueued = false;
};
