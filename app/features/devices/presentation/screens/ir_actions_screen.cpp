/*
 * Builds the page for one infrared device's weekly key schedule from the state of
 * IRActionsController. The title bar is made once, and the body below it is thrown away and made
 * again by rebuild, which puts together form and a dayCard for each day. Widget callbacks hand
 * input to the controller, and its changed signal leads through scheduleRender to a rebuild on a
 * later turn of the event loop. Typing a time takes a lighter way: timeEdited updates the add
 * button and the error text in place, so the field keeps its cursor and focus.
 */
#include "features/devices/presentation/screens/ir_actions_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/message_service.h"
#include "core/shared/utils/number_text.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/shared/widgets/device_screen_parts.h"
#include "core/widgets/pages/kept_scroll.h"
#include "features/devices/domain/socket_schedule.h"
#include "features/devices/presentation/controller/ir_actions_controller.h"
#include "features/devices/presentation/widgets/schedule_parts.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/common.h"
#include "l10n/keys/devices.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace SocketSchedule;

namespace {

// Plain text is forced because a QLabel left to itself guesses the format and would draw a key
// name that looks like markup as rich text.
QLabel* irScheduleLabel(const QString& text, std::function<QColor(const HalvixColors&)> color, int size = 14,
                        int weight = 400) {
  auto* l = DeviceScreenParts::label(text, std::move(color), size, weight);
  l->setTextFormat(Qt::PlainText);
  return l;
}

}  // namespace

void IRActionsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("IRActionsScreen"), [](const RouteTarget&, Route& route) -> QWidget* {
    return new IRActionsScreen(route.arguments());
  });
}

IRActionsScreen::IRActionsScreen(QVariant arguments, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ir-actions-screen"));
  // Becomes null when the page is destroyed, so closures that may run later can test it first.
  QPointer<IRActionsScreen> self(this);
  IRActionsPrompts prompts;
  // Answers false if the page is gone, and also if the dialog ends without a result, so replacing
  // needs an explicit confirmation. Nothing of the page is touched after the co_await, because it
  // may have been deleted while the dialog was open.
  prompts.confirmReplace = [self]() -> QCoro::Task<bool> {
    if (!self) co_return false;
    const AppLocalizations& t = AppLocalizations::of(self.data());
    auto* body = irScheduleLabel(t.text(tx::devicesIrScheduleReplace), [](const HalvixColors& c) { return c.text; });
    body->setWordWrap(true);
    HalvixDialogOptions options;
    options.cancelLabel = t.text(tx::commonCancel);
    const std::optional<bool> yes = co_await HalvixDialog::show<bool>(self, t.text(tx::devicesIrScheduleTitle, self->m_controller->label()),
                                                                      body, t.text(tx::commonSave), options);
    co_return yes.value_or(false);
  };
  // Made before the first rebuild, which reads from it. As a child of the page it is deleted along
  // with it.
  m_controller = new IRActionsController(std::move(prompts), this);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("ir-actions-app-bar"));
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(8, 8, 12, 8);
  // Does nothing when the page has no navigator or there is no page to go back to.
  auto* back = DeviceScreenParts::glyphButton(HalvixControlGlyph::back, AppLocalizations::of(this).text(tx::commonBack), [self] {
    Navigator* nav = self ? Navigator::of(self) : nullptr;
    if (nav && nav->canPop()) nav->pop();
  });
  back->setObjectName(QStringLiteral("ir-actions-back"));
  barRow->addWidget(back);
  m_title = irScheduleLabel(QString(), [](const HalvixColors& c) { return c.text; }, 18, 600);
  m_title->setObjectName(QStringLiteral("ir-actions-title"));
  barRow->addWidget(m_title, 1);
  page->addWidget(bar);
  auto* body = new QWidget;
  m_bodyLayout = new QVBoxLayout(body);
  m_bodyLayout->setContentsMargins(16, 8, 16, 16);
  page->addWidget(body, 1);

  connect(m_controller, &IRActionsController::changed, this, [this] { scheduleRender(); });
  // Both pointers are QPointers that turn null once their form is deleted, for instance after a
  // spinner has taken its place, hence the tests.
  connect(m_controller, &IRActionsController::timeEdited, this, [this] {
    if (m_add) m_add->setEnabled(m_controller->canAdd());
    if (m_time) m_time->setErrorText(timeProblem());
  });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { scheduleRender(); });
  // The background is painted by Qt from the palette's Window colour, so a new theme has to write
  // its colour there.
  HalvixContext::onThemeChanged(this, [this] {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, hv(this).bg);
    setPalette(pal);
  });
  // The page is drawn at once from the controller's first state. init waits for the next turn of
  // the event loop, when the constructor has finished, and is dropped if the page is deleted
  // before then.
  rebuild();
  QTimer::singleShot(0, this, [this, arguments] { m_controller->init(arguments); });
}

