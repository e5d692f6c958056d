/*
 * Shows the running or ringing call as a small column of cards and notes, with answering,
 * declining, muting and hanging up. Everything visible comes out of rebuild(), which reads the
 * call manager's state and runs on its change signal, on a language change and around an answer.
 * The buttons do not alter the cards directly: they start work on the manager, and the next
 * rebuild shows the result. Answering is a coroutine that asks for the microphone first and leaves
 * its failure in m_error for rebuild() to draw.
 */
#include "features/calls/presentation/widgets/locked_call_surface_view.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_push_bridge.h"
#include "core/services/app_lock/locked_call_surface.h"
#include "features/calls/presentation/widgets/call_layer_widgets.h"
#include "features/calls/presentation/widgets/call_pulse.h"
#include "features/calls/presentation/widgets/desktop_incoming_call_card.h"
#include "features/calls/presentation/widgets/call_status_texts.h"
#include "l10n/keys/app.h"
#include "platform/permission_adapter.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
const QString lockedCallIcon = QStringLiteral("assets/icons/call.svg");
constexpr int lockedBadgeSize = 40;
}  // namespace

// ---- the in-call card

LockedInCallCard::LockedInCallCard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("locked-call-in-call"));
  setAttribute(Qt::WA_TranslucentBackground);
  // The widget is wider than the visible card by one shadow margin on each side, since a widget
  // cannot paint its shadow outside its own rectangle.
  setFixedWidth(cardWidth + 2 * shadowMargin);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(shadowMargin + 14, shadowMargin + 12, shadowMargin + 12, shadowMargin + 12);
  row->setSpacing(12);
  m_badge = new QLabel(this);
  m_badge->setFixedSize(lockedBadgeSize, lockedBadgeSize);
  row->addWidget(m_badge);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  m_peer = new CallElidedLabel(this);
  m_peer->setObjectName(QStringLiteral("locked-call-peer"));
  m_second = new CallElidedLabel(this);
  m_second->setObjectName(QStringLiteral("locked-call-second-line"));
  texts->addStretch(1);
  texts->addWidget(m_peer);
  texts->addWidget(m_second);
  texts->addStretch(1);
  row->addLayout(texts, 1);
  m_mute = new CallRoundButton(QString(), QStringLiteral("assets/icons/mic.svg"), 40, 20, this);
  m_mute->setObjectName(QStringLiteral("locked-call-mute"));
  m_hangUp = new CallRoundButton(QString(), QStringLiteral("assets/icons/call-end.svg"), 40, 20, this);
  m_hangUp->setObjectName(QStringLiteral("locked-call-end"));
  row->addWidget(m_mute);
  row->addWidget(m_hangUp);
  connect(m_mute, &QAbstractButton::clicked, this, &LockedInCallCard::muteToggled);
  connect(m_hangUp, &QAbstractButton::clicked, this, &LockedInCallCard::hangUp);
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { restyle(); });
}

// Hours appear only when there are some: 65 gives 01:05, 3725 gives 1:02:05, and a negative count
// gives 00:00.
QString LockedInCallCard::formatElapsed(int seconds) {
  const int s = std::max(0, seconds);
  const int hours = s / 3600, minutes = s % 3600 / 60, rest = s % 60;
  const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  if (hours > 0) return QString::number(hours) + u':' + two(minutes) + u':' + two(rest);
  return two(minutes) + u':' + two(rest);
}

// The second line turns into the timer from the first full second on. Before that it carries the
// status, or the connecting text when the status is empty.
void LockedInCallCard::setCall(const QString& peerLabel, const QString& status, int elapsedSeconds, bool muted) {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_peer->setText(peerLabel);
  if (elapsedSeconds >= 1)
    m_second->setText(formatElapsed(elapsedSeconds));
  else
    m_second->setText(status.isEmpty() ? t.text(tx::appLockCallConnecting) : status);
  m_muted = muted;
  restyle();
}

QString LockedInCallCard::peerLine() const { return m_peer->text(); }

QString LockedInCallCard::secondLine() const { return m_second->text(); }

