/*
 * Draws the list of AI calls and turns taps on it into actions. The screen owns the controller,
 * and each change there hands the lists to the page, which discards its widgets and builds them
 * anew. The page keeps the list as functions that each make one row, and runs them in steps as
 * scrolling nears the end of what is made. Taps travel back through the Actions callbacks to the
 * screen, which opens the console, a record, the settings or the place-a-call sheet. Those
 * callbacks, and the screen's own code after a wait, first check that the screen still exists.
 */
#include "features/ai_calls/presentation/screens/ai_calls_screen.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_script_text.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/message_format.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/voice_assist/ai_call_labels.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/ai_calls/presentation/controller/ai_calls_controller.h"
#include "features/ai_calls/presentation/widgets/ai_call_place_sheet.h"
#include "features/ai_calls/presentation/widgets/ai_call_views.h"
#include "features/calls/services/call_push_bridge.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/msg.h"

#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr const char* aiCallsRoute = "/ai/calls";
// About a screenful of rows at the window's usual height.
constexpr qsizetype aiCallsRowsPerStep = 12;

// Plain text, so a callee's name or a call's reason that contains markup is shown as typed instead
// of being interpreted.
QLabel* aiPageLabel(const QString& text, QWidget* parent, qreal px, int weight, const QColor& color, const char* name) {
  auto* label = new HalvixTextLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(text);
  label->setObjectName(QString::fromLatin1(name));
  HalvixPaint::styleLabel(label, HalvixPaint::font(QStringLiteral("Inter"), weight, px), color);
  return label;
}

// The glyph's name is kept as a property because a pixmap can't be asked what it shows. The parent
// must not be null: its pixel ratio sizes the pixmap.
QLabel* aiPageIcon(const QString& glyph, int size, const QColor& color, QWidget* parent) {
  auto* icon = new QLabel(parent);
  icon->setObjectName(QStringLiteral("ai-calls-icon"));
  icon->setProperty("glyph", glyph);
  icon->setPixmap(NavGlyphs::pixmap(glyph, size, color, parent->devicePixelRatioF()));
  icon->setAlignment(Qt::AlignCenter);
  return icon;
}

// A label on a rounded fill of its own: the live call's avatar and chip.
// Painted rather than styled, as each of a list's cards has them.
class AiFilledLabel final : public QLabel {
public:
  AiFilledLabel(const QColor& fill, qreal radius, QWidget* parent) : QLabel(parent), m_fill(fill), m_radius(radius) {}

protected:
  void paintEvent(QPaintEvent* event) override {
    {
      // The painter sits in its own block so that it ends before QLabel::paintEvent opens another;
      // a widget can have only one active painter at a time. The fill goes first, so the text or
      // pixmap lands on top of it.
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(m_fill);
      p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }
    QLabel::paintEvent(event);
  }

private:
  QColor m_fill;
  qreal m_radius;
};

// A row that runs `onTap` on a click inside it, when it has one.
class AiTapRow final : public QWidget {
public:
  AiTapRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
    // Tests the member, as the parameter has been moved from. A row without an action gets neither
    // the hand cursor nor the accessible press.
    if (m_onTap) {
      setCursor(Qt::PointingHandCursor);
      HalvixAccessibility::pressedByClick(this);
    }
  }

protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QWidget::mouseReleaseEvent(event);
    // A press that is dragged off the row and released outside does nothing, which lets the user
    // back out of a tap.
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_onTap();
  }

private:
  std::function<void()> m_onTap;
};

// The glyph of a past call's outcome.
QString aiOutcomeGlyph(const AiCall& call) {
  // Checked before the end reason, so whatever end reason a refused call carries has no say. End
  // reasons without a case of their own get the phone.
  if (call.isBlocked()) return QStringLiteral("close");
  switch (call.endReason) {
    case AiCallEndReason::objectiveMet: return QStringLiteral("check");
    case AiCallEndReason::voicemail: return QStringLiteral("chat");
    case AiCallEndReason::creditExhausted: return QStringLiteral("wallet");
    default: return QStringLiteral("phone");
  }
}

