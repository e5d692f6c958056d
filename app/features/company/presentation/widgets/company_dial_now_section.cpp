/*
 * Switches one panel between a keypad for placing a call and the controls of a running one,
 * following the call manager's phase. A change announced by the manager runs the section's
 * refresh, which builds or drops the two widgets and passes the formatted duration down to the
 * controls. Presses travel the other way: a button or key runs a stored callback, which starts a
 * coroutine that awaits the manager. Callbacks and coroutines hold guarded pointers, because the
 * widgets or the manager may be destroyed before they run or resume.
 */
#include "features/company/presentation/widgets/company_dial_now_section.h"
#include "features/company/presentation/widgets/company_text.h"

#include "features/calls/presentation/widgets/call_status_texts.h"
#include "features/calls/services/call_audio_router.h"
#include "features/calls/services/call_manager.h"
#include "features/company/presentation/widgets/call_dialpad.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/message_format.h"
#include "core/runtime/async.h"
#include "core/shared/services/message_service.h"
#include "l10n/keys/ext.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// The name goes in without folder or suffix: "mic" gives "assets/icons/mic.svg".
QString dialAsset(const char* name) { return QStringLiteral("assets/icons/") + QString::fromLatin1(name) + ".svg"; }

// One key of the in-call keypad, sent as a tone; whether it went is not shown.
QCoro::Task<> dialSendTone(QPointer<CallManager> manager, QString key) {
  // The call is looked up for each key, so a tone goes to the call the manager holds now, and a
  // key pressed after manager or call is gone does nothing. Both parameters are taken by value
  // because the coroutine may outlive the caller's copies.
  QPointer<Call> call = manager ? manager->call() : nullptr;
  if (!call) co_return;
  (void)co_await call->sendDtmf(key);
}

}  // namespace

// ---- Control button ----

CompanyCallControlButton::CompanyCallControlButton(QString asset, QString label, std::function<void()> action,
                                                   std::optional<QColor> background,
                                                   std::optional<QColor> foreground, QWidget* parent)
    : QWidget(parent), m_background(background), m_foreground(foreground) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  QFont f = font();
  f.setPointSizeF(12);
  setFont(f);
  // Colours are looked up while painting, so a theme change needs a repaint and nothing else.
  HalvixContext::onThemeChanged(this, [this] { update(); });
  set(std::move(asset), std::move(label), std::move(action));
}

// Takes over all three values on every call, but lays out, repaints and notifies accessibility
// only when something visible differs. Callers can therefore refresh as often as they like.
void CompanyCallControlButton::set(QString asset, QString label, std::function<void()> action) {
  // Must be worked out before the moves below. Two std::function objects can't be compared, so
  // only gaining or losing an action counts as a change; a different action is still stored.
  const bool changed = asset != m_asset || label != m_label || bool(action) != bool(m_action);
  m_asset = std::move(asset);
  m_label = std::move(label);
  m_action = std::move(action);
  setEnabled(static_cast<bool>(m_action));
  setAccessibleName(m_label);
  if (changed) {
    updateGeometry();
    update();
    HalvixAccessibility::notifyStateChanged(this);
  }
}

// Shared by assistive technology and the keyboard; the check covers a control that has no action
// at the moment.
void CompanyCallControlButton::accessibleActivate() {
  if (m_action) m_action();
}

QSize CompanyCallControlButton::sizeHint() const {
  const QFontMetrics fm = fontMetrics();
  // At least 72 px wide (56 + 16); a 100 px label makes it 108. The 6 px in the height is the gap
  // that paintEvent leaves between circle and label, so the two must change together.
  return {std::max(kCircle + 16, fm.horizontalAdvance(m_label) + 8), kCircle + 6 + fm.height()};
}

QRectF CompanyCallControlButton::circle() const { return QRectF((width() - kCircle) / 2.0, 0, kCircle, kCircle); }

void CompanyCallControlButton::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Set before anything is drawn, so circle, icon and label all fade together.
  if (!m_action) p.setOpacity(kDisabledOpacity);
  const QRectF round = circle();
  QPainterPath shape;
  shape.addEllipse(round);
  p.fillPath(shape, m_background.value_or(c.surfaceAlt));
  const QColor ink = m_foreground.value_or(c.text);
  QColor ripple = ink;
  ripple.setAlphaF(0.16);
  m_ink.paint(p, shape, ripple);
  const QPixmap icon = HalvixGlyphs::cachedSvg(m_asset, 24, ink, devicePixelRatioF());
  // The icon is 24 px, so stepping back 12 from the centre puts it in the middle of the circle.
  p.drawPixmap(QPointF(round.center().x() - 12, round.center().y() - 12), icon);
  // Qt sets this attribute on the window when focus was moved with the keyboard, so a mouse click
  // leaves no ring. The ring is inset by 1 px to keep its 2 px stroke inside the circle.
  if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
    p.setPen(QPen(c.primary, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(round.adjusted(1, 1, -1, -1));
  }
  p.setPen(c.textMuted);
  p.drawText(QRectF(0, kCircle + 6, width(), height() - kCircle - 6), Qt::AlignHCenter | Qt::AlignTop, m_label);
}

