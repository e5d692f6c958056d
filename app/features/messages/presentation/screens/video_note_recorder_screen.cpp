/*
 * Ties a round camera session to a hold-to-record gesture machine on one page. Mouse events feed
 * the machine, the machine hands back actions, and onAction turns them into asynchronous calls on
 * the session, whose outcome goes back to the machine or out through close(). Those calls suspend,
 * so code that touches the widget after an await first checks that it still exists. m_popped lets
 * the closed callback run at most once, and a take that arrives after the page has gone or closed
 * is deleted. render() works out what is visible from m_error and the machine.
 */
#include "features/messages/presentation/screens/video_note_recorder_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/route.h"
#include "core/shared/services/ensure_permission.h"
#include "core/shared/services/message_service.h"
#include "features/messages/presentation/controller/round_video_note_session.h"
#include "features/messages/presentation/screens/note_recorder_routes.h"
#include "features/messages/presentation/widgets/record_composer_bar.h"
#include "features/messages/presentation/widgets/round_video_note_overlay.h"
#include "l10n/keys/msg.h"
#include "platform/app_lifecycle.h"
#include "platform/permission_adapter.h"

#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

// maxSeconds counts only when no session is passed in: the default of 60 then becomes a limit of
// 60000 ms. A session that is handed over keeps the limit it was built with.
VideoNoteRecorderScreen::VideoNoteRecorderScreen(std::unique_ptr<RoundVideoNoteSession> session, Closed closed,
                                                 Notice notice, int maxSeconds, QWidget* parent)
    : QWidget(parent),
      m_session(session ? std::move(session)
                        : std::make_unique<RoundVideoNoteSession>(std::unique_ptr<CameraFacility>(), Millis(maxSeconds * 1000))),
      m_closed(std::move(closed)),
      m_notice(std::move(notice)) {
  setObjectName(QStringLiteral("video-note-recorder-screen"));
  // Each action starts its own detached coroutine, so a second action can begin while an earlier
  // one is still waiting for the session.
  m_controller = std::make_unique<HoldToRecordController>(
      [this](HoldToRecordAction action) { fireAndForget(onAction(action), QStringLiteral("videoNoteScreen.action")); },
      HoldToRecordMode::video, HoldToRecordThresholds::forMode(HoldToRecordMode::video));
  m_overlay = new RoundVideoNoteOverlay(*m_session, 0.2, this);
  m_hint = new QLabel(this);
  m_hint->setObjectName(QStringLiteral("video-note-hint"));
  m_hint->setTextFormat(Qt::PlainText);
  m_hint->setAlignment(Qt::AlignCenter);
  m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_errorLabel = new QLabel(this);
  m_errorLabel->setObjectName(QStringLiteral("video-note-error"));
  m_errorLabel->setTextFormat(Qt::PlainText);
  m_errorLabel->setAlignment(Qt::AlignCenter);
  m_errorLabel->setWordWrap(true);
  m_bar = new RecordComposerBar(*m_controller, this);
  m_bar->setAutoFillBackground(true);
  connect(m_controller.get(), &ChangeNotifier::changed, this, [this] { render(); });
  // Only the paused state is passed on; the machine decides what that means for a take in
  // progress.
  connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, [this](AppLifecycleState state) {
    if (state == AppLifecycleState::paused) m_controller->appPaused();
  });
  HalvixContext::onThemeChanged(this, [this] { render(); });
  // The camera opens once the page is on screen.
  QTimer::singleShot(0, this, [this] { fireAndForget(init(), QStringLiteral("videoNoteScreen.init")); });
}

VideoNoteRecorderScreen::~VideoNoteRecorderScreen() {
  m_controller->dispose();
  // The session deletes a take still running as it goes.
  m_session.reset();
}

void VideoNoteRecorderScreen::showNotice(const QString& text) {
  // Once the page has closed, late results stay silent.
  if (m_popped) return;
  if (m_notice)
    m_notice(text);
  else
    MessageService::show(text);
}

