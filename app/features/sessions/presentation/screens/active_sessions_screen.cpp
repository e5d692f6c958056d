/*
 * Builds the sessions page and redraws it from its ActiveSessionsController. The constructor
 * supplies dialog and snack bar ports where the caller gave none, creates the controller and
 * widgets, connects the signals and starts the first load. After that the flow is one way: a
 * button or refresh starts a controller coroutine, the controller emits changed(), and rebuild()
 * reads its state and chooses loading, error, empty or list. The tiles hold no state of their own
 * and are made anew on each rebuild that shows the list. Callbacks that may run late go through a
 * QPointer to the screen.
 */
#include "features/sessions/presentation/screens/active_sessions_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/design_system/widgets/halvix_page_state.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/elided_label.h"
#include "core/widgets/pages/kept_scroll.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"
#include "l10n/keys/core.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// HexArgb keeps the alpha channel, which the translucent fills below depend on; the default name()
// would drop it and paint them solid.
QString sessionsCss(const QColor& c) { return c.name(QColor::HexArgb); }

// The tile's leading glyph: a router, a speaker, a chip or a phone.
QPixmap sessionGlyph(const QString& icon, const QColor& tint) {
  // Takes the names that ActiveSessionsController::iconFor() returns; a name added there without a
  // branch here is drawn as the phone.
  if (icon == u"router") return NavGlyphs::pixmap(QStringLiteral("hub"), 22, tint);
  if (icon == u"speaker") return HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/speaker.svg"), 22, tint);
  if (icon == u"memory") return HalvixGlyphs::pixmap(HalvixGlyph::memory, 22, tint);
  return NavGlyphs::pixmap(QStringLiteral("phone"), 22, tint);
}

// The label has no parent yet: the layout or dialog it is put into takes it over.
QLabel* sessionsText(const QString& text, const QColor& color, qreal points, bool bold = false) {
  auto* label = new QLabel(text);
  // The sign-out question contains a device name that comes with the session data. Plain text
  // shows it literally, where QLabel's automatic detection could render it as markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  QFont f = label->font();
  f.setPointSizeF(points);
  f.setBold(bold);
  label->setFont(f);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(sessionsCss(color)));
  return label;
}

}  // namespace

