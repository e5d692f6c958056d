/*
 * Builds the reminders page and refills its list from the controller's state. build() makes the
 * lasting frame once: scroll area, scaffold and button. render() empties the list layout and fills
 * it anew, so cards are replaced rather than updated. Controller, theme and language changes go
 * through scheduleRender(), which folds them into one queued render(). Presses start openDialog(),
 * confirmRemove() or a load as detached tasks, and their effect comes back to the page through the
 * controller's changed signal.
 */
#include "features/reminders/presentation/screens/reminders_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/design_system/widgets/halvix_pickers.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/route.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/reminders/presentation/widgets/reminder_card.h"
#include "features/reminders/presentation/widgets/reminder_dialog.h"
#include "l10n/keys/common.h"
#include "l10n/keys/core.h"
#include "l10n/keys/dashboard.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The same path under which RemindersModule::install registers the page; build() gives it to the
// scaffold as the current route.
const QString kRemindersRoute = QStringLiteral("/dashboard/reminders");

struct RemindersPrompts {
  RemindersController::DayPrompt day;
  RemindersController::TimePrompt time;
};

// One set of prompts for the whole process, made on first use. setPrompts() writes it and
// openDialog() reads it at each opening, so a change reaches the next dialog and not one that is
// already open.
RemindersPrompts& remindersPrompts() {
  static RemindersPrompts prompts;
  return prompts;
}

QCoro::Task<std::optional<QDate>> remindersPickDay(QPointer<QWidget> context, QDate initial, QDate first, QDate last) {
  // The widget may have gone before the picker is asked for; that counts as no choice, the same
  // empty result the caller has to handle anyway.
  if (!context) co_return std::nullopt;
  const AppLocalizations& t = AppLocalizations::of(context);
  const HalvixPickers::DayPick pick{t.text(tx::corePickDateTime), t.text(tx::commonOk), initial, first, last,
                                    QStringLiteral("reminder-date-picker")};
  const std::optional<QDate> day = co_await HalvixPickers::pickDay(context, pick);
  co_return day;
}

QCoro::Task<std::optional<QTime>> remindersPickTime(QPointer<QWidget> context, QTime initial) {
  if (!context) co_return std::nullopt;
  const AppLocalizations& t = AppLocalizations::of(context);
  const HalvixPickers::TimePick pick{t.text(tx::corePickDateTime), t.text(tx::commonOk), initial,
                                     QStringLiteral("reminder-time-picker")};
  const std::optional<QTime> time = co_await HalvixPickers::pickTime(context, pick);
  co_return time;
}

// The colour comes as a function of the theme's colours and not as a value, so the theme callback
// can work it out again for each theme. The label has no parent until a layout takes it.
QLabel* remindersText(const QString& text, const char* name, int weight, qreal size,
                      QColor (*color)(const HalvixColors&)) {
  auto* l = new QLabel(text);
  l->setObjectName(QLatin1String(name));
  // Keeps markup in the text literal; by default a QLabel would guess and could render it as rich
  // text.
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  HalvixContext::onThemeChanged(l, [l, weight, size, color] {
    HalvixPaint::styleLabel(l, HalvixPaint::font(QStringLiteral("Inter"), weight, size), color(hv(l)));
  });
  return l;
}

}  // namespace