// Merges a burst of changes into one rebuild: the first call starts the timer, and later calls
// return until it fires. The delay matters too, as the call may come from a callback of a widget
// that rebuild is about to replace.
void IRActionsScreen::scheduleRender() {
  if (m_renderQueued) return;
  m_renderQueued = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the rebuild, so a change reported during it queues another one instead of
    // being lost.
    m_renderQueued = false;
    rebuild();
  });
}

void IRActionsScreen::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const auto* c = m_controller;
  // The title falls back to the id while the device has no label.
  m_title->setText(t.text(tx::devicesIrScheduleTitle, c->label().isEmpty() ? c->irId() : c->label()));
  int scroll = 0;
  if (m_content) {
    // Read before the old area is hidden. A spinner is no scroll area, so after a loading phase
    // the offset is 0 and the page starts at the top.
    if (auto* area = qobject_cast<QScrollArea*>(m_content.data())) scroll = KeptScroll::value(area->verticalScrollBar());
    // Hiding takes the old body out of view at once, while deleteLater keeps it alive until
    // control is back in the event loop, so a handler of its own can still finish.
    m_content->hide();
    m_content->deleteLater();
  }
  if (c->loading()) {
    m_content = DeviceScreenParts::centered(new HalvixSpinner(28));
    m_bodyLayout->addWidget(m_content, 1);
    return;
  }
  auto* column = new QWidget;
  auto* rows = new QVBoxLayout(column);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(12);
  // An error is placed above the form rather than instead of it, so after a failed save the plan
  // is still there and Save can be pressed again.
  if (c->error()) {
    QString text;
    switch (*c->error()) {
      case IRActionsError::loadFailed:
        text = t.text(tx::devicesIrLoadFailed);
        break;
      case IRActionsError::notLoggedIn:
        text = t.text(tx::devicesIrNotLoggedIn);
        break;
      case IRActionsError::saveFailed:
        text = t.text(tx::devicesScheduleSaveFailed);
        break;
    }
    auto* error = irScheduleLabel(text, [](const HalvixColors& k) { return k.alert; });
    error->setObjectName(QStringLiteral("ir-schedule-error"));
    error->setWordWrap(true);
    rows->addWidget(error);
  }
  auto* head = new QHBoxLayout;
  auto* master = new HalvixCheckbox(c->enabled(), [this](bool on) { m_controller->setEnabled(on); }, t.text(tx::devicesScheduleEnable));
  master->setObjectName(QStringLiteral("ir-schedule-enable"));
  head->addWidget(master);
  head->addStretch(1);
  auto* save = new HalvixButton(t.text(tx::commonSave), [this] { fireAndForget(m_controller->save(), QStringLiteral("ir-schedule.save")); },
                                HalvixButtonVariant::primary, HalvixButtonSize::sm);
  save->setObjectName(QStringLiteral("ir-schedule-save"));
  head->addWidget(save);
  rows->addLayout(head);
  rows->addWidget(form());
  // Days without entries get a card too, so each day can be switched on or off.
  for (const QString& day : dayKeysInWeekOrder()) rows->addWidget(dayCard(day));
  rows->addStretch(1);
  auto* area = clearScrollArea(column);
  m_content = area;
  m_bodyLayout->addWidget(area, 1);
  // Done last, when the new area has its content and its place in the layout.
  KeptScroll::restore(area->verticalScrollBar(), scroll);
}

