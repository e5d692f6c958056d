/*
 * Shows the call surface controller's state as one page at a time laid over a screen: the
 * one-to-one console, the group view or the incoming page. Each change of the controller runs
 * CallSurfaceView::render, which keeps or replaces that page and then shows the surface or leaves
 * it, moving the keyboard focus along. What the user does goes the other way, through callbacks
 * that call the controller. The controller reaches overlays, profiles and notes through ports that
 * attach fills in before it starts it. The panels know nothing of calls: each hands its result to
 * a close callback, and the coroutine that opened it carries on from there.
 */
#include "features/messages/presentation/widgets/call_surface_view.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_focus.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/app_root/account_session.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/utils/name_initial.h"
#include "features/calls/services/call_push_bridge.h"
#include "features/calls/services/caller_identity_resolver.h"
#include "core/shared/services/message_service.h"
#include "features/calls/presentation/stage/call_chrome.h"
#include "features/calls/presentation/stage/call_controls.h"
#include "features/calls/presentation/stage/call_stage.h"
#include "features/calls/presentation/widgets/group_call_view.h"
#include "features/calls/presentation/screens/call_no_answer_screen.h"
#include "features/messages/presentation/controller/messages_home_controller.h"
#include "features/messages/presentation/controller/calls_tab_controller.h"
#include "features/messages/presentation/widgets/messages_glyphs.h"
#include "features/messages/presentation/widgets/people_dialog_parts.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

const AppLocalizations& surfaceViewTexts(const QWidget* w) { return AppLocalizationScope::instance().current(w); }

// The people picker keeps one dark look whatever the design.
const QColor addPeopleBackground(0x1C, 0x1C, 0x1E);
const QColor addPeopleBadge(0x2A, 0x39, 0x42);
const QColor addPeopleAccent(0x25, 0xD3, 0x66);

// Plain text, because these labels carry people's names: QLabel's automatic format would render a
// name that looks like markup instead of showing it as typed.
QLabel* callPanelLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

// Builds a fixed page from one snapshot of the incoming call. It has no setters: when the caller's
// name, picture or line changes, CallSurfaceView::render builds a new page.
IncomingCallPage::IncomingCallPage(const CallSurfaceController::Incoming& in, int screenWidth,
                                   std::function<void()> onAnswer, std::function<void()> onDecline, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("incoming-call-page"));
  auto* middle = new QWidget;
  auto* column = new QVBoxLayout(middle);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The circle and its avatar share this diameter, nine tenths of the aperture for the screen's
  // width, cut to a whole pixel: an aperture of 250 gives 225.
  const int diameter = int(0.9 * CallMetrics::apertureFor(screenWidth));
  auto* aperture = new CallAperture(diameter, CallVisualState::ringingIn,
                                    new CallApertureAvatar(in.name, in.avatar, diameter), middle);
  column->addWidget(aperture, 0, Qt::AlignHCenter);
  // 28 between the square and the name; the aperture's own room for its ring counts.
  column->addSpacing(std::max(0, 28 - aperture->ringMargin()));
  column->addWidget(new CallIdentityBlock(in.name, in.status, middle));
  auto* dock = new CallControlDock(new CallAnswerPills(std::move(onAnswer), std::move(onDecline), in.video, 64));
  auto* stage =
      new CallStage(CallVisualState::ringingIn, middle, callSeedFor(in.callerId), new CallBrandLine(in.brand), dock, 0.72, this);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->addWidget(stage);
}