// Redraws everything that depends on theme, language or mute state, so setCall() stores m_muted
// before calling it.
void LockedInCallCard::restyle() {
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  m_peer->setTextStyle(15, QFont::Bold, c.text);
  m_second->setTextStyle(13, QFont::Normal, c.textMuted);
  const qreal dpr = devicePixelRatioF();
  // The pixmap holds device pixels while the painter works in logical ones: at a ratio of 2 it is
  // 80 × 80 pixels, yet the circle is still drawn as 40 × 40.
  QPixmap badge(QSize(lockedBadgeSize, lockedBadgeSize) * dpr);
  badge.setDevicePixelRatio(dpr);
  badge.fill(Qt::transparent);
  {
    // The inner block ends the painter before the pixmap is handed to the label.
    QPainter p(&badge);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.brandGradientDiag(QRectF(0, 0, lockedBadgeSize, lockedBadgeSize)));
    p.drawEllipse(QRectF(0, 0, lockedBadgeSize, lockedBadgeSize));
    p.drawPixmap(QRect(10, 10, 20, 20), HalvixGlyphs::cachedSvg(lockedCallIcon, 20, Qt::white, dpr));
  }
  m_badge->setPixmap(badge);
  if (m_muted) {
    m_mute->setLabel(t.text(tx::appLockCallUnmute));
    m_mute->setIconAsset(QStringLiteral("assets/icons/mic-off.svg"));
    m_mute->setColors(c.alert, Qt::white);
  } else {
    m_mute->setLabel(t.text(tx::appLockCallMute));
    m_mute->setIconAsset(QStringLiteral("assets/icons/mic.svg"));
    m_mute->setColors(c.surfaceAlt, c.text);
  }
  m_hangUp->setLabel(t.text(tx::appLockCallEnd));
  m_hangUp->setColors(c.alert, Qt::white);
  update();
}

void LockedInCallCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const HalvixColors c = hv(this);
  const QRectF card = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
  HalvixPaint::drawShadows(p, card, 16, c.shadowMd);
  p.setPen(QPen(c.border, 1));
  p.setBrush(c.surface);
  // The half pixel puts the one-pixel border on whole pixels, as a pen is centred on its outline.
  p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

// ---- notes

namespace {
// The notes line up with the cards' panels, inside their shadows.
constexpr int noteInset = LockedInCallCard::shadowMargin;
constexpr int notePadLeft = 14, notePadRight = 16, notePadV = 8, noteIcon = 16, noteGap = 8;
}  // namespace

LockedCallNote::LockedCallNote(const QString& text, Tone tone, QWidget* parent) : QWidget(parent), m_tone(tone) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(notePadLeft + noteInset, notePadV, notePadRight + noteInset, notePadV);
  row->setSpacing(noteGap);
  m_icon = new QLabel(this);
  m_icon->setFixedSize(noteIcon, noteIcon);
  m_text = new QLabel(this);
  m_text->setTextFormat(Qt::PlainText);
  m_text->setWordWrap(true);
  row->addWidget(m_icon, 0, Qt::AlignVCenter);
  row->addWidget(m_text, 1);
  setText(text);
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
}

// Fits the text on one line while it can, and wraps once the note would be wider than the card.
// The fixed parts add up to 54 (14 + 16 + 8 + 16), the two spare pixels keep rounding from
// wrapping a line that just fits, and the height never falls below the icon's.
QSize LockedCallNote::sizeHint() const {
  const int chrome = notePadLeft + noteIcon + noteGap + notePadRight;
  const int textWidth = std::min(m_text->fontMetrics().horizontalAdvance(m_text->text()) + 2,
                                 LockedInCallCard::cardWidth - chrome);
  const int textHeight = std::max(noteIcon, m_text->heightForWidth(textWidth));
  return {chrome + textWidth + 2 * noteInset, textHeight + 2 * notePadV};
}

void LockedCallNote::setText(const QString& text) {
  m_text->setText(text);
  setAccessibleName(text);
  // The size hint is measured from the text, so the layout has to ask for it again.
  updateGeometry();
}

QString LockedCallNote::text() const { return m_text->text(); }

void LockedCallNote::restyle() {
  const HalvixColors c = hv(this);
  const QColor colour = m_tone == Tone::alert ? c.alert : c.textMuted;
  HalvixPaint::styleLabel(m_text, HalvixPaint::font(QStringLiteral("Inter"), 500, 12), colour);
  // A new font changes the measured width and height as well.
  updateGeometry();
  m_icon->setPixmap(HalvixGlyphs::pixmap(m_tone == Tone::alert ? HalvixGlyph::error : HalvixGlyph::lock, 16, colour,
                                         devicePixelRatioF()));
  update();
}

void LockedCallNote::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const HalvixColors c = hv(this);
  QColor fill = c.surface;
  fill.setAlphaF(0.9);
  p.setPen(QPen(c.border, 1));
  p.setBrush(fill);
  const QRectF box = QRectF(rect()).adjusted(0.5 + noteInset, 0.5, -0.5 - noteInset, -0.5);
  // A low note gets fully round ends and a wrapped one stops at 18: a box 31 high has radius 15.5,
  // one 51 high has 18.
  const qreal radius = std::min(box.height(), qreal(36)) / 2;
  p.drawRoundedRect(box, radius, radius);
}

// ---- the surface

