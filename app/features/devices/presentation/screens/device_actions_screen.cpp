/*
 * Draws the schedule page by reading the controller and building a fresh widget tree on each
 * rebuild(). Buttons and rows write to the controller, whose `changed` signal returns through
 * scheduleRender(), and that folds a burst of signals into one rebuild on a later turn of the
 * event loop. Switching a single slot can take a shorter way: restyleSlot() swaps one row in place
 * while the advanced tab is settled. Questions travel in the other direction: the constructor
 * hands the controller coroutines that open a picker, a dialog or a sheet and return the answer,
 * with an empty result when there is none.
 */
#include "features/devices/presentation/screens/device_actions_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/halvix_focus.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/shared/widgets/device_screen_parts.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/kept_scroll.h"
#include "core/widgets/socket_icon/socket_icon.h"
#include "features/devices/presentation/controller/device_actions_controller.h"
#include "features/devices/presentation/widgets/schedule_parts.h"
#include "features/devices/presentation/widgets/schedule_slot_list.h"
#include "l10n/keys/common.h"
#include "l10n/keys/devices.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantMap>

#include <algorithm>
#include <memory>

using namespace SocketSchedule;

namespace {

// Plain text is forced because names from the data pass through here. QLabel's default guesses the
// format, so a socket called "<b>Lamp</b>" would show as a bold Lamp instead of as it was typed.
QLabel* scheduleLabel(const QString& text, std::function<QColor(const HalvixColors&)> color, int size = 14,
                      int weight = 400) {
  auto* l = DeviceScreenParts::label(text, std::move(color), size, weight);
  l->setTextFormat(Qt::PlainText);
  return l;
}

QColor mainText(const HalvixColors& c) { return c.text; }
QColor mutedText(const HalvixColors& c) { return c.textMuted; }

// One line, cut with an ellipsis when the row is narrow.
class SlotElidedLabel : public QLabel {
public:
  explicit SlotElidedLabel(QString text) : m_full(std::move(text)) {
    setText(m_full);
    // With `Ignored` the layout disregards the text's own width and may squeeze the label; the
    // minimum below is the floor it still respects.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The floor is the text's width plus 2, capped at 120: a text 80 wide asks for 82, one 300
    // wide asks for 120 and is cut when no more room is given.
    setMinimumWidth(std::min(120, fontMetrics().horizontalAdvance(m_full) + 2));
  }
  const QString& fullText() const { return m_full; }

protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    // Cuts from m_full, not from the text on show, so words dropped at a narrow width come back
    // when the row grows.
    setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
  }

private:
  QString m_full;
};

QString rowText(const OrderedJson& slot, const QString& first, const AppLocalizations& t) {
  // Whatever is not "off" reads as on. slotRow(), everydayRow() and the icon in oneTimeBox() use
  // the same test, so the words and the glyph of a row agree.
  const bool off = text(slot, "action") == u"off";
  return first + QStringLiteral(" • ") + (off ? t.text(tx::devicesScheduleStateOff) : t.text(tx::devicesScheduleStateOn));
}

// The label of a one-time row. Weekly rows pass the same rowText() string to ScheduleSlotList
// instead of making a label each.
QWidget* rowLabel(const OrderedJson& slot, const QString& first, const AppLocalizations& t) {
  auto* l = new SlotElidedLabel(rowText(slot, first, t));
  l->setObjectName(QStringLiteral("slot-text"));
  l->setTextFormat(Qt::PlainText);
  // The colour is looked up inside the callback, so a theme switch picks up the new value. The
  // palette is copied first to leave its other roles as they are.
  HalvixContext::onThemeChanged(l, [l] {
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, hv(l).text);
    l->setPalette(pal);
  });
  return l;
}

// The socket glyph on a round badge of the primary container colour.
class SocketBadge : public QWidget {
public:
  explicit SocketBadge(const QString& key) {
    setFixedSize(28, 28);
    auto* icon = new SocketIcon(key, true, 16, this);
    icon->setObjectName(QStringLiteral("schedule-socket-icon"));
    // Centres the glyph: (28 - 16) / 2 = 6 on both axes. Change the badge or icon size and this
    // offset has to follow.
    icon->move(6, 6);
    // The circle is painted by hand, so a colour change needs an explicit repaint. `this` as the
    // context ends the connection with the badge, which is thrown away at each rebuild.
    QObject::connect(&HalvixThemeHost::instance(), &HalvixThemeHost::colorsChanged, this, [this] { update(); });
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Read at paint time rather than stored, which is why update() alone is enough after a theme
    // change.
    QColor fill = hv(this).primarySoft;
    // Replaces the colour's own alpha, it does not multiply it: the fill is 40 % opaque whatever
    // alpha primarySoft carries.
    fill.setAlphaF(0.4f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(rect());
  }
};

const QString kRoute = QStringLiteral("/dashboard/device-actions");

}  // namespace