// Closes with one QVariant that has three meanings: invalid for cancel, false for voice, true for
// video. Since false is a real choice, the receiver has to test isValid() before it reads the
// bool, as showCallTypeDialog does.
CallTypePanel::CallTypePanel(const QString& name, std::function<void(const QVariant&)> close, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("call-type-dialog"));
  const AppLocalizations& t = surfaceViewTexts(this);
  const HalvixColors c = hv(this);
  // A QWidget subclass does not paint a style sheet's background by itself; without this attribute
  // the card's colour and round corners would be missing. The rule below names the object so that
  // it doesn't spread to the child widgets.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#call-type-dialog { background: %1; border-radius: 20px; }").arg(c.surface.name()));
  setMinimumWidth(340);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 22, 20, 16);
  column->setSpacing(14);
  auto* titleRow = new QHBoxLayout;
  auto* badge = new QLabel(this);
  badge->setFixedSize(32, 32);
  badge->setAlignment(Qt::AlignCenter);
  badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 16px;").arg(c.primarySoft.name()));
  badge->setPixmap(messagesGlyphPixmap(MessagesGlyph::call, 18, c.primary, devicePixelRatioF()));
  titleRow->addWidget(badge);
  QLabel* title = callPanelLabel(QString(), this);
  title->setObjectName(QStringLiteral("call-type-title"));
  QFont titleFont = title->font();
  HalvixTextScale::apply(titleFont, 17);
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  title->setStyleSheet(QStringLiteral("color: %1;").arg(c.text.name()));
  // Measured with the same font the label was just given, so the cut fits what is drawn. A title
  // wider than 260 pixels ends in an ellipsis instead of widening the card.
  title->setText(QFontMetrics(titleFont).elidedText(t.text(tx::msgCallSubject, name), Qt::ElideRight, 260));
  titleRow->addWidget(title, 1);
  column->addLayout(titleRow);
  QLabel* how = callPanelLabel(t.text(tx::msgCallHow), this);
  how->setObjectName(QStringLiteral("call-type-how"));
  how->setWordWrap(true);
  how->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(c.textMuted.name()));
  column->addWidget(how);
  auto* actions = new QHBoxLayout;
  auto* cancel = new HalvixButton(t.text(tx::commonCancel), [close] { close(QVariant()); }, HalvixButtonVariant::ghost,
                                  HalvixButtonSize::sm, this);
  cancel->setObjectName(QStringLiteral("call-type-cancel"));
  auto* voice = new HalvixButton(t.text(tx::msgCallVoice), [close] { close(false); },
                                 HalvixButtonVariant::ghost, HalvixButtonSize::sm, this);
  voice->setObjectName(QStringLiteral("call-type-voice"));
  voice->setIcon(QIcon(messagesGlyphPixmap(MessagesGlyph::call, 18, c.primary, devicePixelRatioF())));
  auto* video = new HalvixButton(t.text(tx::msgAttachVideo), [close] { close(true); },
                                 HalvixButtonVariant::primary, HalvixButtonSize::sm, this);
  video->setObjectName(QStringLiteral("call-type-video"));
  {
    const qreal dpr = devicePixelRatioF();
    // The pixmap is sized in device pixels and then told its ratio, so painting still uses 18 by
    // 18 coordinates: at a ratio of 2 it holds 36 by 36 pixels and stays sharp.
    QPixmap camera(QSize(18, 18) * dpr);
    camera.setDevicePixelRatio(dpr);
    // A new pixmap's content is undefined until it is filled, and the icon covers only part of it.
    camera.fill(Qt::transparent);
    QPainter p(&camera);
    p.setRenderHint(QPainter::Antialiasing);
    PeopleDialogParts::paintIcon(p, PeopleIcon::video, QRectF(0, 0, 18, 18), c.onPrimary, false);
    // The painter has to let go of the pixmap before the pixmap is copied into the icon.
    p.end();
    video->setIcon(QIcon(camera));
  }
  actions->addWidget(cancel);
  actions->addStretch(1);
  actions->addWidget(voice);
  actions->addSpacing(4);
  actions->addWidget(video);
  column->addLayout(actions);
}

