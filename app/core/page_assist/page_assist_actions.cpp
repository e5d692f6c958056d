/*
 * Gives a page's app bar its guide and AI buttons and runs the floating panel under each. A button
 * owns a PageAssistAnchor, which calls the button's build function on opening, puts the panel on
 * the window's overlay and watches application events until it closes. State passes back through
 * openChanged, after which the buttons redraw their icons from isOpen(). AI buttons also enter
 * themselves in a process-wide table by route, which is how the guide's hand-over finds the chat
 * button of the same page.
 */
#include "core/page_assist/page_assist_actions.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_focus.h"
#include "core/design_system/halvix_paint.h"
#include "core/i18n/app_localization_scope.h"
#include "core/page_assist/page_assist_panels.h"
#include "core/page_assist/page_assist_process_state.h"
#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "core/services/ai_platform/ai_credit_gate.h"
#include "core/shared/navigation/app_layer.h"
#include "core/shared/navigation/frame_callbacks.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "l10n/keys/page.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>

#include <algorithm>
#include <cmath>

namespace {

// Maps a route to the AI button that registered for it last. The pointers are guarded, so an entry
// whose button has died reads as null.
QHash<QString, QPointer<PageAiButton>>& liveAiButtons() {
  return PageAssistProcessState::instance().aiButtons.get();
}

void styleAssistButton(QToolButton* button, const char* key) {
  button->setObjectName(QString::fromLatin1(key));
  button->setAutoRaise(true);
  button->setFixedSize(40, 40);
  button->setIconSize(QSize(20, 20));
  button->setCursor(Qt::PointingHandCursor);
  // With Tab focus alone a mouse click does not focus the button, so the help button can take
  // hasFocus() during a click as a sign of the keyboard.
  button->setFocusPolicy(Qt::TabFocus);
}

// A circle outlined in `color` holding an exclamation mark, drawn once per
// colour and pixel ratio: every page makes its help button anew, and an icon
// of a picture of its own leaves a copy in the pixmap cache for each page.
QIcon assistExclamationGlyph(const QColor& color, qreal dpr) {
  const QString key = QStringLiteral("assist-exclamation:%1").arg(color.rgba());
  return QIcon(HalvixPaint::cachedPicture(key, QSize(20, 20), dpr, [&color](QPainter& p) {
    p.setPen(QPen(color, 1.6));
    // The 1.6 wide stroke reaches 0.8 to either side of the ellipse, so it spans exactly 0 to 20
    // and is not cut at the picture's edge.
    p.drawEllipse(QRectF(0.8, 0.8, 18.4, 18.4));
    p.setFont(HalvixPaint::font(QStringLiteral("Inter"), 800, 13));
    p.drawText(QRectF(0, 0, 20, 20.5), Qt::AlignCenter, QStringLiteral("!"));
  }));
}

// Null and hidden widgets contain nothing. Both sides are in global coordinates because the button
// and the panel have different parents.
bool assistContainsGlobal(const QWidget* w, const QPoint& global) {
  return w && w->isVisible() && QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(global);
}

// Looks the navigator up when the button is used, not when it is built. The property is set only
// after a navigator was found, so a failed lookup is tried again at the next use while a
// successful one connects once. With the anchor as context, the connection ends with it.
void connectAssistNavigator(QToolButton* button, PageAssistAnchor* anchor) {
  // A change of page closes the panel after that frame.
  if (Navigator* nav = Navigator::of(button); nav && !button->property("pageAssistNavigator").isValid()) {
    button->setProperty("pageAssistNavigator", true);
    QObject::connect(nav, &Navigator::stackChanged, anchor, [anchor] { anchor->closeAfterFrame(); });
  }
}

}  // namespace

// ---------------------------------------------------------------- placement

QRect PageAssistPlacement::place(const QSize& window, const QRect& anchor, Qt::LayoutDirection direction) {
  // For a 1200 x 800 window and a 40 x 40 button at (1100, 8), left to right: the width is 380,
  // the right edges meet at 1140 so left is 760, top is 8 + 40 + 6 = 54, and the greatest height
  // is min(496, 734) = 496.
  const int W = window.width();
  const int H = window.height();
  const int w = std::clamp(W - 2 * margin, minWidth, maxWidth);
  const int anchorRight = anchor.x() + anchor.width();
  int left = direction == Qt::RightToLeft ? anchor.x() : anchorRight - w;
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires. In a window 300 wide the panel is 276 wide and both bounds are 12.
  left = std::clamp(left, margin, std::max(margin, W - w - margin));
  const int top = std::clamp(anchor.y() + anchor.height() + 6, 0, std::max(0, H - 160));
  // The floor of 200 wins in low windows: at a height of 300, 62 % would give just 186.
  const int maxHeight = std::max(200, std::min(static_cast<int>(std::floor(0.62 * H)), H - top - 12));
  return {left, top, w, maxHeight};
}