// The builder ignores the route target; the page gets its arguments from the route alone.
void DeviceActionsScreen::registerRoute() {
  // "/dashboard/device-actions" and "/dashboard/actions" both name this screen.
  AppRoutes::setScreenBuilder(QStringLiteral("DeviceActionsScreen"), [](const RouteTarget&, Route& route) -> QWidget* {
    return new DeviceActionsScreen(route.arguments());
  });
}

// The order matters: the controller comes first because the scaffold's callback and rebuild() use
// it, and open() comes last, when there is a laid out page for its changes to act on.
DeviceActionsScreen::DeviceActionsScreen(QVariant arguments, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("device-actions-screen"));
  DeviceActionsPrompts prompts;
  // A prompt may be called when the page is already gone. The QPointer is null by then, and the
  // prompt answers "no" or "nothing" without opening a window.
  QPointer<DeviceActionsScreen> self(this);
  // Each prompt reads `self` before its co_await and just a local after it. Captures live in the
  // lambda object, not in the coroutine's frame, so a resumed coroutine must not count on them
  // still being there.
  prompts.confirmClearAll = [self]() -> QCoro::Task<bool> {
    if (!self) co_return false;
    const bool yes = co_await self->askClearAll();
    co_return yes;
  };
  prompts.pickDate = [self](QDate first, QDate last, QDate initial) -> QCoro::Task<std::optional<QDate>> {
    if (!self) co_return std::nullopt;
    const std::optional<QDate> d = co_await ScheduleParts::pickDate(self, first, last, initial);
    co_return d;
  };
  prompts.pickTime = [self](QTime initial) -> QCoro::Task<std::optional<QTime>> {
    if (!self) co_return std::nullopt;
    const std::optional<QTime> time = co_await ScheduleParts::pickTime(self, initial);
    co_return time;
  };
  prompts.slotSheet = [self](ScheduleSheet sheet) -> QCoro::Task<std::optional<ScheduleSheetResult>> {
    if (!self) co_return std::nullopt;
    const std::optional<ScheduleSheetResult> r = co_await self->showSheet(sheet);
    co_return r;
  };
  m_controller = new DeviceActionsController(std::move(prompts), this);

  // This body and its layout last as long as the page. What rebuild() replaces is the scroll area
  // inside it.
  auto* body = new QWidget;
  m_bodyLayout = new QVBoxLayout(body);
  m_bodyLayout->setContentsMargins(0, 0, 0, 0);
  DashboardScaffoldOptions options;
  options.titleText = tx::devicesScheduleTitle;
  options.currentRoute = kRoute;
  options.body = body;
  options.onRefresh = [this] { fireAndForget(m_controller->refresh(), QStringLiteral("schedule.refresh")); };
  m_scaffold = new DashboardScaffold(std::move(options));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_scaffold);
  connect(m_controller, &DeviceActionsController::changed, this, [this] { scheduleRender(); });
  // Kept apart from `changed` so that ticking one slot need not rebuild the whole page.
  connect(m_controller, &DeviceActionsController::slotEnabledChanged, this, &DeviceActionsScreen::restyleSlot);
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { scheduleRender(); });
  // Called directly, not queued, so that m_content and m_save exist before open() can report a
  // change.
  rebuild();
  m_controller->open(arguments);
}

// The tab changes at once, the widgets follow with the queued rebuild. In between, m_tab may
// already say advanced while the simple tab is still on show, which is one reason restyleSlot()
// checks m_renderQueued.
void DeviceActionsScreen::setTab(Tab tab) {
  m_tab = tab;
  scheduleRender();
}

// Swaps one row of a day card in place. It falls back to a full rebuild on the simple tab, when a
// rebuild is already queued, when the day has no list, or when the row is missing from the list or
// from the controller. The new look comes from the record the controller holds, not from
// `enabled`.
void DeviceActionsScreen::restyleSlot(const QString& day, quint64 row, bool enabled) {
  // A day card's row changes alone; on the simple tab the everyday rows may change with it.
  auto* list = m_tab == Tab::advanced && m_content && !m_renderQueued
                   ? m_content->findChild<ScheduleSlotList*>(QStringLiteral("schedule-slots-") + day)
                   : nullptr;
  // `row` is a key, not a position: earlier rows may have come or gone, so the position is looked
  // up each time.
  const int index = list ? list->rows()->indexOfKey(row) : -1;
  const DaySlots& daySlots = m_controller->day(day);
  const auto held = std::find_if(daySlots.begin(), daySlots.end(), [row](const Held& h) { return h.row == row; });
  if (index < 0 || held == daySlots.end()) {
    scheduleRender();
    return;
  }
  // Whether a day chip shows depends on the other days too, through commonKeys() in
  // advancedList(). That is not worked out again here; a row that had a chip keeps it, and one
  // without stays without.
  list->rows()->setRow(index, slotRow(day, held->record, row, !list->rows()->row(index).chip.isEmpty()));
  // No rebuild runs on this path, so foot() does not get to refresh the Save button; its enabled
  // state is brought up to date by hand.
  if (m_save) m_save->setEnabled(m_controller->canSave());
  (void)enabled;
}