// Lists the candidates as (user id, shown name) pairs, one tick box each. m_selection is the truth
// and the boxes only mirror it: both a click and a call of toggle() change the list first, then
// render() brings the boxes and the Add button into line.
AddPeoplePanel::AddPeoplePanel(QList<std::pair<QString, QString>> candidates, std::function<void(const QVariant&)> close,
                               QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("add-people-sheet"));
  const AppLocalizations& t = surfaceViewTexts(this);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#add-people-sheet { background: %1; border-top-left-radius: 22px;"
                               " border-top-right-radius: 22px; } QLabel, QCheckBox { color: white; }")
                    .arg(addPeopleBackground.name()));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  auto* header = new QHBoxLayout;
  QLabel* title = callPanelLabel(t.text(tx::msgAddPeople), this);
  title->setStyleSheet(QStringLiteral("color: white; font-size: 18px; font-weight: 600;"));
  header->addWidget(title, 1);
  m_add = new QPushButton(this);
  m_add->setObjectName(QStringLiteral("add-people-add"));
  m_add->setFlat(true);
  // The selection is read at the moment of the click, not when the panel is built. render() keeps
  // the button disabled while nothing is ticked, so a click on it doesn't close with an empty
  // list.
  connect(m_add, &QPushButton::clicked, this, [this, close] { close(m_selection); });
  header->addWidget(m_add);
  column->addLayout(header);
  column->addSpacing(8);
  if (candidates.isEmpty()) {
    QLabel* none = callPanelLabel(t.text(tx::msgNoMoreConnections), this);
    none->setObjectName(QStringLiteral("add-people-none"));
    none->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150); font-size: 14px;"));
    column->addWidget(none);
  }
  for (const auto& [id, name] : candidates) {
    auto* row = new QHBoxLayout;
    QLabel* badge = callPanelLabel(nameInitial(name), this);
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 18px; color: white; font-weight: 600;")
                             .arg(addPeopleBadge.name()));
    row->addWidget(badge);
    auto* box = new QCheckBox(name, this);
    box->setObjectName(QStringLiteral("add-people-row-") + id);
    box->setStyleSheet(QStringLiteral("QCheckBox::indicator:checked { background: %1; border-radius: 3px; }")
                           .arg(addPeopleAccent.name()));
    // The handler outlives the constructor's candidate list, so it holds its own copy of the id.
    const QString userId = id;
    connect(box, &QCheckBox::toggled, this, [this, userId](bool on) {
      // toggle() flips, so it may run only when the box and the list disagree. After a click the
      // box is on and the id is not yet listed, so it is added; if they already agree, a flip
      // would undo the choice.
      if (on != m_selection.contains(userId)) toggle(userId);
    });
    row->addWidget(box, 1);
    m_boxes.append({id, box});
    column->addLayout(row);
  }
  column->addStretch(1);
  // Gives the Add button its first text, with a count of 0, and its disabled look; until here it
  // has neither.
  render();
}

// Removes the id if it is listed, otherwise appends it, so the list keeps the order of ticking.
// Ticking a, then b, then clearing a and ticking it again leaves b, a.
void AddPeoplePanel::toggle(const QString& userId) {
  if (!m_selection.removeOne(userId)) m_selection.append(userId);
  render();
}

void AddPeoplePanel::render() {
  m_add->setText(surfaceViewTexts(this).text(tx::msgAddCount, int(m_selection.size())));
  m_add->setEnabled(!m_selection.isEmpty());
  m_add->setStyleSheet(QStringLiteral("color: %1; font-size: 15px; font-weight: 600; border: none;")
                           .arg(m_selection.isEmpty() ? QStringLiteral("rgba(255,255,255,90)") : addPeopleAccent.name()));
  for (const auto& [id, box] : m_boxes) {
    // setChecked would send toggled back into the handler that called toggle(). With the signals
    // blocked, bringing the boxes into line stays one-way.
    const QSignalBlocker quiet(box);
    box->setChecked(m_selection.contains(id));
  }
}

// The surface covers its parent without being in the parent's layout: it takes the parent's
// rectangle here and follows later resizes through the event filter. It renders at once, so a call
// already under way shows without waiting for the next change.
CallSurfaceView::CallSurfaceView(CallSurfaceController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  setObjectName(QStringLiteral("call-surface"));
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  if (parent) {
    parent->installEventFilter(this);
    setGeometry(parent->rect());
  }
  if (m_controller) connect(m_controller, &CallSurfaceController::changed, this, [this] { render(); });
  render();
}

// Only watches the parent's resizes. The event goes on to the base class, so the parent still
// handles it itself.
bool CallSurfaceView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

// Returns whether it used up the back action. With no live call on show, as on the incoming page,
// it returns false and the callers pass the event on, so back keeps its usual meaning there.
bool CallSurfaceView::minimizeOnBack() {
  if (!m_controller || !m_controller->showsLiveCall()) return false;
  m_controller->minimizeCall();
  return true;
}