// Asks for the camera permission, then opens the camera. Either step can outlast the page, so both
// awaits are followed by a check for a deleted or already closed screen.
QCoro::Task<> VideoNoteRecorderScreen::init() {
  const QPointer<VideoNoteRecorderScreen> self(this);
  const AppLocalizations& l = AppLocalizations::of(this);
  const QString message = l.text(tx::msgRecCameraPermissionRequired);
  const QString settings = l.text(tx::msgRecCameraPermissionSettings);
  bool granted = false;
  try {
    granted = co_await ensurePermission(this, AppPermission::camera, message, settings);
  } catch (...) {
    // An exception is reported and then treated like a refusal, because granted is still false.
    AppErrors::reportCaught(QStringLiteral("videoNoteScreen.permission"));
  }
  if (!self || m_popped) co_return;
  if (!granted) {
    // Setting m_error switches the page to its error view and makes mousePressEvent ignore
    // presses. Nothing here clears it again, so the page then only waits to be closed.
    m_error = AppLocalizations::of(this).text(tx::msgRecCameraPermissionRequired);
    render();
    co_return;
  }
  const bool opened = co_await m_session->initialize();
  if (!self || m_popped) co_return;
  if (!opened) {
    m_error = AppLocalizations::of(this).text(tx::msgCameraUnavailable);
    render();
  }
}

// Carries out what the gesture machine asks for. The QPointer is taken before the first await,
// since `this` may be deleted while the coroutine is suspended.
QCoro::Task<> VideoNoteRecorderScreen::onAction(HoldToRecordAction action) {
  const QPointer<VideoNoteRecorderScreen> self(this);
  switch (action) {
    case HoldToRecordAction::modeToggled:
      // This screen records video only.
      m_controller->toggleMode();
      showNotice(AppLocalizations::of(this).text(tx::msgRecHoldHint));
      break;
    case HoldToRecordAction::startRecorder: {
      const bool started = co_await m_session->start();
      if (!self) co_return;
      if (started) {
        // The machine gets made-up levels for its record panel, and only once the session has
        // really started.
        m_controller->useSyntheticAmplitude();
      } else {
        // The machine must be told that no take is running before the user tries again.
        m_controller->recorderFailed();
        showNotice(AppLocalizations::of(this).text(tx::msgCouldNotStartRecording));
      }
      break;
    }
    // There is no review step on this screen, so both kinds of stop close it with the take. If
    // stop() yields no file, the screen still closes, with nothing.
    case HoldToRecordAction::stopAndSend:
    case HoldToRecordAction::stopAndReview: {
      const std::optional<QString> take = co_await m_session->stop();
      if (!self) {
        // No screen is left to pass the file on, so it is removed here.
        if (take) QFile::remove(*take);
        co_return;
      }
      // A release racing the maximum gives two stops; only one closes the screen.
      if (m_popped) {
        if (take) QFile::remove(*take);
        co_return;
      }
      close(take);
      break;
    }
    case HoldToRecordAction::stopAndDiscard:
      // The screen stays open after a discard, ready for another take.
      co_await m_session->discard();
      break;
    case HoldToRecordAction::tooShort:
      showNotice(AppLocalizations::of(this).text(tx::msgRecHoldHint));
      break;
  }
}

void VideoNoteRecorderScreen::requestBack() { fireAndForget(back(), QStringLiteral("videoNoteScreen.back")); }

// Closes with nothing, after throwing away a running take. The order matters: the route's will-pop
// callback refuses for as long as the session reports that it is recording.
QCoro::Task<> VideoNoteRecorderScreen::back() {
  const QPointer<VideoNoteRecorderScreen> self(this);
  if (m_session->isRecording()) {
    // Refused while a take runs: the take goes first, then the screen.
    co_await m_session->discard();
    if (!self) co_return;
    // The take ended without a stop from the gesture, so the machine is brought back in step
    // through its failure call; no notice is shown.
    m_controller->recorderFailed();
  }
  close(std::nullopt);
}

// The single way out of the screen. The first call wins; a later one only deletes the file it
// brought.
void VideoNoteRecorderScreen::close(std::optional<QString> result) {
  if (m_popped) {
    if (result) QFile::remove(*result);
    return;
  }
  // Set before the callback runs, so that a call coming back in from the callback finds the screen
  // already closed.
  m_popped = true;
  if (m_closed) m_closed(result);
}

// Mirrored in a right-to-left layout, where the record bar's bin sits on the
// right: the machine counts movement towards the bin as leftward.
double VideoNoteRecorderScreen::gestureX(double x) const { return layoutDirection() == Qt::RightToLeft ? -x : x; }