// ---------------------------------------------------------------- anchor

PageAssistAnchor::PageAssistAnchor(QToolButton* button, Build build)
    : QObject(button), m_button(button), m_build(std::move(build)) {}

// The panel is a child of the overlay or window, not of the button, so it would outlive the button
// if it were not deleted here. If its parent has already destroyed it, the guarded pointer is null
// and the delete does nothing.
PageAssistAnchor::~PageAssistAnchor() {
  if (m_filtering) qApp->removeEventFilter(this);
  // Gone with its button, without a rebuild of it.
  delete m_panel.data();
}

// The layer is used only if it belongs to the button's own window; otherwise the panel becomes a
// direct child of that window. Null once the button is gone.
QWidget* PageAssistAnchor::host() const {
  if (!m_button) return nullptr;
  QWidget* window = m_button->window();
  if (AppLayer* layer = AppLayer::named(QStringLiteral("page-assist")); layer && layer->window() == window)
    return layer->overlay();
  return window;
}

// On an open panel this can add the pin but not take it away; it places the panel again and sends
// no second openChanged. Nothing opens without a host or when the build function returns null.
void PageAssistAnchor::open(bool pinned) {
  if (m_panel) {
    m_pinned = m_pinned || pinned;
    place();
    return;
  }
  QWidget* parent = host();
  if (!parent) return;
  m_pinned = pinned;
  // The panel keeps this callback and is deleted late, so it may still hold it when the anchor is
  // gone; hence the guarded pointer.
  const QPointer<PageAssistAnchor> self(this);
  QWidget* panel = m_build([self] {
    if (self) self->close();
  });
  if (!panel) return;
  panel->setParent(parent);
  panel->installEventFilter(this);
  if (auto* frame = qobject_cast<PageAssistPanelFrame*>(panel))
    connect(frame, &PageAssistPanelFrame::contentChanged, this, [this] {
      // Queued, because a panel sends contentChanged from inside its rebuild and has to be
      // measured once that has finished.
      QMetaObject::invokeMethod(this, [this] { place(); }, Qt::QueuedConnection);
    });
  parent->installEventFilter(this);
  // Must be set before place() and before openChanged, since both place() and the listeners read
  // it.
  m_panel = panel;
  place();
  panel->show();
  panel->raise();
  if (!m_filtering) {
    // An application-wide filter sees presses that land on other widgets, which is how a click
    // outside is noticed. It stays installed only while a panel is open.
    qApp->installEventFilter(this);
    m_filtering = true;
  }
  if (m_button) m_button->update();
  Q_EMIT openChanged(true);
}

// The pointer is cleared first, so calls and events arriving while the panel is being hidden find
// the anchor closed, and a second close() returns at once. The panel is deleted later because the
// call may come from a click on one of its own buttons. The focus is checked before hiding, which
// would move it.
void PageAssistAnchor::close() {
  if (!m_panel) return;
  QWidget* panel = m_panel;
  m_panel = nullptr;
  m_pinned = false;
  panel->removeEventFilter(this);
  if (panel->parentWidget()) panel->parentWidget()->removeEventFilter(this);
  // Keyboard focus goes back to the button rather than nowhere.
  const bool hadFocus = panel->isAncestorOf(QApplication::focusWidget());
  panel->hide();
  panel->deleteLater();
  if (m_filtering) {
    qApp->removeEventFilter(this);
    m_filtering = false;
  }
  if (m_button) {
    if (hadFocus && m_button->isVisible()) m_button->setFocus(Qt::OtherFocusReason);
    m_button->update();
  }
  Q_EMIT openChanged(false);
}

void PageAssistAnchor::closeAfterFrame() {
  if (!m_panel) return;
  FrameCallbacks::instance().addPostFrameCallback(this, [this] {
    if (m_button) close();
  });
}

// The button's rectangle is translated into the parent's coordinates. With the button hidden it
// stays empty, which puts the panel at the margin near the top. The panel gets the height it wants
// up to the limit: with a limit of 496, a wish for 180 gives 180 and a wish for 700 gives 496, the
// rest being scrolled inside.
void PageAssistAnchor::place() {
  if (!m_panel || !m_panel->parentWidget()) return;
  QWidget* parent = m_panel->parentWidget();
  QRect anchor;
  if (m_button && m_button->isVisible())
    anchor = QRect(parent->mapFromGlobal(m_button->mapToGlobal(QPoint(0, 0))), m_button->size());
  const Qt::LayoutDirection direction = m_button ? m_button->layoutDirection() : Qt::LeftToRight;
  const QRect at = PageAssistPlacement::place(parent->size(), anchor, direction);
  const int wanted = m_panel->hasHeightForWidth() ? m_panel->heightForWidth(at.width()) : m_panel->sizeHint().height();
  m_panel->setMaximumHeight(at.height());
  m_panel->setGeometry(at.x(), at.y(), at.width(), std::min(std::max(wanted, 1), at.height()));
}