void CallSurfaceView::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) && minimizeOnBack()) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// An accepted mouse event stops here, whereas an ignored one travels on to the parent widget,
// which is the screen under the call. That is how the emptied area swallows a late click.
void CallSurfaceView::mousePressEvent(QMouseEvent* event) {
  if (m_clickGuard.isActive()) {
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void CallSurfaceView::mouseReleaseEvent(QMouseEvent* event) {
  // Tested before the back button, so a back click during the guard time is swallowed too instead
  // of reaching the page beneath.
  if (m_clickGuard.isActive()) {
    event->accept();
    return;
  }
  if (event->button() == Qt::BackButton && minimizeOnBack()) {
    event->accept();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

// Qt delivers the second press of a quick pair as a double click and not as a press, so without
// this override that press would slip past the guard.
void CallSurfaceView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (m_clickGuard.isActive()) {
    event->accept();
    return;
  }
  QWidget::mouseDoubleClickEvent(event);
}

void CallSurfaceView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // render() sets m_page before it calls show(), so a call page put up there is already known
  // here. If a call page is already marked visible, this one makes no second mark.
  if (!m_page || !m_controller || !m_controller->showsLiveCall() || CallPushBridge::isCallPageVisible()) return;
  const Route* route = Route::of(this);
  // Only the surface on the topmost route counts. One that becomes visible under another page must
  // not claim to be showing the call.
  if (route && route->isCurrent()) CallPushBridge::markCallPageVisible(true);
}

void CallSurfaceView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) {
    // Texts and directions are the console's build: it starts again.
    m_rebuildConsole = true;
    render();
  }
  QWidget::changeEvent(event);
}