void RemindersScreen::registerRoute() {
  // The name ties this builder to the route that RemindersModule::install declares, so both
  // strings have to match. The new screen has no parent and belongs to whoever called the builder.
  AppRoutes::setScreenBuilder(QStringLiteral("RemindersScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new RemindersScreen; });
}

void RemindersScreen::setPrompts(RemindersController::DayPrompt day, RemindersController::TimePrompt time) {
  remindersPrompts() = {std::move(day), std::move(time)};
}

// The controller is a child of the screen and ends with it. init() starts after build(), when the
// changed signal is connected and the list layout exists for render() to fill.
RemindersScreen::RemindersScreen(QWidget* parent) : QWidget(parent), m_controller(new RemindersController(this)) {
  build();
  fireAndForget(m_controller->init(), QStringLiteral("reminders.init"));
}

// The controller is held as a plain pointer and not reparented, so its owner has to keep it alive
// as long as the screen.
RemindersScreen::RemindersScreen(RemindersController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  build();
}

void RemindersScreen::build() {
  setObjectName(QStringLiteral("reminders-screen"));
  const AppLocalizations& t = AppLocalizations::of(this);
  m_list = new QWidget;
  m_list->setObjectName(QStringLiteral("reminders-list"));
  m_listLayout = new QVBoxLayout(m_list);
  m_listLayout->setContentsMargins(16, 16, 16, 88);
  m_listLayout->setSpacing(10);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("reminders-scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  // The list takes the width of the viewport, so long texts wrap instead of needing the horizontal
  // scroll bar that is switched off below.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  m_list->setAutoFillBackground(false);
  // Takes ownership of the list. Qt wants the widget's layout to be in place before this call,
  // which is why m_listLayout is made first.
  scroll->setWidget(m_list);

  auto* create = new HalvixButton(t.text(tx::coreNewReminder), [this] {
    fireAndForget(openDialog(std::nullopt), QStringLiteral("reminders.new"));
  });
  create->setObjectName(QStringLiteral("reminders-new"));
  create->setIcon(HalvixGlyphs::icon(HalvixGlyph::add));
  create->setToolTip(t.text(tx::coreNewReminder));
  create->setAccessibleName(t.text(tx::coreNewReminder));

  DashboardScaffoldOptions options;
  options.titleText = tx::coreNavReminders;
  options.currentRoute = kRemindersRoute;
  options.body = scroll;
  options.floatingActionButton = create;
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);

  // The button is handed to the scaffold, so the language callback holds it guarded and checks it
  // before use.
  QPointer<HalvixButton> createRef(create);
  connect(m_controller, &RemindersController::changed, this, [this] { scheduleRender(); });
  // Cards draw their icons in colours read at construction, so a new theme needs new cards and not
  // just restyled labels.
  HalvixContext::onThemeChanged(this, [this] { scheduleRender(); });
  // The title and the button are made once and get their new texts in place; the list gets its
  // texts through a fresh render.
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this, createRef] {
    const AppLocalizations& texts = AppLocalizations::of(this);
    m_scaffold->setTitle(texts.text(tx::coreNavReminders));
    if (createRef) {
      createRef->setLabel(texts.text(tx::coreNewReminder));
      createRef->setToolTip(texts.text(tx::coreNewReminder));
      createRef->setAccessibleName(texts.text(tx::coreNewReminder));
    }
    scheduleRender();
  });
  render();
}

QCoro::Task<> RemindersScreen::openDialog(std::optional<Reminder> reminder) {
  // Has to come before ReminderDialog::show, which reads from the controller whether a reminder is
  // being edited and what the fields start with.
  m_controller->openDialog(reminder);
  QPointer<QWidget> self(this);
  RemindersController::DayPrompt day = remindersPrompts().day;
  // The lambda is no coroutine itself: it passes the guard by value to remindersPickDay, whose
  // frame keeps its own copy. A suspended picker therefore does not depend on the lambda still
  // existing.
  if (!day) day = [self](QDate initial, QDate first, QDate last) { return remindersPickDay(self, initial, first, last); };
  RemindersController::TimePrompt time = remindersPrompts().time;
  if (!time) time = [self](QTime initial) { return remindersPickTime(self, initial); };
  co_await ReminderDialog::show(this, m_controller, std::move(day), std::move(time));
}