void CompanyCallControlButton::mousePressEvent(QMouseEvent* event) {
  if (m_action && circle().contains(event->position())) m_ink.press(event->position());
  QWidget::mousePressEvent(event);
}

// The ripple starts only inside the circle, but a release anywhere on the widget, label included,
// runs the action. Dragging off before letting go cancels it; the ink is released in either case.
void CompanyCallControlButton::mouseReleaseEvent(QMouseEvent* event) {
  m_ink.release();
  if (m_action && rect().contains(event->position().toPoint())) m_action();
}

void CompanyCallControlButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accessibleActivate();
    return;
  }
  // Other keys go to the base class, which ignores them, so they travel on to the parent widgets.
  QWidget::keyPressEvent(event);
}

// ---- In-call controls ----

CompanyInCallControls::CompanyInCallControls(CallManager* manager, std::function<void()> hangUp, QWidget* parent)
    : QWidget(parent), m_manager(manager) {
  setObjectName(QStringLiteral("company-dial-controls"));
  const HalvixColors c = hv(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* wrap = new QWidget;
  wrap->setObjectName(QStringLiteral("company-dial-control-row"));
  auto* flow = new HalvixFlowLayout(16, 16, wrap);
  flow->setContentsMargins(0, 0, 0, 0);
  // The buttons start without label or action; the refresh at the end of the constructor supplies
  // both, so that the state is worked out in one place.
  m_mute = new CompanyCallControlButton(dialAsset("mic"), QString(), {});
  m_mute->setObjectName(QStringLiteral("company-dial-mute"));
  m_speaker = new CompanyCallControlButton(dialAsset("phone-in-talk"), QString(), {});
  m_speaker->setObjectName(QStringLiteral("company-dial-speaker"));
  m_keypad = new CompanyCallControlButton(dialAsset("grid"), QString(), {});
  m_keypad->setObjectName(QStringLiteral("company-dial-keypad"));
  // Kept as a member because refresh hands the button a copy each time.
  m_hangUpAction = std::move(hangUp);
  m_hangUp = new CompanyCallControlButton(dialAsset("call-end"), QString(), m_hangUpAction, c.alert, c.textInverse);
  m_hangUp->setObjectName(QStringLiteral("company-dial-hang-up"));
  for (QWidget* button : {static_cast<QWidget*>(m_mute), static_cast<QWidget*>(m_speaker),
                          static_cast<QWidget*>(m_keypad), static_cast<QWidget*>(m_hangUp)})
    flow->addWidget(button);
  column->addWidget(wrap, 0, Qt::AlignHCenter);
  m_duration = companyText(QString(), c.textMuted, 12);
  m_duration->setObjectName(QStringLiteral("company-dial-duration"));
  m_duration->setAlignment(Qt::AlignHCenter);
  column->addWidget(m_duration);
  refresh(QString());
}

// Derives every button from the manager's present state. An action that isn't possible right now
// stays an empty function, which the button shows as disabled.
void CompanyInCallControls::refresh(const QString& duration) {
  const AppLocalizations& t = AppLocalizations::of(this);
  CallManager* m = m_manager.data();
  const bool muted = m && CurrentCall::micMuted(m);
  QPointer<CallManager> manager = m_manager;
  std::function<void()> toggleMute;
  // Muting needs a local stream, so the button stays disabled until the manager has one.
  if (m && m->media().localStream)
    toggleMute = [manager] {
      if (manager) CurrentCall::toggleMute(manager);
    };
  // The icon shows the state and the label names what a press will do: while muted, "mic-off"
  // stands above the text for unmuting.
  m_mute->set(dialAsset(muted ? "mic-off" : "mic"), muted ? t.text(tx::extCompanyUnmute) : t.text(tx::extCompanyMute),
              std::move(toggleMute));

  // The route in use is named, not the one a tap would choose.
  const bool speaker = CallAudioRouter::currentRoute() == AudioRoute::speaker;
  std::function<void()> toggleSpeaker;
  // Narrower than the section's idea of an active call: while calling or connecting, the controls
  // are shown but the speaker can't be switched.
  if (m && m->phase() == CallPhase::inCall) {
    QPointer<CompanyInCallControls> self(this);
    toggleSpeaker = [self] {
      if (self) fireAndForget(self->toggleSpeaker(), QStringLiteral("company.dial_speaker"));
    };
  }
  m_speaker->set(dialAsset(speaker ? "speaker" : "phone-in-talk"), speaker ? t.text(tx::extCompanySpeaker) : t.text(tx::extCompanyEarpiece),
                 std::move(toggleSpeaker));

  std::function<void()> openKeypad;
  // Asked of the call itself, since a call may exist before it can send tones.
  if (m && m->call() && m->call()->canSendDtmf()) {
    QPointer<CompanyInCallControls> self(this);
    openKeypad = [self] {
      if (self) fireAndForget(self->showKeypad(), QStringLiteral("company.dial_keypad"));
    };
  }
  m_keypad->set(dialAsset("grid"), t.text(tx::extCompanyKeypad), std::move(openKeypad));

  // Given without a condition, so an attempt that is still calling or connecting can be ended too.
  m_hangUp->set(dialAsset("call-end"), t.text(tx::extCompanyHangUp), m_hangUpAction);
  // Remembered so that toggleSpeaker can refresh without wiping the duration on show.
  m_shownDuration = duration;
  m_duration->setVisible(!duration.isEmpty());
  m_duration->setText(duration.isEmpty() ? QString() : t.text(tx::extCompanyDuration, duration));
}

// The controls may be deleted during the await, so their members are touched afterwards only
// through the guarded pointer.
QCoro::Task<> CompanyInCallControls::toggleSpeaker() {
  QPointer<CompanyInCallControls> self(this);
  QPointer<CallManager> manager = m_manager;
  if (!manager) co_return;
  co_await manager->devices().toggleSpeaker();
  // The route is only recorded, and the manager does not announce it.
  if (self) refresh(m_shownDuration);
}

QCoro::Task<> CompanyInCallControls::showKeypad() {
  QPointer<CallManager> manager = m_manager;
  const QString title = AppLocalizations::of(this).text(tx::extCompanyKeypad);
  // Captures the manager and not this widget, so the keys of an open sheet don't depend on the
  // controls that opened it.
  auto build = [manager](const HalvixOverlayPresenter::Close&) -> QWidget* {
    CallDialpad::Options options;
    options.showNumber = false;
    options.callLabel = QStringLiteral("Call");
    options.onDigit = [manager](const QString& key) {
      fireAndForget(dialSendTone(manager, key), QStringLiteral("company.dial_tone"));
    };
    auto* pad = new CallDialpad(std::move(options));
    pad->setObjectName(QStringLiteral("company-dial-keypad-pad"));
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("company-dial-keypad-sheet"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(16, 0, 16, 12);
    column->addWidget(pad, 0, Qt::AlignHCenter);
    return holder;
  };
  (void)co_await HalvixBottomSheet::show(this, build, title, true);
}

// ---- Section ----

CompanyDialNowSection::CompanyDialNowSection(CallManager* manager, QWidget* parent)
    : QWidget(parent), m_manager(manager ? manager : &CallManager::instance()) {
  setObjectName(QStringLiteral("company-dial"));
  setFocusPolicy(Qt::StrongFocus);
  const HalvixColors c = hv(this);
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  m_status = companyText(QString(), c.textMuted, 12);
  m_status->setObjectName(QStringLiteral("company-dial-status"));
  column->addWidget(m_status);
  m_body = new QVBoxLayout;
  m_body->setContentsMargins(0, 0, 0, 0);
  column->addLayout(m_body);
  auto* panel = new HvSurface(inner);
  panel->setObjectName(QStringLiteral("company-dial-panel"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(panel);
  // With the section as context object, the connection ends when the section is destroyed.
  if (m_manager) connect(&m_manager->changes(), &ChangeNotifier::changed, this, [this] { refresh(); });
  // Has to come last: refresh writes to the status label and adds to the body layout made above.
  refresh();
}

CompanyDialNowSection::~CompanyDialNowSection() = default;

// Negative input counts as zero. 75 gives "01:15"; 3725 gives 1 hour, 62 % 60 = 2 minutes and 5
// seconds, so "01:02:05". Two digits are a minimum width: 360000 gives "100:00:00".
QString CompanyDialNowSection::formatDuration(int seconds) {
  const int n = std::max(0, seconds);
  const int hours = n / 3600;
  const int minutes = (n / 60) % 60;
  const int secs = n % 60;
  auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  if (hours == 0) return two(minutes) + QLatin1Char(':') + two(secs);
  return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(secs);
}

// Both refresh and dial use this test, so the keypad is shown in exactly the phases in which a new
// call may be started.
bool CompanyDialNowSection::isActive(CallPhase phase) {
  return phase == CallPhase::calling || phase == CallPhase::connecting || phase == CallPhase::inCall;
}

QString CompanyDialNowSection::statusText() const { return m_status->text(); }

// Brings the panel in line with the manager. Once it returns, exactly one of keypad and controls
// exists and the other pointer is null, which the accessors and keyPressEvent rely on.
void CompanyDialNowSection::refresh() {
  const AppLocalizations& t = AppLocalizations::of(this);
  CallManager* m = m_manager.data();
  const bool active = m && isActive(m->phase());
  if (active) {
    const std::optional<QString>& status = m->status();
    // A missing or empty status falls back to the general in-call text, so the line is never left
    // blank for that reason.
    m_status->setText(status && !status->isEmpty() ? CallStatusTexts::shown(t, *status) : t.text(tx::extCompanyInCall));
  } else {
    m_status->setText(t.text(tx::extCompanyDialPrompt));
  }

  if (active) {
    if (m_dialpad) {
      // Hidden at once so that keypad and controls are not seen together, but deleted later,
      // because this may be reached from a handler of the keypad itself.
      m_dialpad->hide();
      m_dialpad->deleteLater();
      m_dialpad = nullptr;
    }
    // Built once per call and then updated in place, so focus and a running ripple survive the
    // manager's changes.
    if (!m_controls) {
      QPointer<CompanyDialNowSection> self(this);
      m_controls = new CompanyInCallControls(m, [self] {
        if (self) fireAndForget(self->hangUp(), QStringLiteral("company.dial_hang_up"));
      });
      m_body->addWidget(m_controls);
    }
    const int seconds = CurrentCall::durationSeconds(m);
    // Zero seconds is passed as an empty string, which hides the duration line until the call has
    // lasted a second.
    m_controls->refresh(seconds > 0 ? MessageFormat::localDigits(t.localeName(), formatDuration(seconds)) : QString());
    return;
  }
  if (m_controls) {
    m_controls->hide();
    m_controls->deleteLater();
    m_controls = nullptr;
  }
  // A call that ended leaves a fresh keypad; while idle the typed number stays.
  if (!m_dialpad) {
    QPointer<CompanyDialNowSection> self(this);
    CallDialpad::Options options;
    options.showNumber = true;
    options.callLabel = t.text(tx::extCompanyCall);
    options.callEnabled = !m_busy;
    options.onCall = [self](const QString& number) {
      if (self) fireAndForget(self->dial(number), QStringLiteral("company.dial_call"));
    };
    m_dialpad = new CallDialpad(std::move(options));
    m_dialpad->setObjectName(QStringLiteral("company-dial-pad"));
    m_body->addWidget(m_dialpad, 0, Qt::AlignHCenter);
  }
  // Needed for a keypad that already existed: dial changes the busy flag and relies on this line
  // to disable or enable the call button.
  m_dialpad->setCallEnabled(!m_busy);
}

QCoro::Task<> CompanyDialNowSection::dial(QString number) {
  if (m_busy || !m_manager || isActive(m_manager->phase())) co_return;
  QPointer<CompanyDialNowSection> self(this);
  QPointer<CallManager> manager = m_manager;
  // Set before the first suspension, so a second press while the call is being started returns at
  // the check above.
  m_busy = true;
  refresh();
  const QString callee = number.trimmed();
  try {
    co_await manager->startCall(callee, false);
  } catch (const std::exception& failure) {
    // The manager has ended the attempt already; the reason is said here.
    if (self) MessageService::show(AppLocalizations::of(self).text(tx::extCompanyCallStartFailed, QString::fromUtf8(failure.what())));
  }
  // Reached after success and after a reported failure alike, so the busy flag is cleared either
  // way. The section may have been destroyed during the await, hence the check before any member
  // is used.
  if (!self) co_return;
  m_busy = false;
  refresh();
}

QCoro::Task<> CompanyDialNowSection::hangUp() {
  // The local pointer is all that is needed: nothing of the section is used after the await, so it
  // may be destroyed meanwhile.
  QPointer<CallManager> manager = m_manager;
  if (!manager) co_return;
  try {
    co_await manager->endCall();
  } catch (const std::exception&) {
    // Hanging up that fails leaves the call as the manager reports it; the
    // section keeps showing that phase, so there is nothing to undo here.
  }
}

void CompanyDialNowSection::keyPressEvent(QKeyEvent* event) {
  if (!m_dialpad) {
    QWidget::keyPressEvent(event);
    return;
  }
  // Backspace and Enter are handled before the text check, since the text they carry is a control
  // character that isPrint would reject.
  if (event->key() == Qt::Key_Backspace) {
    m_dialpad->backspace();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    m_dialpad->call();
    return;
  }
  const QString typed = event->text();
  // Spaces and control characters are not typed; they fall through to the base class. Letters and
  // signs pass, so "a" reaches the keypad just as "7" does.
  if (!typed.isEmpty() && typed.at(0).isPrint() && !typed.at(0).isSpace()) {
    m_dialpad->press(typed);
    return;
  }
  QWidget::keyPressEvent(event);
}