// Queues one rebuild however often it is called: three changes reported within one handler set the
// flag once and cost one rebuild.
void DeviceActionsScreen::scheduleRender() {
  // The handler of a widget being replaced may still be running.
  if (m_renderQueued) return;
  m_renderQueued = true;
  // A zero timer fires after control is back in the event loop. With `this` as its context, it is
  // dropped if the page dies first.
  QTimer::singleShot(0, this, [this] {
    // Cleared before rebuild(), so a change reported while the page is being built queues another
    // pass instead of being swallowed.
    m_renderQueued = false;
    rebuild();
  });
}

// The socket's name wins, then the device's, then the bare title. With an empty socket name and a
// device called "Hall", the title names Hall. slotList() also uses the result as the accessible
// name.
QString DeviceActionsScreen::title() const {
  const AppLocalizations& t = AppLocalizations::of(this);
  const auto* c = m_controller;
  if (!c->socketName().isEmpty()) return t.text(tx::devicesScheduleTitleNamed, c->socketName());
  if (!c->deviceName().isEmpty()) return t.text(tx::devicesScheduleTitleNamed, c->deviceName());
  return t.text(tx::devicesScheduleTitle);
}

// Replaces the scroll area and its contents from the controller's state now. The tab, the scroll
// position and the keyboard focus are carried over; text or state held just by an old widget is
// lost, so whatever must survive belongs in the controller.
void DeviceActionsScreen::rebuild() {
  // The control that had the keyboard (Add, a time) is made anew: the new one takes it.
  const HalvixFocusKeeper keep(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  m_scaffold->setTitle(title());
  int scroll = 0;
  if (m_content) {
    // Read while the old area is still whole; the first build has none and starts at 0.
    scroll = KeptScroll::value(m_content->verticalScrollBar());
    // deleteLater() leaves the old area in the layout until the event loop runs. Hidden, it takes
    // no space there, so the two pages are not seen one above the other.
    m_content->hide();
    m_content->deleteLater();
  }
  // The new column joins the page first and is filled in place: a finished
  // tree moved in later would restyle each of its widgets once per level.
  auto* column = new QWidget;
  auto* rows = new QVBoxLayout(column);
  rows->setContentsMargins(16, 12, 16, 16);
  rows->setSpacing(12);
  m_content = clearScrollArea(column);
  m_bodyLayout->addWidget(m_content, 1);
  // The strings are the control's own keys and are mapped back to Tab in the callback, where
  // anything but "simple" means advanced.
  auto* tabs = new HalvixSegmented(m_tab == Tab::simple ? QStringLiteral("simple") : QStringLiteral("advanced"),
                                   {{QStringLiteral("simple"), t.text(tx::devicesScheduleTabSimple)},
                                    {QStringLiteral("advanced"), t.text(tx::devicesScheduleTabAdvanced)}},
                                   [this](const QString& key) { setTab(key == u"simple" ? Tab::simple : Tab::advanced); });
  tabs->setObjectName(QStringLiteral("schedule-tabs"));
  rows->addWidget(tabs, 0, Qt::AlignLeading);
  rows->addWidget(header());
  // Just the current tab's form and list are built. Both forms edit the same draft time and action
  // in the controller, so these survive a change of tab.
  if (m_tab == Tab::simple) {
    simpleAddForm(rows);
    rows->addWidget(simpleList());
  } else {
    advancedAddForm(rows);
    rows->addWidget(advancedList());
  }
  oneTimeBox(rows);
  auto* divider = new QWidget;
  divider->setObjectName(QStringLiteral("schedule-divider"));
  divider->setFixedHeight(1);
  // A plain child widget paints no background by itself; without this the Window colour set below
  // would not be seen.
  divider->setAutoFillBackground(true);
  HalvixContext::onThemeChanged(divider, [divider] {
    QPalette pal = divider->palette();
    pal.setColor(QPalette::Window, hv(divider).border);
    divider->setPalette(pal);
  });
  rows->addWidget(divider);
  rows->addWidget(foot());
  // Takes up the spare height, so a short page stays at the top instead of spreading its sections
  // out.
  rows->addStretch(1);
  // Comes after the column is filled: a scroll bar clamps its value to its range, and that range
  // comes from the content.
  KeptScroll::restore(m_content->verticalScrollBar(), scroll);
}

QWidget* DeviceActionsScreen::header() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const auto* c = m_controller;
  auto* w = new QWidget;
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  // The master switch. While it is off, slotRow() and oneTimeBox() disable their controls; the
  // weekly add forms stay usable.
  auto* master = new HalvixSwitch(c->enabled(), [this](bool on) { m_controller->setEnabled(on); }, t.text(tx::devicesScheduleEnable));
  master->setObjectName(QStringLiteral("schedule-enable"));
  row->addWidget(master);
  row->addStretch(1);
  // A socket without an icon still gets a badge, with the default glyph. One-time rows differ:
  // they leave the glyph out.
  row->addWidget(new SocketBadge(c->socketIcon().isEmpty() ? QStringLiteral("icon_default") : c->socketIcon()));
  QString name = c->socketName().isEmpty() ? c->deviceName() : c->socketName();
  // The generic name is for a page opened without arguments. If there were arguments but both
  // names are empty, the label stays blank.
  if (name.isEmpty() && !c->openedWithArguments()) name = t.text(tx::devicesSocketFallbackName);
  auto* label = scheduleLabel(name, mainText, 14, 600);
  label->setObjectName(QStringLiteral("schedule-socket-name"));
  // Measured with the label's own font, so it has to come after scheduleLabel() has set the size
  // and weight. Names wider than 260 end in an ellipsis here, while title() gets them uncut.
  label->setText(label->fontMetrics().elidedText(name, Qt::ElideRight, 260));
  row->addWidget(label);
  return w;
}