LockedCallSurfaceView::LockedCallSurfaceView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("locked-call-surface"));
  setAttribute(Qt::WA_TranslucentBackground);
  m_pulse = new CallPulse(this);
  m_column = new QVBoxLayout(this);
  // Symmetric, so that a right-to-left layout keeps 20 px from the right edge too.
  m_column->setContentsMargins(edgeInset, 0, edgeInset, edgeInset);
  m_column->setSpacing(0);
  // The view takes the column's size by itself, so it grows and shrinks as rebuild() adds and
  // removes cards.
  m_column->setSizeConstraint(QLayout::SetFixedSize);
  // Without an account session m_calls stays null; rebuild() then treats the phase as idle and
  // shows nothing.
  if (AccountSession::currentIfAny()) {
    m_calls = &CallManager::instance();
    connect(&m_calls->changes(), &ChangeNotifier::changed, this, [this] { rebuild(); });
  }
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { rebuild(); });
  rebuild();
}

LockedCallSurfaceView::~LockedCallSurfaceView() = default;

void LockedCallSurfaceView::install() {
  LockedCallSurface::setBuilder([](QWidget* parent) { return new LockedCallSurfaceView(parent); });
}

DesktopIncomingCallCard* LockedCallSurfaceView::incomingCard() const { return m_incoming; }
LockedInCallCard* LockedCallSurfaceView::inCallCard() const { return m_inCall; }
LockedCallNote* LockedCallSurfaceView::errorNote() const { return m_errorNote; }
LockedCallNote* LockedCallSurfaceView::lockedNote() const { return m_lockedNote; }

// With no card the layout's margins would still ask for room, so the hint is zero.
QSize LockedCallSurfaceView::sizeHint() const {
  if (!m_incoming && !m_inCall) return {0, 0};
  return QWidget::sizeHint();
}

// Brings the cards and notes in line with the manager's state and may run at any time, any number
// of times. Cards that still apply are kept and updated. The column is emptied and refilled at the
// end; that deletes only the layout items, not the widgets in them.
void LockedCallSurfaceView::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const QPointer<CallManager> calls = m_calls;
  const CallPhase phase = calls ? calls->phase() : CallPhase::idle;
  const bool live = phase == CallPhase::calling || phase == CallPhase::connecting || phase == CallPhase::inCall;
  const bool ringing = calls && (calls->pendingOffer() || calls->hasPendingGroupInvite());

  // A live call goes before a ringing one, so an offer that arrives during a call does not replace
  // the in-call card.
  if (live) {
    disposeCallSurface(m_incoming);
    if (!m_inCall) {
      m_inCall = new LockedInCallCard(this);
      connect(m_inCall, &LockedInCallCard::muteToggled, this, [this] {
        if (m_calls) CurrentCall::toggleMute(m_calls);
      });
      connect(m_inCall, &LockedInCallCard::hangUp, this, [this] { hangUp(); });
    }
    m_inCall->setCall(calls->activeCallPeerLabel().value_or(t.text(tx::appLockCallGeneric)),
                      CallStatusTexts::shown(t, calls->statusMessage()),
                      CurrentCall::durationSeconds(calls), CurrentCall::micMuted(calls));
  } else if (ringing) {
    disposeCallSurface(m_inCall);
    QString label;
    // A direct offer goes before a group invite, the order decline() and answer() follow too. If
    // no label is known, the raw sender or inviter value is shown.
    if (const std::optional<PendingCallOffer>& offer = calls->pendingOffer())
      label = calls->incomingCallerLabel().value_or(offer->from);
    else
      label = calls->labels().labelFor(calls->groupCall()->invite().inviter).value_or(calls->groupCall()->invite().inviter);
    // The entrance runs only for a newly made card; otherwise each change during ringing would
    // play it again.
    const bool fresh = !m_incoming;
    if (fresh) m_incoming = new DesktopIncomingCallCard(m_pulse, this);
    DesktopIncomingCallCard::Actions actions;
    // The guarded pointer lets an action that runs after the view has gone do nothing.
    const QPointer<LockedCallSurfaceView> self(this);
    actions.accept = [self] {
      if (self && !self->m_answering) fireAndForget(self->answer(), QStringLiteral("call.locked.answer"));
    };
    actions.decline = [self] {
      if (self) self->decline();
    };
    m_incoming->setCall(label, std::nullopt, false, std::move(actions));
    if (fresh) m_incoming->enter();
  } else {
    disposeCallSurface(m_incoming);
    disposeCallSurface(m_inCall);
  }

  const bool shows = m_incoming || m_inCall;
  // An error is drawn only beside a card, never alone.
  if (shows && m_error) {
    const QString text = *m_error == Error::micDenied ? t.text(tx::appLockCallMicNeeded) : t.text(tx::appLockCallAnswerFailed);
    if (!m_errorNote) m_errorNote = new LockedCallNote(text, LockedCallNote::Tone::alert, this);
    m_errorNote->setText(text);
  } else {
    disposeCallSurface(m_errorNote);
  }
  if (shows) {
    if (!m_lockedNote) m_lockedNote = new LockedCallNote(t.text(tx::appLockCallStaysLocked), LockedCallNote::Tone::muted, this);
    m_lockedNote->setText(t.text(tx::appLockCallStaysLocked));
  } else {
    disposeCallSurface(m_lockedNote);
  }

  // The column from the top: the error, the card, the note; all to the right.
  while (m_column->count() > 0) delete m_column->takeAt(0);
  if (m_errorNote) {
    // AlignAbsolute keeps the right side in right-to-left layouts, where a plain AlignRight would
    // be mirrored.
    m_column->addWidget(m_errorNote, 0, Qt::AlignRight | Qt::AlignAbsolute);
    m_column->addSpacing(8);
  }
  if (m_inCall) m_column->addWidget(m_inCall, 0, Qt::AlignRight | Qt::AlignAbsolute);
  if (m_incoming) m_column->addWidget(m_incoming, 0, Qt::AlignRight | Qt::AlignAbsolute);
  if (m_lockedNote) {
    m_column->addSpacing(8);
    m_column->addWidget(m_lockedNote, 0, Qt::AlignRight | Qt::AlignAbsolute);
  }
  m_pulse->setRunning(bool(m_incoming));
  // A layout gives hidden widgets no room, so they are shown before it is activated and the view
  // sized.
  for (QWidget* w : {static_cast<QWidget*>(m_errorNote.data()), static_cast<QWidget*>(m_inCall.data()),
                     static_cast<QWidget*>(m_incoming.data()), static_cast<QWidget*>(m_lockedNote.data())})
    if (w) w->show();
  m_column->activate();
  updateGeometry();
}