// Makes a fresh add row and points m_time and m_add at its widgets, so that the timeEdited handler
// reaches the ones now on screen.
QWidget* IRActionsScreen::form() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const auto* c = m_controller;
  auto* line = new QWidget;
  line->setObjectName(QStringLiteral("ir-schedule-form"));
  auto* flow = new HalvixFlowLayout(8, 8, line);
  // Position 0 stands for weekdays and 1 for every day; the callback maps back with i == 1, so
  // picking the second entry calls setAllDays(true).
  auto* days = new HalvixDropdown({t.text(tx::devicesScheduleWeekdays), t.text(tx::devicesScheduleEveryday)}, c->addsEveryday() ? 1 : 0,
                                  [this](int i) { m_controller->setAllDays(i == 1); });
  days->setObjectName(QStringLiteral("ir-schedule-days"));
  flow->addWidget(days);
  HalvixTextFieldOptions options;
  options.label = t.text(tx::devicesIrTimeLabel);
  auto* time = new HalvixTextField(options);
  time->setObjectName(QStringLiteral("ir-schedule-time"));
  time->setFixedWidth(120);
  // Text and error are set before the callback is attached, so filling the field does not count as
  // an edit.
  time->setText(c->time());
  time->setErrorText(timeProblem());
  time->setOnChanged([this](const QString& text) { m_controller->setTime(text); });
  m_time = time;
  flow->addWidget(time);
  // The callback keeps its own copy of the list, so an index means the key that was on offer even
  // if the controller's list has changed since. With keys "power" and "mute", index 1 sets "mute";
  // a current key outside the list leaves nothing selected.
  QStringList keys = c->keys();
  auto* key = new HalvixDropdown(keys, keys.contains(c->key()) ? std::optional<int>(int(keys.indexOf(c->key()))) : std::nullopt,
                                 [this, keys](int i) {
                                   if (i >= 0 && i < keys.size()) m_controller->setKey(keys.at(i));
                                 });
  key->setObjectName(QStringLiteral("ir-schedule-key"));
  // Read by what it picks, also while the remote has no keys to offer.
  key->combo()->setAccessibleName(t.text(tx::devicesIrScheduleKeyLabel));
  flow->addWidget(key);
  auto* add = new HalvixButton(t.text(tx::devicesScheduleAdd), [this] { m_controller->addSlot(); }, HalvixButtonVariant::primary,
                               HalvixButtonSize::sm);
  add->setObjectName(QStringLiteral("ir-schedule-add"));
  add->setEnabled(c->canAdd());
  m_add = add;
  flow->addWidget(add);
  return line;
}

// A time is fine exactly when normalizedTime can make a value of it for the current locale.
// Otherwise the message names the limits 00:00 and 23:59, written in the locale's own way.
std::optional<QString> IRActionsScreen::timeProblem() const {
  const AppLocalizations& t = AppLocalizations::of(this);
  if (IRActionsController::normalizedTime(m_controller->time(), t.localeName())) return std::nullopt;
  return t.text(tx::devicesIrTimeInvalid, NumberText::written(t.localeName(), QStringLiteral("00:00")),
                NumberText::written(t.localeName(), QStringLiteral("23:59")));
}

QWidget* IRActionsScreen::dayCard(const QString& day) {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* head = new QHBoxLayout;
  auto* on = new HalvixCheckbox(m_controller->dayEnabled(day), [this, day](bool v) { m_controller->setDayEnabled(day, v); });
  on->setObjectName(QStringLiteral("ir-day-switch-") + day);
  on->setAccessibleName(ScheduleParts::dayLabel(day));
  head->addWidget(on);
  head->addWidget(irScheduleLabel(ScheduleParts::dayLabel(day), [](const HalvixColors& k) { return k.text; }, 14, 700));
  head->addStretch(1);
  column->addLayout(head);
  // A reference into the controller's data, used during this call alone; the callbacks below keep
  // copies of what they need.
  const DaySlots& entries = m_controller->day(day);
  if (entries.isEmpty())
    column->addWidget(irScheduleLabel(t.text(tx::devicesScheduleNoEntries), [](const HalvixColors& k) { return k.textMuted; }, 13));
  for (const Held& h : entries) {
    // Copied because h ends with the loop pass. Deleting goes by this row value and not by the
    // position in the list or the record's id.
    const quint64 rowKey = h.row;
    auto* row = new QWidget;
    // A day key "mon" and a record id "7" give the name "mon-7".
    row->setObjectName(day + u'-' + text(h.record, "id"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* chip = new HalvixChip(ScheduleParts::slotTime(text(h.record, "time")));
    chip->setObjectName(QStringLiteral("ir-slot-time"));
    line->addWidget(chip);
    auto* key = irScheduleLabel(text(h.record, "key"), [](const HalvixColors& k) { return k.text; });
    key->setObjectName(QStringLiteral("ir-slot-key"));
    line->addWidget(key, 1);
    auto* remove = ScheduleParts::iconButton(ScheduleGlyph::bin, t.text(tx::commonDelete), [this, day, rowKey] {
      m_controller->removeSlot(day, rowKey);
    });
    remove->setObjectName(QStringLiteral("ir-slot-delete"));
    // Adds the day and time to the word for delete, since a screen reader would otherwise announce
    // the same name for every bin on the page.
    remove->setAccessibleName(t.text(tx::a11yControlFor, t.text(tx::commonDelete),
                                     t.text(tx::a11yDevicePart, ScheduleParts::dayLabel(day),
                                            ScheduleParts::slotTime(text(h.record, "time")))));
    line->addWidget(remove);
    column->addWidget(row);
  }
  auto* card = new HvSurface(content);
  card->setObjectName(QStringLiteral("ir-day-") + day);
  return card;
}