// The time button and the on/off choice shared by both add forms. The holder joins `into` before
// it is filled, for the reason given in rebuild().
void DeviceActionsScreen::timeAndAction(QLayout* into) {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* w = new QWidget;
  into->addWidget(w);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  auto* time = new HalvixButton(t.text(tx::devicesScheduleTimeLabel, ScheduleParts::localTime(m_controller->addTime())),
                                [this] { fireAndForget(m_controller->pickAddTime(), QStringLiteral("schedule.time")); },
                                HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  time->setObjectName(QStringLiteral("schedule-add-time"));
  row->addWidget(time);
  // The position carries the meaning: 0 is on, 1 is off. Choosing the second entry calls back with
  // 1 and stores "off", so the two labels must keep this order.
  auto* action = new HalvixDropdown({t.text(tx::devicesScheduleTurnOn), t.text(tx::devicesScheduleTurnOff)},
                                    m_controller->addAction() == u"off" ? 1 : 0,
                                    [this](int i) { m_controller->setAddAction(i == 1 ? "off" : "on"); });
  action->setObjectName(QStringLiteral("schedule-add-action"));
  row->addWidget(action);
}

void DeviceActionsScreen::simpleAddForm(QBoxLayout* into) {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* box = new QWidget;
  auto* surface = new HvSurface(box);
  surface->setObjectName(QStringLiteral("schedule-simple-form"));
  into->addWidget(surface);
  auto* flow = new HalvixFlowLayout(8, 8, box);
  timeAndAction(flow);
  // `choices` and `labels` run in parallel: "every day" at index 0, then the days in week order.
  // Add or move an entry in one and the other must change the same way.
  QStringList choices{everyday()};
  choices += dayKeysInWeekOrder();
  // The keys stay the controller's; the reader sees the locale's words.
  QStringList labels{t.text(tx::devicesScheduleEveryday)};
  for (const QString& key : dayKeysInWeekOrder()) labels << ScheduleParts::dayLabel(key);
  // The index comes from the key list and is turned back into a key in the callback: the third day
  // of the week order sits at index 3. An index outside the list falls back to everyday(). The
  // lambda needs its own copy of `choices`, as the local one ends with this call.
  auto* day = new HalvixDropdown(labels, int(choices.indexOf(m_controller->simpleDay())), [this, choices](int i) {
    m_controller->setSimpleDay(choices.value(i, everyday()));
  });
  day->setObjectName(QStringLiteral("schedule-add-day"));
  flow->addWidget(day);
  // The day is asked for at the press, not captured at the build. "Every day" goes through the
  // same call, as just another key.
  auto* add = new HalvixButton(t.text(tx::devicesScheduleAdd), [this] { m_controller->addSlotForDay(m_controller->simpleDay()); },
                               HalvixButtonVariant::primary, HalvixButtonSize::sm);
  add->setObjectName(QStringLiteral("schedule-add"));
  flow->addWidget(add);
}

void DeviceActionsScreen::advancedAddForm(QBoxLayout* into) {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* box = new QWidget;
  auto* surface = new HvSurface(box);
  surface->setObjectName(QStringLiteral("schedule-advanced-form"));
  into->addWidget(surface);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(scheduleLabel(t.text(tx::devicesScheduleAddTimeslot), mainText, 15, 700));
  auto* line = new QWidget;
  column->addWidget(line);
  auto* flow = new HalvixFlowLayout(8, 8, line);
  timeAndAction(flow);
  for (const QString& day : dayKeysInWeekOrder()) {
    // Several chips can be on together: each toggles its own day in the controller's set. That is
    // why the Add button below passes no day.
    auto* chip = new HalvixChip(ScheduleParts::dayLabel(day), HalvixTone::neutral, m_controller->addDays().contains(day),
                                [this, day] { m_controller->toggleAddDay(day); });
    chip->setObjectName(QStringLiteral("schedule-chip-") + day);
    flow->addWidget(chip);
  }
  auto* add = new HalvixButton(t.text(tx::devicesScheduleAdd), [this] { m_controller->addSlot(); }, HalvixButtonVariant::primary,
                               HalvixButtonSize::sm);
  add->setObjectName(QStringLiteral("schedule-advanced-add"));
  flow->addWidget(add);
}

// The setup both tabs share. For day cards the name matters: restyleSlot() finds the list by
// "schedule-slots-" plus the day key.
ScheduleSlotList* DeviceActionsScreen::slotList(const QString& name) {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* list = new ScheduleSlotList(m_controller->socketIcon());
  list->setObjectName(name);
  list->setAccessibleName(title());
  list->setPartNames(t.text(tx::devicesScheduleEditTime), t.text(tx::commonDelete));
  return list;
}

// One flat list for the week. A row whose day is everyday() is handled by the slot's key, the
// others by day and row key. Those always get their day chip, since nothing else in this list
// tells which day they belong to.
QWidget* DeviceActionsScreen::simpleList() {
  auto* list = slotList(QStringLiteral("schedule-list"));
  QList<ScheduleSlotRow> rows;
  for (const FlatRow& r : m_controller->flatSchedule())
    rows.append(r.day == everyday() ? everydayRow(r.slot) : slotRow(r.day, r.slot, r.row, true));
  list->setRows(std::move(rows));
  return list;
}

QWidget* DeviceActionsScreen::advancedList() {
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("schedule-cards"));
  auto* flow = new HalvixFlowLayout(12, 12, w);
  // Worked out once here and handed to each card, because it needs the whole schedule and not a
  // single day.
  const QStringList common = commonKeys(m_controller->schedule());
  for (const QString& day : dayKeysInWeekOrder()) flow->addWidget(dayCard(day, common));
  return w;
}