// Events of the panel itself are handled first, then a resize of its parent, then what the
// application filter brings from elsewhere. Apart from an Escape that closes the panel, nothing is
// consumed, so a click outside also acts on what it hits.
bool PageAssistAnchor::eventFilter(QObject* watched, QEvent* event) {
  if (m_panel && watched == m_panel) {
    switch (event->type()) {
      case QEvent::Enter:
        if (onPanelEnter) onPanelEnter();
        break;
      case QEvent::Leave:
        if (onPanelLeave) onPanelLeave();
        break;
      case QEvent::LayoutRequest:
        // The content grew or shrank: the card follows, within its limits.
        QMetaObject::invokeMethod(this, [this] { place(); }, Qt::QueuedConnection);
        break;
      default:
        break;
    }
    return false;
  }
  if (m_panel && watched == m_panel->parentWidget() && event->type() == QEvent::Resize) {
    place();
    return false;
  }
  if (!m_panel) return false;
  if (event->type() == QEvent::MouseButtonPress) {
    // A press on the button or inside the panel is not outside.
    const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    // If a press on the button closed the panel here, the click that follows would find it closed
    // and open it again.
    if (!assistContainsGlobal(m_panel, global) && !assistContainsGlobal(m_button, global)) close();
  } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    QWidget* focus = QApplication::focusWidget();
    // Escape counts only with the focus on the button or in the panel; pressed elsewhere it is
    // left to its receiver.
    if (focus && (focus == m_button || m_panel->isAncestorOf(focus) || focus == m_panel)) {
      close();
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- help button

PageHelpButton::PageHelpButton(QString route, QString title, QWidget* parent)
    : QToolButton(parent), m_route(std::move(route)), m_title(std::move(title)) {
  styleAssistButton(this, "page-help-button");
  m_anchor = new PageAssistAnchor(this, [this](std::function<void()> close) -> QWidget* {
    const QString route = m_route;
    // Guarded because the panel that holds the hand-over is not owned by this button. The title is
    // read inside this function, so each opening shows the current one.
    const QPointer<PageHelpButton> self(this);
    // The hand-over closes the guide first, then opens the AI panel of the same page.
    return new PageHelpPanel(m_route, this->title(), std::move(close), [self, route] {
      if (self) self->m_anchor->close();
      PageAiButton::openFor(route);
    });
  });
  m_anchor->onPanelEnter = [this] { m_closeTimer.cancel(); };
  m_anchor->onPanelLeave = [this] { hoverOut(); };
  connect(m_anchor, &PageAssistAnchor::openChanged, this, [this] { restyle(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { restyle(); });
  connect(this, &QToolButton::clicked, this, [this] {
    m_closeTimer.cancel();
    // A click pins a guide that hovering had opened and closes one already pinned: hover, click,
    // click means open, pinned, closed.
    if (!m_anchor->isOpen() || !m_anchor->isPinned()) {
      m_anchor->open(true);
      // Opened from the keyboard, the keys go on into the guide.
      if (hasFocus() && m_anchor->panel()) HalvixFocus::enter(m_anchor->panel());
    } else {
      m_anchor->close();
    }
  });
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
}

// A pending timer's callback uses this button and its anchor.
PageHelpButton::~PageHelpButton() { m_closeTimer.cancel(); }

void PageHelpButton::setRoute(const QString& route, const QString& title) {
  // Unchanged values leave an open guide alone.
  if (route == m_route && title == m_title) return;
  m_route = route;
  m_title = title;
  m_anchor->closeAfterFrame();
}

void PageHelpButton::hoverIn() {
  m_closeTimer.cancel();
  if (!m_anchor->isOpen()) m_anchor->open(false);
}

// The delay lets the pointer cross the 6 px gap between button and panel, where entering the panel
// cancels the timer. The pin is read when the time is up, so a guide pinned in the meantime stays
// open.
void PageHelpButton::hoverOut() {
  m_closeTimer.cancel();
  m_closeTimer = Clock::instance().startTimer(hoverClose, false, this, [this] {
    if (!m_anchor->isPinned()) m_anchor->close();
  });
}

void PageHelpButton::enterEvent(QEnterEvent* event) {
  QToolButton::enterEvent(event);
  connectAssistNavigator(this, m_anchor);
  hoverIn();
}

void PageHelpButton::leaveEvent(QEvent* event) {
  QToolButton::leaveEvent(event);
  hoverOut();
}

void PageHelpButton::hideEvent(QHideEvent* event) {
  QToolButton::hideEvent(event);
  m_anchor->closeAfterFrame();
}

void PageHelpButton::restyle() {
  const HalvixColors c = hv(this);
  setIcon(assistExclamationGlyph(m_anchor->isOpen() ? c.accent : c.textMuted, devicePixelRatioF()));
  setToolTip(AppLocalizations::of(this).text(tx::pageAssistHelpTooltip));
}

// ---------------------------------------------------------------- AI button

PageAiButton::PageAiButton(QString route, QString title, QWidget* parent)
    : QToolButton(parent), m_route(std::move(route)), m_title(std::move(title)) {
  styleAssistButton(this, "page-ai-button");
  m_anchor = new PageAssistAnchor(this, [this](std::function<void()> close) -> QWidget* {
    auto* panel = new PageAiPanel(m_route, this->title(), std::move(close));
    // A panel for another route never takes over this one's state.
    panel->setProperty("bodyKey", QStringLiteral("page-ai-panel-body-") + m_route);
    return panel;
  });
  connect(m_anchor, &PageAssistAnchor::openChanged, this, [this](bool open) {
    restyle();
    // openChanged(true) comes after the panel is shown, so the composer exists and can take the
    // focus.
    if (open && panel()) panel()->composer()->setFocus(Qt::PopupFocusReason);
  });
  connect(this, &QToolButton::clicked, this, [this] {
    connectAssistNavigator(this, m_anchor);
    if (m_anchor->isOpen()) m_anchor->close();
    else m_anchor->open(true);
  });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { restyle(); });
  // Replaces an older button's entry for the same route, so the newest one is found.
  liveAiButtons().insert(m_route, this);
  fireAndForget(AiCreditGate::instance().refresh(), QStringLiteral("pageAssist.credit"));
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
}

PageAiButton::~PageAiButton() {
  // Without a current app root the process-wide table is not touched.
  if (!AppRoot::currentOrNull()) return;
  auto& live = liveAiButtons();
  // A newer button may have taken over the route; its entry must stay.
  if (live.value(m_route) == this) live.remove(m_route);
}

PageAiButton* PageAiButton::liveFor(const QString& route) { return liveAiButtons().value(route); }

bool PageAiButton::openFor(const QString& route) {
  PageAiButton* button = liveFor(route);
  if (!button) return false;
  connectAssistNavigator(button, button->m_anchor);
  button->m_anchor->open(true);
  return true;
}

PageAiPanel* PageAiButton::panel() const { return qobject_cast<PageAiPanel*>(m_anchor->panel()); }

void PageAiButton::setRoute(const QString& route, const QString& title) {
  if (route == m_route && title == m_title) return;
  // The entry moves with the button. Removing it under the old route first keeps openFor() from
  // opening this button for a page it no longer shows.
  auto& live = liveAiButtons();
  if (live.value(m_route) == this) live.remove(m_route);
  m_route = route;
  m_title = title;
  live.insert(m_route, this);
  m_anchor->closeAfterFrame();
}

void PageAiButton::hideEvent(QHideEvent* event) {
  QToolButton::hideEvent(event);
  m_anchor->closeAfterFrame();
}

void PageAiButton::restyle() {
  const HalvixColors c = hv(this);
  setIcon(NavGlyphs::icon(QStringLiteral("sparkle"), 20, m_anchor->isOpen() ? c.accent : c.textMuted));
  setToolTip(AppLocalizations::of(this).text(tx::pageAssistAiTooltip));
  update();
}

void PageAiButton::paintEvent(QPaintEvent* event) {
  // Painted before the base class so the tint lies behind the icon. The painter's scope ends with
  // this block, because a second painter cannot be active on the widget while the base class
  // paints.
  if (m_anchor->isOpen()) {
    // The open state: the accent at 16 % behind the icon.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(HalvixPaint::withAlpha(hv(this).accent, 0.16));
    p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 10, 10);
  }
  QToolButton::paintEvent(event);
}

// ---------------------------------------------------------------- the pair

PageAssistActions::PageAssistActions(const QString& route, const QString& title, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("page-assist-actions"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  m_help = new PageHelpButton(route, title, this);
  m_ai = new PageAiButton(route, title, this);
  row->addWidget(m_help);
  row->addWidget(m_ai);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PageAssistActions::setTitleSource(std::function<QString()> source) {
  m_help->setTitleSource(source);
  m_ai->setTitleSource(std::move(source));
}

void PageAssistActions::setTitle(const QString& title) {
  // Going through setRoute() with the route unchanged means a new title also closes an open panel
  // after the frame.
  m_help->setRoute(m_help->route(), title);
  m_ai->setRoute(m_ai->route(), title);
}