QWidget* aiSectionHeader(const QString& text, const char* name, QWidget* parent) {
  auto* label = aiPageLabel(text, parent, 13, 600, hv(parent).textMuted, name);
  label->setContentsMargins(16, 16, 16, 6);
  return label;
}

QWidget* aiLiveCard(const AiCall& call, const std::function<void(const AiCall&)>& open, QWidget* parent) {
  const AppLocalizations& t = AppLocalizations::of(parent);
  const HalvixColors c = hv(parent);
  // Checked for each card even though the list is meant to hold running calls only: the page takes
  // its lists from outside. When false, the row gets an empty function, so it has no hand cursor,
  // no tap and no chevron.
  const bool canOpen = !call.isBlocked() && call.state != AiCallState::ended;
  // The call is captured by value, since the tap comes long after the list it was read from may
  // have been replaced. The row starts without a parent and is handed to the surface at the end.
  auto* row = new AiTapRow(canOpen ? std::function<void()>([open, call] { open(call); }) : std::function<void()>(), nullptr);
  row->setObjectName(QStringLiteral("ai-calls-live-") + call.id);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(12, 10, 12, 10);
  line->setSpacing(12);
  // A radius of 20 on the fixed 40 by 40 size makes the fill a circle.
  auto* avatar = new AiFilledLabel(c.primarySoft, 20, row);
  avatar->setObjectName(QStringLiteral("ai-calls-icon"));
  avatar->setProperty("glyph", QStringLiteral("phone"));
  avatar->setPixmap(NavGlyphs::pixmap(QStringLiteral("phone"), 20, c.primary, row->devicePixelRatioF()));
  avatar->setAlignment(Qt::AlignCenter);
  avatar->setFixedSize(40, 40);
  line->addWidget(avatar, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addWidget(aiPageLabel(call.calleeLabel, row, 15, 600, c.text, "ai-calls-live-title"));
  if (call.objective && !call.objective->reason.isEmpty())
    texts->addWidget(aiPageLabel(call.objective->reason, row, 13, 400, c.textMuted, "ai-calls-live-reason"));
  auto* chip = new AiFilledLabel(c.primarySoft, 8, row);
  chip->setTextFormat(Qt::PlainText);
  chip->setText(AiCallTransportL10n::localizedLabel(call.transport, t) + QStringLiteral("  ·  ") +
                AiCallStateL10n::localizedLabel(call.state, t));
  chip->setObjectName(QStringLiteral("ai-calls-live-chip"));
  HalvixPaint::styleLabel(chip, HalvixPaint::font(QStringLiteral("Inter"), 500, 12), c.primary);
  // Arabic marks above and below the line keep their room, as on the page's other labels.
  const int room = HalvixScriptText::usesRtlScript(chip->text()) ? int(std::ceil(QFontInfo(chip->font()).pixelSize() * 0.2)) : 0;
  // With a font that resolves to 12 pixels, 12 * 0.2 = 2.4 rounds up to 3, so right-to-left text
  // gets 2 + 3 = 5 above and below, and other text gets 2.
  chip->setContentsMargins(8, 2 + room, 8, 2 + room);
  auto* chipRow = new QHBoxLayout;
  chipRow->addWidget(chip);
  // The stretch takes the spare width; without it the chip's fill would run across the whole
  // column.
  chipRow->addStretch(1);
  texts->addLayout(chipRow);
  line->addLayout(texts, 1);
  if (canOpen) {
    auto* chevron = new QLabel(row);
    chevron->setObjectName(QStringLiteral("ai-calls-live-chevron"));
    chevron->setPixmap(NavGlyphs::pixmap(QStringLiteral("chevron_right"), 18, c.textMuted, row->devicePixelRatioF(),
                                         parent->layoutDirection()));
    line->addWidget(chevron, 0, Qt::AlignVCenter);
  }
  auto* card = new HvSurface(row, parent);
  card->setObjectName(QStringLiteral("ai-calls-live-card"));
  return card;
}

// Unlike a live card, every row here can be tapped, refused calls included, as each has a record
// to open.
QWidget* aiHistoryRow(const AiCall& call, const std::function<void(const AiCall&)>& open, QWidget* parent) {
  const AppLocalizations& t = AppLocalizations::of(parent);
  const HalvixColors c = hv(parent);
  auto* row = new AiTapRow([open, call] { open(call); }, parent);
  row->setObjectName(QStringLiteral("ai-calls-history-") + call.id);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(16, 8, 16, 8);
  line->setSpacing(12);
  auto* icon = aiPageIcon(aiOutcomeGlyph(call), 20, call.isBlocked() ? c.alert : c.primary, row);
  icon->setFixedSize(28, 28);
  line->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(aiPageLabel(call.calleeLabel, row, 15, 500, c.text, "ai-calls-history-title"));
  // A refused call shows why it was not placed. Only a call that went through shows its outcome
  // and credits and, in a line of its own, the points left unsaid: "price" and "date" read "price,
  // date".
  if (call.isBlocked()) {
    texts->addWidget(aiPageLabel(t.text(tx::aiCallsNotPlaced, aiCallBlockedLabel(t, call.blockedReason)), row, 13, 400, c.textMuted,
                                 "ai-calls-history-subtitle"));
  } else {
    texts->addWidget(aiPageLabel(t.text(tx::aiCallsOutcomeAndCredits, AiCallEndReasonL10n::localizedLabel(call.endReason, t),
                                                            call.creditsCharged),
                                 row, 13, 400, c.textMuted, "ai-calls-history-subtitle"));
    if (call.hasUndeliveredPoints())
      texts->addWidget(aiPageLabel(t.text(tx::aiCallsDidntMention, call.undelivered.join(QStringLiteral(", "))), row, 12, 400,
                                   c.alert, "ai-calls-history-undelivered"));
  }
  line->addLayout(texts, 1);
  return row;
}

}  // namespace