// One day's card: the head with its switch and tools, then the slots or a "no entries" line. The
// callbacks copy the day key, since `day` is a reference that may not outlive the build.
QWidget* DeviceActionsScreen::dayCard(const QString& day, const QStringList& common) {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* head = new QHBoxLayout;
  auto* on = new HalvixCheckbox(m_controller->dayEnabled(day), [this, day](bool v) { m_controller->setDayEnabled(day, v); });
  on->setObjectName(QStringLiteral("schedule-day-switch-") + day);
  head->addWidget(on);
  head->addWidget(scheduleLabel(ScheduleParts::dayLabel(day), mainText, 14, 700));
  head->addStretch(1);
  auto* copy = ScheduleParts::iconButton(ScheduleGlyph::copy, t.text(tx::devicesScheduleCopyDay), [this, day] { m_controller->copyDay(day); });
  copy->setObjectName(QStringLiteral("schedule-copy-") + day);
  auto* paste = ScheduleParts::iconButton(ScheduleGlyph::paste, t.text(tx::devicesSchedulePasteDay), [this, day] { m_controller->pasteDay(day); });
  paste->setObjectName(QStringLiteral("schedule-paste-") + day);
  // This one is a coroutine and is started with fireAndForget(), while copy and paste are plain
  // calls.
  auto* add = ScheduleParts::iconButton(ScheduleGlyph::add, t.text(tx::devicesScheduleAddToDay), [this, day] {
    fireAndForget(m_controller->addSlotForDaySheet(day), QStringLiteral("schedule.add-to-day"));
  });
  add->setObjectName(QStringLiteral("schedule-add-to-") + day);
  head->addWidget(copy);
  head->addWidget(paste);
  head->addWidget(add);
  column->addLayout(head);
  const DaySlots& daySlots = m_controller->day(day);
  // An empty day has no ScheduleSlotList at all, so restyleSlot() finds nothing there and asks for
  // a rebuild.
  if (daySlots.isEmpty()) {
    auto* none = scheduleLabel(t.text(tx::devicesScheduleNoEntries), mutedText, 13);
    none->setObjectName(QStringLiteral("schedule-no-entries"));
    column->addWidget(none);
  } else {
    auto* list = slotList(QStringLiteral("schedule-slots-") + day);
    // Replaces the page title set by slotList(); otherwise the lists of all the cards would be
    // announced alike.
    list->setAccessibleName(ScheduleParts::dayLabel(day));
    QList<ScheduleSlotRow> rows;
    rows.reserve(daySlots.size());
    // A slot whose key is in `common` gets no chip, the rest are marked with their day. keyOf()
    // must be used on both sides of this comparison.
    for (const Held& h : daySlots) rows.append(slotRow(day, h.record, h.row, !common.contains(keyOf(h.record))));
    list->setRows(std::move(rows));
    column->addWidget(list);
  }
  auto* card = new HvSurface(content);
  card->setObjectName(QStringLiteral("schedule-day-") + day);
  // A fixed width gives the flow layout equal columns. Two cards side by side need 720 before the
  // gap; on a narrower page they stack.
  card->setFixedWidth(360);
  return card;
}