// Asks the user only when the permission is not granted yet. If the adapter throws, the answer
// goes ahead as if it were.
QCoro::Task<bool> LockedCallSurfaceView::ensureMic() {
  try {
    PermissionAdapter& adapter = PermissionAdapter::instance();
    PermissionState state = co_await adapter.status(AppPermission::microphone);
    if (state == PermissionState::granted) co_return true;
    state = co_await adapter.request(AppPermission::microphone);
    co_return state == PermissionState::granted;
  } catch (...) {
    // No permission service to ask.
    co_return true;
  }
}

// Takes the ringing call from permission to acceptance. m_answering holds off a second press for
// the whole run, and the view may be destroyed during either wait, so self is checked before
// members are touched again.
QCoro::Task<> LockedCallSurfaceView::answer() {
  if (m_answering) co_return;
  const QPointer<LockedCallSurfaceView> self(this);
  m_answering = true;
  m_error.reset();
  // Removes the note of an earlier failure before the permission request may wait on the user.
  rebuild();
  const bool mic = co_await ensureMic();
  if (!self) co_return;
  if (!mic) {
    m_error = Error::micDenied;
  } else if (QPointer<CallManager> calls = m_calls) {
    // Kept in a local, because the view may already be gone when the accept call throws; m_error
    // is set only after the check.
    bool failed = false;
    try {
      // The state is read again after the wait. The group path is taken only when an invite is
      // pending without a direct offer; everything else goes to acceptCall().
      if (calls->pendingOffer() || !calls->hasPendingGroupInvite())
        co_await calls->acceptCall(false);
      else
        co_await calls->groups().acceptGroupCall(false);
      // The manager may have gone during the wait, so its guarded pointer is tested again.
      if (calls) calls->ringing().stopAlert();
      fireAndForget(CallPushBridge::ensureCallConsoleVisible(), QStringLiteral("call.locked.console"));
    } catch (const std::exception& e) {
      qDebug().noquote() << QStringLiteral("[LockedCall] answer failed: ") + QString::fromUtf8(e.what());
      failed = true;
    }
    if (!self) co_return;
    if (failed) m_error = Error::answerFailed;
  }
  // Cleared before the last rebuild, so an incoming card that remains after a failure can be
  // answered again.
  m_answering = false;
  rebuild();
}

// Does nothing when neither an offer nor an invite is left, as when the caller gave up just before
// the press.
void LockedCallSurfaceView::decline() {
  if (!m_calls) return;
  if (m_calls->pendingOffer())
    fireAndForget(m_calls->declineCall(), QStringLiteral("call.locked.decline"));
  else if (m_calls->hasPendingGroupInvite())
    fireAndForget(m_calls->groups().declineGroupCall(), QStringLiteral("call.locked.decline_group"));
}

void LockedCallSurfaceView::hangUp() {
  if (m_calls) fireAndForget(m_calls->endCall(), QStringLiteral("call.locked.end"));
}