void ActiveSessionsScreen::registerRoute() {
  // The name has to match the one SessionsModule::install() gives for the route, as it is the link
  // between the two.
  AppRoutes::setScreenBuilder(QStringLiteral("ActiveSessionsScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new ActiveSessionsScreen; });
}

ActiveSessionsScreen::ActiveSessionsScreen(ActiveSessionsPorts ports, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("active-sessions-screen"));
  QPointer<ActiveSessionsScreen> self(this);
  // Must happen before the controller is made: it fills empty ports itself, with a confirm that
  // always answers no and a message that shows nothing.
  if (!ports.confirm)
    ports.confirm = [self](QString title, QString body, QString label) -> QCoro::Task<bool> {
      if (!self) co_return false;
      auto* text = sessionsText(body, hv(self).textMuted, 13);
      HalvixDialogOptions options;
      options.confirmVariant = HalvixButtonVariant::danger;
      options.cancelLabel = AppLocalizations::of(self).text(tx::commonCancel);
      // The dialog may end without an answer; the empty optional then counts as not confirmed.
      const std::optional<bool> answer = co_await HalvixDialog::show<bool>(self, title, text, label, options);
      co_return answer.value_or(false);
    };
  if (!ports.showMessage)
    ports.showMessage = [self](const QString& text, Millis duration) {
      if (self) HalvixSnackbar::show(self, text, HalvixTone::neutral, {}, duration);
    };
  // Parented to the screen, so it is destroyed with it. A request still running then finds its
  // QPointer null and stops.
  m_controller = new ActiveSessionsController(std::move(ports), this);

  m_list = new QScrollArea;
  m_list->setObjectName(QStringLiteral("sessions-list"));
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setWidgetResizable(true);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list->viewport()->setAutoFillBackground(false);
  m_body = new HalvixPageState(QStringLiteral("sessions"), m_list);

  // The label starts empty because rebuild() sets it, both at first and after a language change.
  m_logoutAll = new HalvixButton(QString(), [self] {
    if (self) fireAndForget(self->m_controller->signOutAll(), QStringLiteral("sessions.signOutAll"));
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  m_logoutAll->setObjectName(QStringLiteral("sessions-logout-all"));

  DashboardScaffoldOptions options;
  options.titleText = tx::coreNavSessions;
  options.currentRoute = QString::fromLatin1(route);
  options.body = m_body;
  options.actions = {m_logoutAll};
  options.onRefresh = [self] {
    if (self) fireAndForget(self->m_controller->load(), QStringLiteral("sessions.load"));
  };
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);

  // Connected before the first load: a QCoro task runs at once up to its first suspension, so
  // load() emits changed() within the call below. The widgets rebuild() uses must exist by then
  // too.
  connect(m_controller, &ActiveSessionsController::changed, this, [this] { rebuild(); });
  HalvixContext::onThemeChanged(this, [this] { rebuild(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { rebuild(); });
  fireAndForget(m_controller->load(), QStringLiteral("sessions.load"));
}

ActiveSessionsScreen::~ActiveSessionsScreen() = default;

void ActiveSessionsScreen::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_logoutAll->setLabel(t.text(tx::commSessionsLogoutAllConfirm));
  // Depends on the list the controller still holds, so the button can stay visible while a reload
  // shows the loading state.
  m_logoutAll->setVisible(m_controller->anyCanSignOut());
  m_logoutAll->setLoading(m_controller->isSigningOutAll());
  m_logoutAll->setEnabled(!m_controller->isSigningOutAll());
  // The order of the tests matters. During a load the old list is still in the controller, and
  // after a failed load too, so loading and error must be tested before the sessions are.
  if (m_controller->isLoading()) {
    m_body->showLoading();
  } else if (const auto error = m_controller->error()) {
    QPointer<ActiveSessionsScreen> self(this);
    m_body->showError(*error, t.text(tx::commSessionsRetry), [self] {
      if (self) fireAndForget(self->m_controller->load(), QStringLiteral("sessions.load"));
    });
  } else if (m_controller->sessions().isEmpty()) {
    m_body->showEmpty(t.text(tx::commSessionsEmpty));
  } else {
    KeptScroll::setWidget(m_list, buildList());
    // QScrollArea::setWidget() switches auto-fill on for the widget it is given, so this has to
    // come after the list is placed; set in buildList() it would be undone.
    m_list->widget()->setAutoFillBackground(false);
    m_body->showContent();
  }
}

QWidget* ActiveSessionsScreen::buildList() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("sessions-content"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 24);
  column->setSpacing(10);
  auto* intro = sessionsText(t.text(tx::commSessionsIntro), c.textMuted, 12.5);
  intro->setObjectName(QStringLiteral("sessions-intro"));
  column->addWidget(intro);
  int i = 0;
  // The tiles follow the controller's sorted order, and the running index ends up in their object
  // names: the first is "session-tile-0".
  for (const SessionInfo& s : m_controller->sessions()) column->addWidget(sessionTile(s, i++));
  // Takes up the spare height, so a short list stays at the top instead of spreading its tiles.
  column->addStretch(1);
  return content;
}

QWidget* ActiveSessionsScreen::sessionTile(const SessionInfo& session, int index) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);

  const QColor tint = session.current ? c.accent : c.textMuted;
  auto* icon = new QLabel;
  icon->setObjectName(QStringLiteral("session-icon"));
  icon->setFixedSize(42, 42);
  icon->setAlignment(Qt::AlignCenter);
  icon->setPixmap(sessionGlyph(ActiveSessionsController::iconFor(session.deviceType), tint));
  QColor square = tint;
  // The square behind the glyph is the glyph's own tint at 14 percent, so it follows both the
  // theme and whether this is the current session.
  square.setAlphaF(0.14);
  icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(sessionsCss(square)));
  line->addWidget(icon);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  auto* title = new ElidedLabel(ActiveSessionsController::titleOf(session, t));
  title->setObjectName(QStringLiteral("session-title"));
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  title->setStyleSheet(QStringLiteral("color: %1;").arg(sessionsCss(c.text)));
  // A device's name and type are often Latin; they keep to the page's
  // reading side rather than their own.
  const Qt::Alignment start =
      Qt::AlignAbsolute | Qt::AlignVCenter | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
  // Without AlignAbsolute, Qt mirrors left and right in a right-to-left layout, and the AlignRight
  // chosen for it would turn back into left.
  title->setAlignment(start);
  titleRow->addWidget(title, 1);
  if (session.current) {
    auto* pill = new QLabel(t.text(tx::commSessionsThisDevice));
    pill->setObjectName(QStringLiteral("session-this-device"));
    pill->setTextFormat(Qt::PlainText);
    QColor fill = c.accent;
    fill.setAlphaF(0.16);
    QFont small = pill->font();
    small.setPointSizeF(9.5);
    small.setBold(true);
    pill->setFont(small);
    pill->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 1px 8px;")
                            .arg(sessionsCss(c.accent), sessionsCss(fill)));
    titleRow->addWidget(pill);
  }
  texts->addLayout(titleRow);
  // Worked out once while the tile is built; the text does not advance until the next rebuild.
  const QString when = ActiveSessionsController::relative(session.lastSeen, Clock::instance().nowUtc(), t);
  auto* subtitle = new ElidedLabel(t.text(tx::commSessionsLastActive, ActiveSessionsController::typeOf(session.deviceType, t), when));
  subtitle->setObjectName(QStringLiteral("session-subtitle"));
  subtitle->setAlignment(start);
  subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(sessionsCss(c.textMuted)));
  texts->addWidget(subtitle);
  line->addLayout(texts, 1);

  if (session.canSignOut()) {
    QPointer<ActiveSessionsScreen> self(this);
    // The session is captured by value: the controller replaces its list on a reload, which would
    // leave a reference dangling.
    auto* button = new HalvixButton(t.text(tx::commSessionsSignOut), [self, session] {
      if (self) fireAndForget(self->m_controller->signOut(session), QStringLiteral("sessions.signOut"));
    }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
    button->setObjectName(QStringLiteral("session-sign-out"));
    // Two sessions of one kind of device differ by when they were last active.
    button->setAccessibleName(t.text(tx::a11yControlFor, t.text(tx::commSessionsSignOut),
                                     t.text(tx::a11yDevicePart, ActiveSessionsController::titleOf(session, t), subtitle->text())));
    // The busy state lives in the controller under the session id, so it survives the tiles being
    // rebuilt by the changed() that announces it.
    const bool busy = m_controller->isSigningOut(session.sessionId);
    button->setLoading(busy);
    button->setEnabled(!busy);
    line->addWidget(button);
  }

  auto* surface = new HvSurface(row);
  surface->setObjectName(QStringLiteral("session-tile-%1").arg(index));
  surface->setPadding(QMargins(12, 12, 12, 12));
  // The current session stands out by its border, besides the tint and the pill.
  if (session.current) {
    QColor border = c.accent;
    border.setAlphaF(0.45);
    surface->setBorderColor(border);
  }
  return surface;
}