// Turns one stored slot into the row the list draws, callbacks included. `slot` is valid during
// this call, so the callbacks hold the day and the row key and look the slot up again when they
// need it.
ScheduleSlotRow DeviceActionsScreen::slotRow(const QString& day, const OrderedJson& slot, quint64 rowKey, bool showChip) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const bool master = m_controller->enabled();
  const bool active = flag(slot, "enabled");
  ScheduleSlotRow r;
  r.name = day + u'-' + text(slot, "id");
  // The key restyleSlot() searches for with indexOfKey(); without it a row could not be replaced
  // in place.
  r.key = rowKey;
  // An empty chip means "not shown", and restyleSlot() reads that choice back from the row.
  if (showChip) r.chip = ScheduleParts::dayLabel(day);
  r.active = t.text(tx::devicesScheduleActive);
  r.state = active ? Qt::Checked : Qt::Unchecked;
  r.tinted = active;
  r.text = rowText(slot, ScheduleParts::slotTime(text(slot, "time")), t);
  r.on = text(slot, "action") != u"off";
  r.boxEnabled = master;
  // Editing needs both the master switch and the slot to be on. With the master on and the slot
  // off, the row can still be ticked or deleted, but not edited.
  r.editEnabled = master && active;
  r.deleteEnabled = master;
  r.onToggle = [this, day, rowKey] {
    // The slot's state now, not as the row was drawn: two quick taps flip it twice.
    const DaySlots& held = m_controller->day(day);
    const auto it = std::find_if(held.begin(), held.end(), [rowKey](const Held& h) { return h.row == rowKey; });
    // The slot may have been removed since the row was drawn; the tap then does nothing.
    if (it == held.end()) return;
    OrderedJson change = OrderedJson::object();
    // For a slot that is on, the first tap sends false; a second tap before the redraw reads that
    // false and sends true. Taking `active` from the build would have sent false twice.
    change["enabled"] = !flag(it->record, "enabled");
    m_controller->updateSlot(day, rowKey, change);
  };
  r.onEdit = [this, day, rowKey] { fireAndForget(m_controller->editSlotSheet(day, rowKey), QStringLiteral("schedule.edit")); };
  r.onDelete = [this, day, rowKey] { m_controller->removeSlot(day, rowKey); };
  return r;
}

// The row for a slot listed under "every day". It has no row key, so its callbacks name the slot
// by keyOf(), copied because `slot` belongs to the caller's list.
ScheduleSlotRow DeviceActionsScreen::everydayRow(const OrderedJson& slot) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString key = keyOf(slot);
  const auto state = m_controller->everydayState(key);
  ScheduleSlotRow r;
  r.name = QStringLiteral("everyday-") + text(slot, "id");
  r.chip = t.text(tx::devicesScheduleEveryday);
  // On for all days gives a tick, on for some the half state, on for none an empty box.
  r.state = state == DeviceActionsController::EverydayState::all    ? Qt::Checked
            : state == DeviceActionsController::EverydayState::some ? Qt::PartiallyChecked
                                                                    : Qt::Unchecked;
  // The half state is tinted as well; just `none` leaves the row plain.
  r.tinted = state != DeviceActionsController::EverydayState::none;
  r.text = rowText(slot, ScheduleParts::slotTime(text(slot, "time")), t);
  r.on = text(slot, "action") != u"off";
  // The cycle is the controller's: a tap only asks for the next state.
  r.onToggle = [this, key] { m_controller->toggleEveryday(key); };
  r.onEdit = [this, key] { fireAndForget(m_controller->editEverydaySheet(key), QStringLiteral("schedule.edit-everyday")); };
  r.onDelete = [this, key] { m_controller->removeEveryday(key); };
  return r;
}