QCoro::Task<> RemindersScreen::confirmRemove(Reminder reminder) {
  // The screen can be destroyed while the question is open, so it is checked through this guard
  // before m_controller is touched again.
  QPointer<RemindersScreen> self(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  // The title keeps its own direction inside a sentence of the other.
  const QString title = QChar(0x2068) + ReminderCard::shownTitle(reminder.title) + QChar(0x2069);
  auto* body = new QLabel(t.text(tx::coreDeleteReminderBody, title));
  body->setObjectName(QStringLiteral("reminder-delete-question"));
  // The question contains the user's own title, which must not be read as markup.
  body->setTextFormat(Qt::PlainText);
  body->setWordWrap(true);
  HalvixDialogOptions options;
  options.confirmVariant = HalvixButtonVariant::danger;
  options.cancelLabel = t.text(tx::commonCancel);
  const std::optional<bool> yes =
      co_await HalvixDialog::show<bool>(this, t.text(tx::coreDeleteReminderTitle), body, t.text(tx::commonDelete), options);
  // The answer has three forms: true, false, and empty when the dialog closed without one. Just
  // true goes on to the removal.
  if (!self || yes != std::optional<bool>(true)) co_return;
  co_await m_controller->remove(reminder.id);
}

// Rebuilt after the event that changed the state, never under a card's own press.
void RemindersScreen::scheduleRender() {
  // Several changes before the event loop runs again need one rebuild: three signals in a row set
  // the flag once and queue a single render().
  if (m_renderPending) return;
  m_renderPending = true;
  QMetaObject::invokeMethod(this, [this] {
    // Cleared before render(), so a change announced during the rebuild queues another pass
    // instead of being dropped.
    m_renderPending = false;
    render();
  }, Qt::QueuedConnection);
}

// Call it with loadError() set, as render() does; the message is read from the optional without a
// check.
QWidget* RemindersScreen::errorCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("reminders-error"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 4);
  column->setSpacing(8);
  column->addWidget(remindersText(*m_controller->loadError(), "reminders-error-text", 400, 14,
                                  [](const HalvixColors& c) { return c.alert; }));
  auto* retry = new HalvixButton(t.text(tx::dashboardTryAgain), [this] {
    fireAndForget(m_controller->load(), QStringLiteral("reminders.retry"));
  }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  retry->setObjectName(QStringLiteral("reminders-retry"));
  column->addWidget(retry, 0, Qt::AlignLeading);
  return box;
}

void RemindersScreen::render() {
  // takeAt() hands over the layout item, and deleting the item does not delete its widget, so both
  // are deleted here. Stretches and spacings have no widget, and deleting null does nothing.
  while (QLayoutItem* item = m_listLayout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const AppLocalizations& t = AppLocalizations::of(this);
  // The spinner stands in for an empty page. A reload over reminders already known keeps showing
  // them, and a load error takes precedence over the spinner.
  if (m_controller->loading() && m_controller->reminders().isEmpty() && !m_controller->loadError()) {
    auto* spinner = new HalvixSpinner(28);
    spinner->setObjectName(QStringLiteral("reminders-loading"));
    // The stretches of 1 and 2 share the free height: with 300 pixels to spare, 100 go above the
    // spinner and 200 below.
    m_listLayout->addStretch(1);
    m_listLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_listLayout->addStretch(2);
    return;
  }
  // One reading of the clock serves both lists, so they are split at the same moment.
  const QDateTime now = Clock::instance().nowUtc().toLocalTime();
  const QList<Reminder> upcoming = m_controller->upcoming(now);
  const QList<Reminder> past = m_controller->past(now);
  const auto card = [this](const Reminder& r) -> QWidget* {
    const QString id = r.id;
    // The callbacks run long after render() has returned and its lists are gone, so they hold a
    // copy of the reminder and not a reference.
    const Reminder copy = r;
    return new ReminderCard(
        r, m_controller->isBusy(id),
        [this, copy] { fireAndForget(openDialog(copy), QStringLiteral("reminders.edit")); },
        [this, copy] { fireAndForget(confirmRemove(copy), QStringLiteral("reminders.delete")); });
  };
  if (m_controller->loadError()) m_listLayout->addWidget(errorCard());
  // Example: a failed reload that kept three past reminders still shows this line under the error,
  // because the list is known and has nothing upcoming.
  if (upcoming.isEmpty()) {
    // A failed first load says so above; "none" would claim the list is known.
    if (!m_controller->loadError() || !m_controller->reminders().isEmpty())
      m_listLayout->addWidget(remindersText(t.text(tx::coreNoUpcomingReminders), "reminders-none", 400, 14,
                                            [](const HalvixColors& c) { return c.textMuted; }));
  }
  for (const Reminder& r : upcoming) m_listLayout->addWidget(card(r));
  if (!past.isEmpty()) {
    if (!m_controller->showPast()) {
      // The press just tells the controller. The past cards appear in a later render() that finds
      // showPast() true.
      auto* more = new HalvixButton(t.text(tx::coreLoadPastReminders), [this] { m_controller->revealPast(); },
                                    HalvixButtonVariant::secondary, HalvixButtonSize::md);
      more->setObjectName(QStringLiteral("reminders-load-past"));
      more->setFullWidth(true);
      m_listLayout->addWidget(more);
    } else {
      m_listLayout->addSpacing(8);
      m_listLayout->addWidget(remindersText(t.text(tx::corePastReminders), "reminders-past-heading", 600, 16,
                                            [](const HalvixColors& c) { return c.text; }));
      for (const Reminder& r : past) m_listLayout->addWidget(card(r));
    }
  }
  // Takes up the spare height, so that a few cards stay at the top at their own size.
  m_listLayout->addStretch(1);
}