AiCallsPage::AiCallsPage(Actions actions, QWidget* parent) : QWidget(parent), m_actions(std::move(actions)) {
  setObjectName(QStringLiteral("ai-calls-page"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("ai-calls-scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  // The body follows the viewport's width, so long labels wrap instead of running off the side,
  // where no scroll bar would reach them.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("ai-calls-body"));
  m_column = new QVBoxLayout(body);
  m_column->setContentsMargins(12, 0, 12, 88);
  m_column->setSpacing(6);
  scroll->setWidget(body);
  root->addWidget(scroll);
  m_scroll = scroll;
  // Rows are made about a screenful at a time as the list scrolls within
  // half a screen of the end of what is made (or the window is taller than
  // it), so a long history shows at once.
  QScrollBar* bar = scroll->verticalScrollBar();
  // Scrolling alone is not enough. Inserted rows change the bar's range once they are laid out,
  // and that signal runs the check again, so steps follow one another until the content reaches
  // far enough past the viewport or the rows run out.
  connect(bar, &QScrollBar::valueChanged, this, [this] { makeRowsNearEnd(); });
  connect(bar, &QScrollBar::rangeChanged, this, [this] { makeRowsNearEnd(); });
}

// Makes `atLeast` rows or one step, whichever is more, and stops at the end of the list. With 31
// entries and nothing made, a call with 0 makes 12, the next step brings it to 24, and the last
// one makes the remaining 7.
void AiCallsPage::makeMoreRows(qsizetype atLeast) {
  const qsizetype end = qMin(m_rows.size(), m_made + qMax(atLeast, aiCallsRowsPerStep));
  // The number of rows made is also the place of the next one in the column, in front of the
  // closing stretch. This holds only while the column contains nothing but the made rows and that
  // stretch.
  for (; m_made < end; ++m_made) m_column->insertWidget(int(m_made), m_rows[m_made]());
}

void AiCallsPage::makeRowsNearEnd() {
  // Also ends the check for the empty and failed states, which leave no rows to make.
  if (m_made >= m_rows.size()) return;
  const QScrollBar* bar = m_scroll->verticalScrollBar();
  // With a maximum of 2000 and a viewport 800 high, more rows are made from 1600 on. When
  // everything fits, the maximum is 0 and the test holds at once, which is how a tall window gets
  // filled.
  if (bar->value() >= bar->maximum() - m_scroll->viewport()->height() / 2) makeMoreRows(aiCallsRowsPerStep);
}

// Rebuilds the whole column. The order matters: old widgets out, row functions and count reset,
// stretch added, and only then the first rows made in front of it.
void AiCallsPage::setCalls(const QList<AiCall>& live, const QList<AiCall>& history, bool loadFailed) {
  while (QLayoutItem* item = m_column->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      // Deleted later, not now: this can run inside a click on one of these widgets. Retry, for
      // instance, starts a refresh whose first notice leads straight back here while the button is
      // still handling its click. Hiding it takes it off the page until then.
      w->deleteLater();
    }
    // takeAt() hands the layout item over to the caller; a stretch is an item without a widget and
    // is freed here too.
    delete item;
  }
  // A new list makes at least as many rows as the last one showed: the
  // place it was scrolled to stays.
  const qsizetype shown = m_made;
  m_rows.clear();
  m_made = 0;
  QWidget* body = m_column->parentWidget();
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // One placeholder serves both cases: a failed read offers a retry, while a good but empty answer
  // explains the page and links to the settings.
  if (live.isEmpty() && history.isEmpty()) {
    auto* empty = new QWidget(body);
    empty->setObjectName(loadFailed ? QStringLiteral("ai-calls-failed") : QStringLiteral("ai-calls-empty"));
    auto* column = new QVBoxLayout(empty);
    column->setContentsMargins(24, 48, 24, 24);
    column->setSpacing(12);
    column->addWidget(aiPageIcon(loadFailed ? QStringLiteral("cloud_off") : QStringLiteral("support"), 56, c.textMuted, empty));
    if (loadFailed) {
      auto* text = aiPageLabel(t.text(tx::aiCallsLoadFailed), empty, 15, 500, c.text, "ai-calls-failed-text");
      text->setAlignment(Qt::AlignCenter);
      column->addWidget(text);
      auto* retry = new HalvixButton(t.text(tx::msgRetry), m_actions.retry, HalvixButtonVariant::primary, HalvixButtonSize::sm, empty);
      retry->setObjectName(QStringLiteral("ai-calls-retry"));
      column->addWidget(retry, 0, Qt::AlignHCenter);
    } else {
      auto* title = aiPageLabel(t.text(tx::aiCallsEmptyTitle), empty, 18, 600, c.text, "ai-calls-empty-title");
      title->setAlignment(Qt::AlignCenter);
      column->addWidget(title);
      auto* text = aiPageLabel(t.text(tx::aiCallsEmptyBody), empty, 14, 400, c.textMuted, "ai-calls-empty-body");
      text->setAlignment(Qt::AlignCenter);
      column->addWidget(text);
      auto* settings = new HalvixButton(t.text(tx::aiCallsSettings), m_actions.openSettings, HalvixButtonVariant::secondary,
                                        HalvixButtonSize::sm, empty);
      settings->setObjectName(QStringLiteral("ai-calls-empty-settings"));
      settings->setIcon(NavGlyphs::icon(QStringLiteral("tune"), 16, c.text));
      column->addWidget(settings, 0, Qt::AlignHCenter);
    }
    m_column->addWidget(empty);
    m_column->addStretch(1);
    // Returns with no row functions and a count of 0, so the next list that has calls starts again
    // from a single step.
    return;
  }
  // Copies for the row functions, which run after this method has returned.
  const std::function<void(const AiCall&)> openCall = m_actions.openCall;
  const std::function<void(const AiCall&)> openRecord = m_actions.openRecord;
  if (!live.isEmpty()) {
    const QString header = t.text(tx::aiCallsSectionLiveNow);
    // A header is an entry like any row and counts towards a step: the first 12 entries of a list
    // with one section are the header and 11 calls.
    m_rows.append([header, body] { return aiSectionHeader(header, "ai-calls-live-header", body); });
    // Each function holds its own copy of the call. The list passed in belongs to the caller and
    // may be replaced before a later step makes the row. `body` outlives these functions' use, as
    // it stays in place across rebuilds.
    for (const AiCall& call : live) m_rows.append([call, openCall, body] { return aiLiveCard(call, openCall, body); });
  }
  if (!history.isEmpty()) {
    const QString header = t.text(tx::msgHistory);
    m_rows.append([header, body] { return aiSectionHeader(header, "ai-calls-history-header", body); });
    for (const AiCall& call : history)
      m_rows.append([call, openRecord, body] { return aiHistoryRow(call, openRecord, body); });
  }
  // The stretch must be in the column before any row is made, as rows are inserted ahead of it; it
  // keeps a short list at the top.
  m_column->addStretch(1);
  makeMoreRows(shown);
}

// Makes the screen reachable in two ways: by the name the routes look it up with, and as an entry
// in the hub. The builder passes no gateway, so a screen opened by route uses the live one.
void AiCallsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("AiCallsScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new AiCallsScreen(); });
  // The AI hub lists it.
  ComingSoonEntry entry = ComingSoonEntry::route(QStringLiteral("ai-calls"), QStringLiteral("phone"),
                                                 [](const AppLocalizations& t) { return t.text(tx::aiCallsTitle); },
                                                 QString::fromLatin1(aiCallsRoute));
  // Given as a function of the language's texts, like the title, so that the entry isn't tied to
  // the language in use at registration.
  entry.subtitle = [](const AppLocalizations& t) { return t.text(tx::aiCallsPlaceCta); };
  PlaceholderScreen::addEntry(QStringLiteral("/dashboard/ai"), entry);
}

AiCallsScreen::AiCallsScreen(QWidget* parent, std::shared_ptr<AiCallsGateway> gateway) : QWidget(parent) {
  setObjectName(QStringLiteral("ai-calls-screen"));
  // The controller is a child of the screen and goes with it.
  m_controller = gateway ? new AiCallsController(std::move(gateway), this) : new AiCallsController(std::make_shared<LiveAiCallsGateway>(), this);
  const AppLocalizations& t = AppLocalizations::of(this);
  // The actions hold a guarded pointer, because a copy of them may be called when the screen is
  // already gone.
  const QPointer<AiCallsScreen> self(this);
  AiCallsPage::Actions actions;
  actions.openCall = [self](const AiCall& call) {
    if (self) self->openCall(call);
  };
  actions.openRecord = [self](const AiCall& call) {
    // The record sheet works on the controller's own gateway, so a gateway given to the
    // constructor serves it as well.
    if (self) fireAndForget(AiCallDetailSheet::open(self, call, self->m_controller->gateway()), QStringLiteral("ai_calls.record"));
  };
  actions.openSettings = [self] {
    if (self) self->openSettings();
  };
  actions.placeCall = [self] {
    if (self) fireAndForget(self->place(), QStringLiteral("ai_calls.place"));
  };
  actions.retry = [self] {
    if (self) fireAndForget(self->m_controller->refresh(), QStringLiteral("ai_calls.retry"));
  };
  // Copied rather than moved, since the floating button below still takes its action from here.
  m_page = new AiCallsPage(actions);

  auto* tune = new QToolButton;
  tune->setObjectName(QStringLiteral("ai-calls-settings"));
  tune->setToolTip(t.text(tx::aiCallsSettings));
  tune->setAutoRaise(true);
  tune->setIcon(NavGlyphs::icon(QStringLiteral("tune"), 20, hv(this).text));
  connect(tune, &QToolButton::clicked, this, [this] { openSettings(); });

  auto* fab = new HalvixButton(t.text(tx::aiCallsPlaceCta), actions.placeCall, HalvixButtonVariant::primary, HalvixButtonSize::lg);
  fab->setObjectName(QStringLiteral("ai-calls-place"));
  fab->setIcon(NavGlyphs::icon(QStringLiteral("add"), 18, hv(this).onPrimary));

  DashboardScaffoldOptions options;
  options.titleText = tx::aiCallsTitle;
  options.currentRoute = QString::fromLatin1(aiCallsRoute);
  options.body = m_page;
  options.floatingActionButton = fab;
  options.actions = {tune};
  auto* scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(scaffold);

  // Connected before the refresh starts, since a refresh sends its first notice before it waits
  // for an answer. The direct render() draws the starting state without depending on any notice.
  connect(m_controller, &ChangeNotifier::changed, this, &AiCallsScreen::render);
  render();
  fireAndForget(m_controller->refresh(), QStringLiteral("ai_calls.refresh"));
}

AiCallsScreen::~AiCallsScreen() { *m_alive = false; }

// Runs for every state change, including those that touch only the error code, which the page is
// not given.
void AiCallsScreen::render() {
  const AiCallsState& state = m_controller->state();
  m_page->setCalls(state.live, state.history, state.loadFailed);
}

void AiCallsScreen::openCall(const AiCall& call) {
  // Both must hold: the call is still running, and this device has a console to show for it. A
  // running call without a console here, or one that has ended since the list was read, gets the
  // message instead.
  if (call.isLive() && CallPushBridge::hasReasonToShowCallConsole()) {
    CallPushBridge::expandCall();
    return;
  }
  HalvixSnackbar::show(this, AppLocalizations::of(this).text(tx::aiCallsNotOnThisDevice));
}

void AiCallsScreen::openSettings() {
  // Prefers the navigator this screen sits in and falls back to the app-wide one; with neither,
  // the tap does nothing.
  if (Navigator* nav = Navigator::of(this)) {
    // The navigator goes in as a parameter, not a capture. Parameters are copied into the
    // coroutine's frame, while captures live in the closure, a temporary that is gone before the
    // push finishes.
    fireAndForget(
        [](QPointer<Navigator> n) -> QCoro::Task<> {
          const QString route = QStringLiteral("/ai/calls/settings");
          if (n) (void)co_await n->push(route);
        }(nav),
        QStringLiteral("ai_calls.settings"));
    return;
  }
  if (AppNavigator* key = AppNavigator::key()) key->pushNamed(QStringLiteral("/ai/calls/settings"));
}

QCoro::Task<> AiCallsScreen::place() {
  // The coroutine's own share of the flag can be read even after the screen is destroyed, when
  // reading the member would not be valid.
  const std::shared_ptr<bool> alive = m_alive;
  QWidget* context = this;
  AiCallsController* controller = m_controller;
  const std::optional<AiCallResult> result = co_await AiCallPlaceSheet::open(context, controller);
  // The flag is tested before anything touches the screen again. No result means the sheet was
  // closed without placing a call, so nothing is said.
  if (!*alive || !result) co_return;
  const AppLocalizations& t = AppLocalizations::of(this);
  // A missing ringing answer counts as not ringing: an ok result with neither a ringing value nor
  // a reason shows the second message, with the label for "unknown".
  if (result->ok && result->ringing.value_or(false))
    HalvixSnackbar::show(this, t.text(tx::aiCallsPlacedRinging));
  else
    HalvixSnackbar::show(this, t.text(tx::aiCallsPlacedNotRinging, aiCallBlockedLabel(t, result->ringReasonCode.value_or(QStringLiteral("unknown")))));
}