// The one-time switchings: the form for a new one, then a row for each one held. These rows are
// ordinary widgets, not a ScheduleSlotList, so restyleSlot() does not reach them and their changes
// show at the next rebuild.
void DeviceActionsScreen::oneTimeBox(QBoxLayout* into) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const auto* c = m_controller;
  const bool master = c->enabled();
  auto* content = new QWidget;
  auto* surface = new HvSurface(content);
  surface->setObjectName(QStringLiteral("schedule-onetime"));
  into->addWidget(surface);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(scheduleLabel(t.text(tx::devicesScheduleOneTimeTitle), mainText, 15, 700));
  column->addWidget(scheduleLabel(t.text(tx::devicesScheduleOneTimeSubtitle), mutedText, 12));
  auto* line = new QWidget;
  column->addWidget(line);
  auto* flow = new HalvixFlowLayout(8, 8, line);
  // The moment is optional and is read just when set; until then the button invites the user to
  // pick one.
  const QString picked = c->oneTimeAt() ? ScheduleParts::oneTimeLabel(oneTimeInstant(*c->oneTimeAt())) : t.text(tx::devicesSchedulePickDateTime);
  auto* pick = new HalvixButton(picked, [this] { fireAndForget(m_controller->pickOneTime(), QStringLiteral("schedule.pick")); },
                                HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  pick->setObjectName(QStringLiteral("onetime-pick"));
  pick->setEnabled(master);
  flow->addWidget(pick);
  auto* action = new HalvixDropdown({t.text(tx::devicesScheduleTurnOn), t.text(tx::devicesScheduleTurnOff)}, c->oneTimeAction() == u"off" ? 1 : 0,
                                    [this](int i) { m_controller->setOneTimeAction(i == 1 ? "off" : "on"); });
  action->setObjectName(QStringLiteral("onetime-action"));
  action->setEnabled(master);
  flow->addWidget(action);
  auto* add = new HalvixButton(t.text(tx::devicesScheduleAdd), [this] { m_controller->addOneTime(); }, HalvixButtonVariant::primary,
                               HalvixButtonSize::sm);
  add->setObjectName(QStringLiteral("onetime-add"));
  // Adding needs a picked moment as well as the master switch; the two inputs before it depend on
  // the switch alone.
  add->setEnabled(master && c->oneTimeAt().has_value());
  flow->addWidget(add);
  if (c->oneTimeInPast()) {
    auto* past = scheduleLabel(t.text(tx::devicesScheduleOneTimePast), [](const HalvixColors& k) { return k.alert; }, 12);
    past->setObjectName(QStringLiteral("onetime-past"));
    past->setWordWrap(true);
    column->addWidget(past);
  }
  for (const Held& h : c->oneTime()) {
    const bool active = flag(h.record, "enabled");
    // Copied out because `h` is a loop reference and the callbacks run long after the loop.
    const quint64 rowKey = h.row;
    auto* frame = new ScheduleRowFrame(active);
    // The frame's name carries the id, while the controls inside have the same names in each row.
    // To find one row's control, search from its frame.
    frame->setObjectName(QStringLiteral("onetime-") + text(h.record, "id"));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(8, 4, 8, 4);
    auto* box = new HalvixCheckbox(active, [this, rowKey](bool v) { m_controller->setOneTimeEnabled(rowKey, v); });
    box->setObjectName(QStringLiteral("onetime-enabled"));
    box->setEnabled(master);
    row->addWidget(box);
    if (!c->socketIcon().isEmpty()) row->addWidget(new SocketIcon(c->socketIcon(), text(h.record, "action") != u"off"));
    // The stretch gives the label the spare width and pushes the delete button to the end; on a
    // narrow page it is this text that shrinks.
    row->addWidget(rowLabel(h.record, ScheduleParts::oneTimeLabel(text(h.record, "atUtc")), t), 1);
    auto* remove = ScheduleParts::iconButton(ScheduleGlyph::bin, t.text(tx::commonDelete), [this, rowKey] { m_controller->removeOneTime(rowKey); });
    remove->setObjectName(QStringLiteral("onetime-delete"));
    remove->setEnabled(master);
    row->addWidget(remove);
    column->addWidget(frame);
  }
}

QWidget* DeviceActionsScreen::foot() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* w = new QWidget;
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  auto* save = new HalvixButton(t.text(tx::commonSave), [this] { fireAndForget(m_controller->save(), QStringLiteral("schedule.save")); });
  save->setObjectName(QStringLiteral("schedule-save"));
  save->setLoading(m_controller->saving());
  save->setEnabled(m_controller->canSave());
  // Kept so that restyleSlot() can update the button without a rebuild. Each rebuild points it at
  // the new one.
  m_save = save;
  row->addWidget(save);
  auto* clear = new HalvixButton(t.text(tx::devicesScheduleClearAll),
                                 [this] { fireAndForget(m_controller->clearAll(), QStringLiteral("schedule.clear")); },
                                 HalvixButtonVariant::danger);
  clear->setObjectName(QStringLiteral("schedule-clear"));
  row->addWidget(clear);
  row->addStretch(1);
  return w;
}