// Runs on each change of the controller, so it must bear being repeated. A one-to-one console that
// is still wanted is only given its peer again; any other page is dropped and built anew from the
// current state. Then it goes one of two ways: with no page it ends in leave(), with a page it
// raises the surface and, for a live call, moves the focus to it. What depends on the old page,
// its kind and where the focus is, has to be read before that page is hidden.
void CallSurfaceView::render() {
  // A live one-to-one call keeps its console: its card, its choices and its
  // timers belong to the call, not to each change of it.
  if (auto* console = qobject_cast<HalvixCallConsole*>(m_page);
      console && !std::exchange(m_rebuildConsole, false) && m_controller && m_controller->showsLiveCall() && !CurrentCall::groupTransport(&CallManager::instance())) {
    console->setPeer(m_controller->activeCallPeerName(), m_controller->activeCallPeerAvatar());
    show();
    return;
  }
  const bool callPageShown = qobject_cast<HalvixCallConsole*>(m_page) || qobject_cast<GroupCallView*>(m_page);
  // Whether the keys are with the call: when it goes they go back to the page.
  const bool keysHere = isVisible() && (isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == this);
  if (m_page) {
    // Deletion is put off because render can be reached from a handler of this very page, such as
    // its minimise button; deleting it at once would pull the object out from under its running
    // code.
    m_page->hide();
    m_page->deleteLater();
    m_page = nullptr;
  }
  // The call ended (it was not minimised): its area stays, empty and
  // clear, for a moment.
  if (callPageShown && !CallManager::instance().isCallLive()) {
    // A minimised call is still live and doesn't get here. The timer starts before leave() is
    // called below, because leave() hides the surface at once unless the guard is running. After
    // 700 ms the callback hides it, but only if no new page has come in the meantime.
    m_clickGuard = Clock::instance().startTimer(clickGuard, false, this, [this] {
      m_clickGuard = ClockTimer();
      if (!m_page) hide();
    });
  }
  if (!m_controller) {
    // Without a controller there is no call area to hold, and a running guard would keep leave()
    // from hiding the surface.
    m_clickGuard.cancel();
    leave(keysHere);
    return;
  }
  CallSurfaceController* c = m_controller;
  CallActions actions;
  // The page and its callbacks hold this weak pointer, so a button pressed after the controller is
  // gone does nothing.
  const QPointer<CallSurfaceController> guard(c);
  actions.minimize = [guard] {
    if (guard) guard->minimizeCall();
  };
  actions.endCall = [guard] {
    if (guard) fireAndForget(guard->endCall(), QStringLiteral("messages.call.end"));
  };
  actions.addPeople = [guard] {
    if (guard) fireAndForget(guard->showAddPeoplePicker(), QStringLiteral("messages.call.addPeople"));
  };
  if (c->showsLiveCall()) {
    const CallManager& calls = CallManager::instance();
    if (CurrentCall::groupTransport(&calls)) {
      // The two lookups also survive the controller: a participant then shows under the bare id,
      // without a picture.
      m_page = new GroupCallView(
          &c->localRenderer(), c->groupCameraRenderers(), c->groupScreenRenderers(),
          [guard](const QString& id) { return guard ? guard->groupParticipantName(id) : id; },
          [guard](const QString& id) { return guard ? guard->groupParticipantAvatar(id) : std::nullopt; }, actions, this);
    } else {
      m_page = new HalvixCallConsole(&c->localRenderer(), &c->remoteRenderer(), &c->screenRenderer(),
                                     c->activeCallPeerName(), c->activeCallPeerAvatar(), actions, this);
    }
  } else if (c->shouldShowInAppIncoming()) {
    // If the incoming call has no details to give, no page is made and the surface is left as if
    // there were no call.
    if (const auto in = c->incoming()) {
      // Copied out because the answer callback runs long after this block's `in` has gone.
      const bool video = in->video;
      // Before the first layout the surface may have no width yet; 400 then stands in, so that the
      // caller's circle still gets a size.
      m_page = new IncomingCallPage(
          *in, width() > 0 ? width() : 400,
          [guard, video] {
            if (guard) fireAndForget(guard->answerCall(video), QStringLiteral("messages.call.answer"));
          },
          [guard] {
            if (guard) fireAndForget(guard->declineIncoming(), QStringLiteral("messages.call.decline"));
          },
          this);
    }
  }
  // Once per call: a minimised call that is opened again leaves the pages as they are.
  if (!CallManager::instance().isCallLive()) m_liveCallShown = false;
  if (!m_page) {
    // The surface may outlive its page for the guard time. Still marked as painting all of itself,
    // it would leave stale pixels where the screen beneath should show through.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    leave(keysHere);
    return;
  }
  // A new page takes over the area, and its buttons must react at once: a guard left from the call
  // before would go on swallowing clicks on the surface.
  m_clickGuard.cancel();
  // The control the keys were on before the call came, to go back to.
  if (!isVisible()) {
    // Noted only while the surface is hidden. On a later render the focus may already be inside
    // the call, and noting it then would lose the control to go back to.
    QWidget* before = QApplication::focusWidget();
    m_keysBefore = before && before != this && !isAncestorOf(before) ? before : nullptr;
  }
  m_layout->addWidget(m_page);
  // A page that paints all of itself (a live call's) hides the screen
  // under it: that screen is not painted again with every frame of the
  // call's video.
  setAttribute(Qt::WA_OpaquePaintEvent, m_page->testAttribute(Qt::WA_OpaquePaintEvent));
  // Read before show(), since afterwards it would be true each time. The focus rule below needs to
  // know whether the surface has only just appeared.
  const bool wasShown = isVisible();
  show();
  raise();
  // The exchange returns the old value, so only the first live render of a call brings the screen
  // to the top. The flag is cleared above only when no call is live, so it lasts through
  // minimising and reopening.
  if (c->showsLiveCall() && !std::exchange(m_liveCallShown, true)) uncover();
  // The live call takes the keys, so back minimises it. It is no control:
  // no focus ring goes round the whole call (nor is it drawn again over
  // every frame of the call's video). A sheet the call opened (its people,
  // its sound) keeps them while the call changes beneath it, so Escape
  // closes the sheet rather than minimising the call.
  if (c->showsLiveCall()) {
    setProperty(HalvixFocusRing::keysOnlyProperty, true);
    setFocusPolicy(Qt::StrongFocus);
    // A surface under another page (the Messages screen's, beneath a
    // conversation that shows the call itself) is not on screen: it takes nothing.
    if (isVisible() && (!wasShown || keysHere || !QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
  }
}

// The surface is hidden before the focus moves, so Qt's own choice of a next widget on hiding is
// overridden by the one made here. If the focus was elsewhere, it is not touched.
void CallSurfaceView::leave(bool keysHere) {
  // An ended call's area stays a moment, empty, to catch a late click.
  if (!m_clickGuard.isActive()) hide();
  if (!keysHere) return;
  // An ended or minimised call gives the keys back to where they were, or
  // to the page under it: not to whatever came next in the window.
  if (m_keysBefore && HalvixFocus::canTake(m_keysBefore)) m_keysBefore->setFocus(Qt::OtherFocusReason);
  else if (parentWidget()) HalvixFocus::enter(parentWidget());
}

void CallSurfaceView::uncover() {
  // After the change has reached every page: a conversation's page makes its
  // own view of the call then.
  QMetaObject::invokeMethod(this, [this] {
    // The call may have ended or been minimised between the queuing and this run, and then no page
    // should be closed for it.
    if (m_controller && m_controller->showsLiveCall()) uncoverNow();
  }, Qt::QueuedConnection);
}

// Closes the pages above this surface's own route. It does nothing outside a navigator or when
// that route is already on top.
void CallSurfaceView::uncoverNow() {
  Route* route = Route::of(this);
  Navigator* nav = route ? route->navigator() : nullptr;
  if (!nav || route->isCurrent()) return;
  // A page that shows the call itself (a conversation's page) stays.
  const Route* top = nav->currentRoute();
  if (top && top->page() && top->page()->findChild<CallSurfaceView*>()) return;
  // Compares addresses, not names, so it stops at exactly this route even if another route like it
  // lies above.
  nav->popUntil([route](const Route& r) { return &r == route; });
}

// Asks for voice or video, then starts the call. The name shown is the profile's first and last
// name: "Dana" with no last name gives "Dana " and is trimmed, while two empty names leave nothing
// and the fallback is used.
void CallSurfaceView::showCallTypeDialog(const QString& peerId, const QString& fallbackName) {
  if (!m_controller || peerId.isEmpty()) return;
  const QVariantMap profile = m_controller->calleeUserMap(peerId);
  QString name = (profile.value(QStringLiteral("firstName")).toString() + u' ' +
                  profile.value(QStringLiteral("lastName")).toString())
                     .trimmed();
  if (name.isEmpty()) name = fallbackName;
  const QPointer<CallSurfaceView> self(this);
  fireAndForget(
      [](QPointer<CallSurfaceView> view, QString peer, QString shown) -> QCoro::Task<> {
        HalvixOverlayPresenter::Request request;
        request.kind = HalvixOverlayPresenter::Kind::dialog;
        request.name = QStringLiteral("call-type");
        request.build = [shown](const HalvixOverlayPresenter::Close& close) -> QWidget* {
          return new CallTypePanel(shown, close);
        };
        const QVariant choice = co_await HalvixOverlayPresenter::instance().present(view, request);
        // The dialog can stay open for any length of time, so the view and its controller are
        // checked again after the wait. An invalid choice means that nothing was picked, and no
        // call is placed.
        if (!view || !view->m_controller || !choice.isValid()) co_return;
        co_await view->m_controller->startCall(peer, choice.toBool());
      }(self, peerId, name),
      QStringLiteral("messages.call.type"));
}

// Wires a surface to its screen in a fixed order: the view, the ports, the calls tab's opener,
// then start(). The ports hold weak pointers to the inbox and the tab, so either may go first;
// they then give empty data or do nothing.
CallSurfaceView* CallSurfaceView::attach(QWidget* screen, MessagesHomeController* inbox, CallsTabController* callsTab,
                                         NoteRecorder recordNote) {
  auto* controller = new CallSurfaceController;
  const QPointer<MessagesHomeController> home(inbox);
  const QPointer<CallsTabController> tab(callsTab);
  // Searches the inbox's connections from the start and returns the first match. An empty map
  // stands for an unknown person, an empty id or an inbox that is gone.
  const auto profileFor = [home](const QString& userId) -> QVariantMap {
    if (!home || userId.isEmpty()) return {};
    for (const QVariant& person : home->connections()) {
      const QVariantMap map = person.toMap();
      if (map.value(QStringLiteral("userId")).toString() == userId) return map;
    }
    return {};
  };
  auto* view = new CallSurfaceView(controller, screen);
  // The controller is made first because the view's constructor needs it; from here the view owns
  // it and deletes it with itself.
  controller->setParent(view);
  const QPointer<CallSurfaceView> self(view);
  CallSurfaceController::Ports ports;
  ports.showMessage = [](const QString& text) { MessageService::show(text); };
  ports.profileFor = profileFor;
  ports.connections = [home] { return home ? home->connections() : QVariantList(); };
  ports.self = [home] {
    return home ? CallSurfaceController::Self{home->userId(), home->firstName(), home->lastName(), QString()}
                : CallSurfaceController::Self{};
  };
  ports.scheduleHistoryRefresh = [tab] {
    if (tab) tab->scheduleRefresh();
  };
  ports.openChat = [home](QVariantMap user) -> QCoro::Task<> {
    if (home) home->openChat(user);
    co_return;
  };
  // Without a recorder both ports keep their default value.
  if (recordNote) {
    // The voice recorder's own limit is the two minutes a follow-up note may take.
    ports.recordVoiceNote = [recordNote](QString peerId, int) { return recordNote(std::move(peerId), false); };
    ports.recordVideoNote = [recordNote](QString peerId) { return recordNote(std::move(peerId), true); };
  }
  // Answers from the cache alone, without waiting. An empty string means no known name, and it is
  // also the answer when nobody is signed in.
  ports.cachedCallerName = [](const QString& userId) {
    if (!AccountSession::current().isSignedIn()) return QString();
    return CallerIdentityResolver::instance().resolveCached(userId).name.value_or(QString());
  };
  ports.refreshCallers = [] {
    if (AccountSession::current().isSignedIn())
      fireAndForget(CallerIdentityResolver::instance().refresh(), QStringLiteral("messages.call.callers"));
  };
  ports.noAnswer = [self](QString name, std::optional<QString> avatar,
                          CallUnanswered why) -> QCoro::Task<std::optional<CallNoAnswerAction>> {
    HalvixOverlayPresenter::Request request;
    request.kind = HalvixOverlayPresenter::Kind::dialog;
    request.name = QStringLiteral("call-no-answer");
    request.build = [name, avatar, why](const HalvixOverlayPresenter::Close& close) -> QWidget* {
      auto* page = new CallNoAnswerScreen(name, avatar, why);
      // The action travels through the overlay's QVariant as an int and is cast back below, so
      // both ends have to use the same enum.
      page->onChosen = [close](CallNoAnswerAction action) { close(int(action)); };
      return page;
    };
    const QVariant choice = co_await HalvixOverlayPresenter::instance().present(self, request);
    // Leaving the page without a choice is cancelling it.
    const std::optional<CallNoAnswerAction> action =
        choice.isValid() ? std::optional(CallNoAnswerAction(choice.toInt())) : std::optional(CallNoAnswerAction::cancel);
    co_return action;
  };
  ports.pickConnections = [self, controller](QVariantList candidates) -> QCoro::Task<std::optional<QStringList>> {
    // The names are resolved before the sheet opens and stay as they are while it is up.
    QList<std::pair<QString, QString>> rows;
    const QPointer<CallSurfaceController> guard(controller);
    for (const QVariant& c : candidates) {
      const QString id = c.toMap().value(QStringLiteral("userId")).toString();
      rows.append({id, guard ? guard->groupParticipantName(id) : id});
    }
    HalvixOverlayPresenter::Request request;
    request.kind = HalvixOverlayPresenter::Kind::sheet;
    request.name = QStringLiteral("add-people");
    request.build = [rows](const HalvixOverlayPresenter::Close& close) -> QWidget* { return new AddPeoplePanel(rows, close); };
    const QVariant result = co_await HalvixOverlayPresenter::instance().present(self, request);
    // Keeps a dismissed sheet apart from a choice: no value when it was closed without Add,
    // otherwise the ids in the order they were ticked.
    const std::optional<QStringList> picked =
        result.isValid() ? std::optional(result.toStringList()) : std::optional<QStringList>();
    co_return picked;
  };
  controller->setPorts(std::move(ports));
  if (callsTab)
    callsTab->setCallTypeOpener([self](const QString& peerId, const QString& name) {
      if (self) self->showCallTypeDialog(peerId, name);
    });
  // Comes after setPorts, so the controller has its ports from its first step. The constructor
  // rendered before that, hence the second render to show what start() may have changed.
  controller->start();
  view->render();
  return view;
}