void VideoNoteRecorderScreen::mousePressEvent(QMouseEvent* event) {
  // With an error showing there is no camera to record from, so a press starts nothing.
  if (m_error || event->button() != Qt::LeftButton) return;
  m_pressed = true;
  // Global coordinates keep the distances independent of the widget's own position. In a
  // right-to-left layout a drag from x = 300 to x = 340 reaches the machine as -300 to -340, which
  // is 40 px leftward.
  m_controller->pointerDown(gestureX(event->globalPosition().x()), event->globalPosition().y());
}

void VideoNoteRecorderScreen::mouseMoveEvent(QMouseEvent* event) {
  if (!m_pressed) return;
  m_controller->pointerMove(gestureX(event->globalPosition().x()), event->globalPosition().y());
}

void VideoNoteRecorderScreen::mouseReleaseEvent(QMouseEvent* event) {
  // Only the release of the left button ends the gesture, and only if its press was accepted;
  // letting go of another button meanwhile changes nothing.
  if (!m_pressed || event->button() != Qt::LeftButton) return;
  m_pressed = false;
  m_controller->pointerUp();
}

void VideoNoteRecorderScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The children have no layout. Their geometry is computed in render(), so a new size needs a
  // full pass.
  render();
}

// Brings every child in line with the current state; safe to repeat, as it only sets properties.
void VideoNoteRecorderScreen::render() {
  const HalvixColors c = hv(this);
  const AppLocalizations& l = AppLocalizations::of(this);
  m_overlay->setGeometry(rect());
  m_overlay->setVisible(!m_error);
  m_errorLabel->setVisible(m_error.has_value());
  if (m_error) {
    m_errorLabel->setText(*m_error);
    HalvixPaint::styleLabel(m_errorLabel, HalvixPaint::font(HalvixFonts::inter(), 500, 15), QColor(255, 255, 255, 178));
    m_errorLabel->setGeometry(rect().adjusted(32, 0, -32, 0));
  }
  // Exactly one of three things shows: the error text, the record panel or the hint. An error
  // overrides the other two.
  const bool panel = !m_error && m_controller->showsRecordPanel();
  m_hint->setVisible(!m_error && !panel);
  m_hint->setText(l.text(tx::msgRecHoldHint));
  HalvixPaint::styleLabel(m_hint, HalvixPaint::font(HalvixFonts::inter(), 500, 14), QColor(255, 255, 255, 178));
  // Leaves 32 px below the hint: in a page 800 px high it runs from 744 to 768.
  m_hint->setGeometry(16, height() - 32 - 24, width() - 32, 24);
  m_bar->setVisible(panel);
  QPalette palette = m_bar->palette();
  palette.setColor(QPalette::Window, HalvixPaint::withAlpha(c.surface, 0.9));
  m_bar->setPalette(palette);
  m_bar->setGeometry(0, height() - RecordComposerBar::barHeight - 8, width(), RecordComposerBar::barHeight);
  update();
}

void VideoNoteRecorderScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The error view is slightly see-through: 0.87 * 255 = 221.85, cut to an alpha of 221.
  p.fillRect(rect(), m_error ? QColor(0, 0, 0, int(0.87 * 255)) : QColor(Qt::black));
}

QString VideoNoteRecorderScreen::routeName() { return QStringLiteral("/dashboard/messages/video-note"); }

void VideoNoteRecorderScreen::registerRoute(SessionFactory makeSession) {
  AppRoutes::setScreenBuilder(QStringLiteral("VideoNoteRecorderScreen"), [makeSession](const RouteTarget&, Route& route) -> QWidget* {
    // The close callback is needed before the screen exists, so it shares a holder that is filled
    // after construction. The QPointer turns null when the screen is deleted, and
    // closeNoteRecorderRoute accepts that.
    auto self = std::make_shared<QPointer<VideoNoteRecorderScreen>>();
    auto* screen = new VideoNoteRecorderScreen(makeSession ? makeSession() : nullptr,
                                               [self](std::optional<QString> take) { closeNoteRecorderRoute(*self, std::move(take)); });
    *self = screen;
    // Lets the route go unless a take is running.
    route.setWillPop([self]() -> QCoro::Task<bool> {
      VideoNoteRecorderScreen* page = self->data();
      if (!page || !page->session().isRecording()) co_return true;
      // The take goes first; the screen then closes itself with nothing.
      page->requestBack();
      // This pop is refused, but the request is not lost: back() closes the page itself once the
      // take is discarded.
      co_return false;
    });
    return screen;
  });
}