QCoro::Task<bool> DeviceActionsScreen::askClearAll() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* body = scheduleLabel(t.text(tx::devicesScheduleClearAllBody), mainText);
  body->setWordWrap(true);
  HalvixDialogOptions options;
  options.confirmVariant = HalvixButtonVariant::danger;
  options.cancelLabel = t.text(tx::commonCancel);
  const std::optional<bool> yes =
      co_await HalvixDialog::show<bool>(this, t.text(tx::devicesScheduleClearAllTitle), body, t.text(tx::devicesScheduleClearButton), options);
  // A dialog closed without an answer counts as no, so nothing is cleared by dismissing it.
  co_return yes.value_or(false);
}

// Shows the sheet for adding a slot to a day or editing one, and returns the chosen time and
// action, or nothing. `sheet` is taken by value, so the coroutine's frame has its own copy while
// the sheet is open.
QCoro::Task<std::optional<ScheduleSheetResult>> DeviceActionsScreen::showSheet(ScheduleSheet sheet) {
  QPointer<DeviceActionsScreen> self(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString heading = sheet.kind == ScheduleSheet::Kind::addToDay ? t.text(tx::devicesScheduleAddToDayTitle, sheet.day)
                                                                      : t.text(tx::devicesScheduleEditTitle);
  const QString confirm = sheet.kind == ScheduleSheet::Kind::addToDay ? t.text(tx::devicesScheduleAdd) : t.text(tx::commonSave);
  // The draft that the sheet's controls edit. It is shared because the dropdown, the time picker's
  // coroutine and this function each hold it, and no fixed one of them finishes last. The
  // controller sees nothing of it until the sheet is confirmed.
  auto local = std::make_shared<ScheduleSheetResult>(ScheduleSheetResult{sheet.time, sheet.action});
  const auto build = [self, local, heading, confirm](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    const AppLocalizations& tt = AppLocalizations::of(self.data());
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("schedule-sheet"));
    auto* column = new QVBoxLayout(panel);
    column->addWidget(scheduleLabel(heading, mainText, 16, 700));
    auto* row = new QHBoxLayout;
    // Made without a handler, because the handler needs a pointer to this very button and is set
    // once that exists.
    auto* time = new HalvixButton(tt.text(tx::devicesScheduleTimeLabel, ScheduleParts::localTime(local->time)), {},
                                  HalvixButtonVariant::secondary, HalvixButtonSize::sm);
    time->setObjectName(QStringLiteral("schedule-sheet-time"));
    QPointer<HalvixButton> timeButton(time);
    time->setOnPressed([self, local, timeButton] {
      // The inner coroutine takes its values as parameters, not as captures. Parameters are copied
      // into its frame, while this lambda object is a temporary that is gone after the first
      // suspension.
      fireAndForget(
          [](QPointer<DeviceActionsScreen> s, std::shared_ptr<ScheduleSheetResult> l, QPointer<HalvixButton> b) -> QCoro::Task<> {
            if (!s) co_return;
            const std::optional<QTime> picked = co_await ScheduleParts::pickTime(b ? static_cast<QWidget*>(b) : s.data(), l->time);
            // A cancelled picker leaves the draft's time as it was.
            if (!picked || !s) co_return;
            l->time = *picked;
            // The sheet, and the button with it, may have closed while the picker was open.
            if (b) b->setLabel(AppLocalizations::of(s.data()).text(tx::devicesScheduleTimeLabel, ScheduleParts::localTime(l->time)));
          }(self, local, timeButton),
          QStringLiteral("schedule.sheet-time"));
    });
    row->addWidget(time);
    auto* action = new HalvixDropdown({tt.text(tx::devicesScheduleTurnOn), tt.text(tx::devicesScheduleTurnOff)}, local->action == u"off" ? 1 : 0,
                                      [local](int i) { local->action = i == 1 ? QStringLiteral("off") : QStringLiteral("on"); });
    action->setObjectName(QStringLiteral("schedule-sheet-action"));
    row->addWidget(action);
    row->addStretch(1);
    // An empty QVariant reads as false below, so Cancel ends like a dismissed sheet.
    auto* cancel = new HalvixButton(tt.text(tx::commonCancel), [close] { close(QVariant()); }, HalvixButtonVariant::ghost,
                                    HalvixButtonSize::sm);
    cancel->setObjectName(QStringLiteral("schedule-sheet-cancel"));
    row->addWidget(cancel);
    auto* ok = new HalvixButton(confirm, [close] { close(QVariant(true)); }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
    ok->setObjectName(QStringLiteral("schedule-sheet-confirm"));
    row->addWidget(ok);
    column->addLayout(row);
    return panel;
  };
  // The sheet's own result is just yes or no; the values travel in `local`.
  const std::optional<QVariant> result = co_await HalvixBottomSheet::show<QVariant>(this, build, QString());
  // Three ways lead to "nothing": the page is gone, the sheet was dismissed, or Cancel was
  // pressed.
  if (!self || !result || !result->toBool()) co_return std::nullopt;
  const ScheduleSheetResult out = *local;
  co_return out;
}
