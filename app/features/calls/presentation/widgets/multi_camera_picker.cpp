/*
 * Runs the camera picker sheet and the viewer page of a video call, each as a controller that
 * holds the state and a widget that draws it. A user action goes from widget to controller, which
 * changes its state or awaits a function from MultiCamCalls and then emits changed(), and the
 * connected render() reads the state back. Both widgets make themselves the parent of their
 * controller, so load(), runBusy() and the renderer callbacks hold a QPointer and test it before
 * they touch the controller again. The picker starts loading when its sheet is built. The viewer
 * follows the call's change notifier and matches its renderers to the tracks before it asks for a
 * redraw.
 */
#include "features/calls/presentation/widgets/multi_camera_picker.h"

#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "features/calls/presentation/widgets/call_console_parts.h"
#include "features/calls/presentation/widgets/call_video_view.h"
#include "l10n/keys/call.h"
#include "l10n/keys/dual.h"
#include "l10n/keys/multi.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <exception>

// --- picker controller

MultiCameraPickerController::MultiCameraPickerController(MultiCamCalls calls, QObject* parent)
    : QObject(parent), m_calls(std::move(calls)) {}

QCoro::Task<> MultiCameraPickerController::load() {
  // Taken before the first suspension: closing the sheet while the cameras are being listed
  // destroys this controller, and the coroutine then resumes with a dangling `this`.
  const QPointer<MultiCameraPickerController> self(this);
  QList<CameraOption> cameras;
  try {
    if (m_calls.listCameras) cameras = co_await m_calls.listCameras();
  } catch (...) {
    // An unreadable list counts as no cameras, which the sheet says.
    cameras.clear();  // an unreadable list counts as no cameras
  }
  // Nothing above writes a member after the wait, so results go to the local `cameras` first and
  // reach the object once it is known to be alive.
  if (!self) co_return;
  const QStringList sent = m_calls.sentLabels ? m_calls.sentLabels() : QStringList();
  m_cameras = cameras;
  m_capability = MultiCamCapability::forPlatform(int(cameras.size()));
  m_loading = false;
  // The call reports what it sends by short label while ticks are kept by device id, so the two
  // are matched here. The contains() test keeps an id from being entered twice, which would use up
  // a place in the maxExtras() count.
  for (const CameraOption& c : std::as_const(m_cameras))
    if (sent.contains(c.shortLabel()) && !m_ticked.contains(c.deviceId)) m_ticked.append(c.deviceId);
  Q_EMIT changed();
}

int MultiCameraPickerController::maxExtras() const {
  // Before load() has finished there is no capability, so `most` is 1 and the result 0: nothing
  // can be ticked yet. A maximum of 4 gives 3 extras, and a maximum of 12 gives 8 through the
  // clamp.
  const int most = m_capability ? m_capability->maxCameras : 1;
  return std::clamp(most - 1, 0, 8);
}

bool MultiCameraPickerController::canChange(const QString& deviceId) const {
  // A ticked camera can be changed even at the limit, otherwise a full selection could never be
  // reduced. With 3 extras allowed and 3 ticked, the ticked rows stay enabled and the rest are
  // disabled.
  return isTicked(deviceId) || m_ticked.size() < maxExtras();
}

void MultiCameraPickerController::toggle(const QString& deviceId) {
  // Tests the same conditions that disable a row in the sheet, so the limit holds for callers
  // other than the rows too. While busy the selection is frozen, because the ids being sent were
  // already copied.
  if (m_busy || !canChange(deviceId)) return;
  if (isTicked(deviceId))
    m_ticked.removeAll(deviceId);
  else
    m_ticked.append(deviceId);
  Q_EMIT changed();
}

bool MultiCameraPickerController::offersStop() const {
  // Asks the call afresh at each render instead of using m_ticked, since ticks are a selection
  // that may not have been sent.
  return m_calls.sentLabels && m_calls.sentLabels().size() >= 2;
}

QString MultiCameraPickerController::capabilityText(const AppLocalizations& t) const {
  if (!m_capability) return t.text(tx::dualCamPickerUnavailable);
  // There is no default case, so a compiler that checks enum switches can point out a newly added
  // code. The return after the switch covers a value that matches none of the cases.
  switch (m_capability->code) {
    case MultiCamCapabilityCode::singleCamera: return t.text(tx::dualCamReasonSingleCamera);
    case MultiCamCapabilityCode::connectSecondCamera: return t.text(tx::dualCamReasonConnectSecondCamera);
    case MultiCamCapabilityCode::pickUpTo: return t.text(tx::dualCamReasonPickUpTo, m_capability->maxCameras);
    case MultiCamCapabilityCode::comingInAnUpdate: return t.text(tx::dualCamReasonIosComingSoon);
    case MultiCamCapabilityCode::notAvailableOnThisDevice: return t.text(tx::dualCamReasonNotAvailableHere);
    case MultiCamCapabilityCode::phoneCannot: return t.text(tx::dualCamReasonPhoneCannot);
  }
  return t.text(tx::dualCamPickerUnavailable);
}

QString MultiCameraPickerController::subtitle(const AppLocalizations& t) const {
  return available() ? t.text(tx::dualCamPickerBody) : capabilityText(t);
}

QString MultiCameraPickerController::primaryLabel(const AppLocalizations& t) const {
  // The ticks leave out the main camera, so one is added for it: two ticked cameras read as
  // sending 3.
  return m_ticked.isEmpty() ? t.text(tx::dualCamSendMainOnly) : t.text(tx::dualCamSendCameras, m_ticked.size() + 1);
}

// Runs one engine request at a time for sendSelected() and stopExtra(). `work` is taken by value
// so that it lives in this coroutine's frame: the lambda's captures belong to the lambda object,
// and the coroutine it starts reads them after suspending.
QCoro::Task<> MultiCameraPickerController::runBusy(std::function<QCoro::Task<>()> work) {
  if (m_busy) co_return;
  const QPointer<MultiCameraPickerController> self(this);
  m_busy = true;
  Q_EMIT changed();
  // Three outcomes in one value: no value means success, an empty string means a failure without a
  // reason, and other text is the reason to show. It also carries the failure out of the handlers,
  // where co_await is not allowed.
  std::optional<QString> failure;
  try {
    co_await work();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  } catch (...) {
    // The sheet says the start failed, without a reason to give.
    failure = QString();
  }
  if (!self) co_return;
  if (failure) {
    // The sheet stays usable: the user may try again or close it.
    m_busy = false;
    // Emitted after m_busy is cleared, because render() reads isBusy() to decide whether the rows
    // and buttons are enabled.
    Q_EMIT changed();
    if (m_calls.showMessage)
      m_calls.showMessage(failure->trimmed().isEmpty() ? AppLocalizations::of(nullptr).text(tx::callUiCamerasChangeFailed) : *failure);
    co_return;
  }
  // On success m_busy stays true, so a second press cannot start another request while the sheet
  // is closing. This is the last statement because closing may destroy the controller.
  if (onClose) onClose();
}

QCoro::Task<> MultiCameraPickerController::sendSelected() {
  // The ids and the call functions are copied into the lambda, so the request does not depend on
  // this object once it is under way. With no ticks the list is empty and the request is still
  // made, which is the choice primaryLabel() words as main camera only.
  const QStringList ids = m_ticked;
  MultiCamCalls calls = m_calls;
  // Named first: a temporary inside a co_await is not safe with this compiler.
  std::function<QCoro::Task<>()> start = [calls, ids]() -> QCoro::Task<> {
    if (calls.startMultiCamera) (void)co_await calls.startMultiCamera(ids);
  };
  co_await runBusy(std::move(start));
}

QCoro::Task<> MultiCameraPickerController::stopExtra() {
  MultiCamCalls calls = m_calls;
  std::function<QCoro::Task<>()> stop = [calls]() -> QCoro::Task<> {
    if (calls.stopMultiCamera) co_await calls.stopMultiCamera();
  };
  co_await runBusy(std::move(stop));
}

QCoro::Task<> MultiCameraPickerController::switchFrontBack() {
  if (onClose) onClose();
  if (m_calls.switchCamera) co_await m_calls.switchCamera();
}

// --- picker sheet

namespace {

QPushButton* sheetButton(const QString& text, const QString& key, bool filled, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(key);
  b->setCursor(Qt::PointingHandCursor);
  b->setMinimumHeight(44);
  const QString green = QColor::fromRgba(CallConsoleColors::active).name();
  const QString red = QColor::fromRgba(CallConsoleColors::ending).name();
  // A filled button is the main action and an outlined one the stopping action. arg() replaces
  // every %1 in the string, so the outlined style gets its text and border colour from one
  // argument. The radius of 22 is half the minimum height of 44, which rounds the ends fully.
  b->setStyleSheet(filled ? QStringLiteral("QPushButton { background: %1; color: black; font-weight: 600; font-size: 14px;"
                                           " border: none; border-radius: 22px; padding: 0 16px; }"
                                           " QPushButton:disabled { background: rgba(37,211,102,90); color: rgba(0,0,0,140); }")
                                .arg(green)
                          : QStringLiteral("QPushButton { background: transparent; color: %1; font-weight: 600; font-size: 14px;"
                                           " border: 1px solid %1; border-radius: 22px; padding: 0 16px; }"
                                           " QPushButton:disabled { color: rgba(255,69,58,110); border-color: rgba(255,69,58,110); }")
                                .arg(red));
  return b;
}

// One camera: the tick, its short label, front or back, and its kind of camera.
class CameraRow final : public QAbstractButton {
public:
  // The tick and the enabled state are fixed for the row's lifetime. A click leaves the row as it
  // is: it goes to the controller's toggle(), and the render() that follows builds new rows.
  CameraRow(const CameraOption& camera, bool ticked, bool enabled, QWidget* parent)
      : QAbstractButton(parent), m_camera(camera), m_ticked(ticked) {
    setEnabled(enabled);
    // Not checkable, so Qt keeps no checked state of its own that could differ from the
    // controller's ticks.
    setCheckable(false);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(Qt::TabFocus);
    setMinimumHeight(56);
    setAccessibleName(title());
  }
  bool ticked() const { return m_ticked; }
  // A camera without a name of its own is called by the side it faces, in
  // the reader's language; the label sent to the peer stays the call's own.
  QString title() const {
    if (!m_camera.label.trimmed().isEmpty()) return m_camera.shortLabel();
    const AppLocalizations& t = AppLocalizationScope::instance().current(this);
    if (m_camera.facing == u"user") return t.text(tx::callUiFacingFront);
    if (m_camera.facing == u"environment") return t.text(tx::callUiFacingBack);
    return m_camera.shortLabel();
  }
  QString subtitle() const {
    const AppLocalizations& t = AppLocalizationScope::instance().current(this);
    if (m_camera.facing == u"user") return t.text(tx::callUiFacingFront);
    if (m_camera.facing == u"environment") return t.text(tx::callUiFacingBack);
    return {};
  }
  // Only a camera known to face away gets the rear icon; one with an unknown facing shows the
  // front icon and has no subtitle.
  QString trailingIcon() const { return m_camera.facing == u"environment" ? QStringLiteral("camera-rear") : QStringLiteral("camera-front"); }
  QSize sizeHint() const override { return {320, 56}; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1 : 0.4);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor green = QColor::fromRgba(CallConsoleColors::active);
    // All horizontal positions are worked out by hand for both directions. In a row 320 wide, left
    // to right, the box covers 8 to 28, the text 44 to 278 and the icon 290 to 312; right to left,
    // the box starts at 292 and the text at 42.
    const QRectF box(rtl ? width() - 8 - 20 : 8, (height() - 20) / 2.0, 20, 20);
    p.setPen(QPen(m_ticked ? green : CallUi::white(0.6), 2));
    p.setBrush(m_ticked ? green : QColor(Qt::transparent));
    p.drawRoundedRect(box, 4, 4);
    if (m_ticked) p.drawPixmap(box.topLeft() + QPointF(2, 2), CallUi::icon(QStringLiteral("check"), 16, Qt::black, devicePixelRatioF()));
    p.drawPixmap(QPointF(rtl ? 8 : width() - 8 - 22, (height() - 22) / 2.0),
                 CallUi::icon(trailingIcon(), 22, Qt::white, devicePixelRatioF()));
    const QRectF text(rtl ? 8 + 22 + 12 : 8 + 20 + 16, 0, width() - (8 + 20 + 16) - (8 + 22 + 12), height());
    // AlignAbsolute stops Qt from swapping left and right in a right-to-left layout. The side is
    // already chosen here, so a second swap would put the text at the wrong edge.
    const int align = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const QFont tf = CallUi::font(16), sf = CallUi::font(13);
    const QFontMetrics tm(tf), sm(sf);
    const QString sub = subtitle();
    // Title and subtitle are centred as one block with a gap of 2. With line heights of 20 and 16
    // the block is 38, so in a row of 56 it starts at 9; without a subtitle the title alone is
    // centred.
    const double block = tm.height() + (sub.isEmpty() ? 0 : 2 + sm.height());
    const double top = (height() - block) / 2;
    p.setFont(tf);
    p.setPen(Qt::white);
    p.drawText(QRectF(text.left(), top, text.width(), tm.height()), align | Qt::AlignVCenter,
               tm.elidedText(title(), Qt::ElideRight, int(text.width())));
    if (!sub.isEmpty()) {
      p.setFont(sf);
      p.setPen(CallUi::white(0.54));
      p.drawText(QRectF(text.left(), top + tm.height() + 2, text.width(), sm.height()), align | Qt::AlignVCenter, sub);
    }
  }

private:
  CameraOption m_camera;
  bool m_ticked;
};

}  // namespace

MultiCameraPickerSheet::MultiCameraPickerSheet(MultiCameraPickerController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  setObjectName(QStringLiteral("multicam-picker"));
  // Ties the controller's life to the sheet, as show() creates it without a parent. Its
  // destruction is what turns the QPointers in load() and runBusy() null.
  m_controller->setParent(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* frame = new CallSheetFrame(this);
  outer->addWidget(frame);
  m_column = frame->content();
  m_column->setContentsMargins(20, 10, 20, 20);
  const AppLocalizations& t = AppLocalizationScope::instance().current(this);
  auto* handle = new QWidget(frame);
  handle->setFixedSize(38, 4);
  handle->setAttribute(Qt::WA_StyledBackground);
  handle->setStyleSheet(QStringLiteral("background: rgba(255,255,255,61); border-radius: 2px;"));
  m_column->addWidget(handle, 0, Qt::AlignHCenter);
  m_column->addSpacing(14);
  QLabel* title = CallUi::label(t.text(tx::dualCamPickerTitle), 18, 600, Qt::white, frame);
  title->setObjectName(QStringLiteral("multicam-picker-title"));
  m_column->addWidget(title);
  m_column->addSpacing(6);
  m_subtitle = CallUi::label(QString(), 13, 400, CallUi::white(0.6), frame);
  m_subtitle->setObjectName(QStringLiteral("multicam-picker-subtitle"));
  m_subtitle->setWordWrap(true);
  m_column->addWidget(m_subtitle);
  m_column->addSpacing(14);
  // Connected before load() starts, because a coroutine that does not need to wait can emit
  // changed() before the call returns. The render() in between shows the spinner, as the
  // controller begins in its loading state.
  connect(m_controller, &MultiCameraPickerController::changed, this, [this] { render(); });
  render();
  fireAndForget(m_controller->load(), QStringLiteral("call.multicam.load"));
}

// Builds a whole new body from the controller's state and then swaps it for the old one, so no
// widget has to be updated in place. There are three forms: a spinner while loading, the list with
// its actions when available, and otherwise a card with the reason.
void MultiCameraPickerSheet::render() {
  const AppLocalizations& t = AppLocalizationScope::instance().current(this);
  MultiCameraPickerController& c = *m_controller;
  m_subtitle->setText(c.subtitle(t));
  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("multicam-picker-body"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (c.isLoading()) {
    column->addWidget(new CallSpinner(28, 3, QColor::fromRgba(CallConsoleColors::active), body), 0, Qt::AlignHCenter);
  } else if (c.available()) {
    if (c.cameras().isEmpty()) {
      QLabel* none = CallUi::label(t.text(tx::multiCamNoCamerasFound), 14, 400, CallUi::white(0.7), body);
      none->setObjectName(QStringLiteral("multicam-picker-none"));
      column->addWidget(none);
    } else {
      QScrollArea* scroll = CallUi::scrollArea(body);
      auto* list = new QWidget;
      list->setAttribute(Qt::WA_TranslucentBackground);
      auto* rows = new QVBoxLayout(list);
      rows->setContentsMargins(0, 0, 0, 0);
      rows->setSpacing(0);
      int i = 0;
      for (const CameraOption& camera : c.cameras()) {
        auto* row = new CameraRow(camera, c.isTicked(camera.deviceId), c.canChange(camera.deviceId) && !c.isBusy(), list);
        row->setObjectName(QStringLiteral("multicam-camera-%1").arg(i++));
        // A copy for the lambda, which runs long after the loop's reference to the camera has
        // ended.
        const QString id = camera.deviceId;
        connect(row, &QAbstractButton::clicked, this, [this, id] { m_controller->toggle(id); });
        rows->addWidget(row);
      }
      CallUi::setScrollContent(scroll, list);
      // Room for 56 per row up to 280, which is five rows: three cameras ask for 168, and eight
      // ask for 280 and scroll.
      scroll->setMinimumHeight(std::min(int(c.cameras().size()) * 56, 280));
      column->addWidget(scroll);
    }
    column->addSpacing(16);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    if (c.offersStop()) {
      QPushButton* stop = sheetButton(t.text(tx::multiCamStopExtra), QStringLiteral("multicam-stop"), false, body);
      stop->setEnabled(!c.isBusy());
      connect(stop, &QPushButton::clicked, this, [this] { fireAndForget(m_controller->stopExtra(), QStringLiteral("call.multicam.stop")); });
      actions->addWidget(stop, 1);
    }
    QPushButton* send = sheetButton(c.primaryLabel(t), QStringLiteral("multicam-send"), true, body);
    send->setEnabled(!c.isBusy());
    connect(send, &QPushButton::clicked, this, [this] { fireAndForget(m_controller->sendSelected(), QStringLiteral("call.multicam.start")); });
    actions->addWidget(send, 1);
    column->addLayout(actions);
  } else {
    auto* card = new QWidget(body);
    card->setObjectName(QStringLiteral("multicam-picker-unsupported"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the background and the rounded corners to the card; a bare rule would
    // also reach the labels inside it.
    card->setStyleSheet(QStringLiteral("#multicam-picker-unsupported { background: rgba(255,255,255,13); border-radius: 12px; }"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    auto* info = new QLabel(card);
    info->setPixmap(CallUi::icon(QStringLiteral("info"), 20, CallUi::white(0.7), devicePixelRatioF()));
    row->addWidget(info, 0, Qt::AlignTop);
    QLabel* text = CallUi::label(c.capabilityText(t), 13, 400, CallUi::white(0.8), card);
    text->setObjectName(QStringLiteral("multicam-picker-unsupported-text"));
    text->setWordWrap(true);
    row->addWidget(text, 1);
    column->addWidget(card);
    // Even where several cameras cannot be sent together, a device with two or more can still
    // change which one it sends.
    if (c.cameras().size() > 1) {
      column->addSpacing(8);
      auto* flip = new QPushButton(t.text(tx::multiCamSwitchFrontBack), body);
      flip->setObjectName(QStringLiteral("multicam-switch"));
      flip->setCursor(Qt::PointingHandCursor);
      flip->setIcon(QIcon(CallUi::icon(QStringLiteral("switch-camera"), 18, QColor::fromRgba(CallConsoleColors::active), devicePixelRatioF())));
      flip->setStyleSheet(QStringLiteral("QPushButton { color: #25D366; background: transparent; border: none; font-size: 14px;"
                                         " font-weight: 600; padding: 6px 8px; }"));
      connect(flip, &QPushButton::clicked, this,
              [this] { fireAndForget(m_controller->switchFrontBack(), QStringLiteral("call.multicam.flip")); });
      column->addWidget(flip, 0, Qt::AlignLeft);
    }
  }
  if (m_body) {
    // The old body may hold the very row or button whose click led here, so it is taken out of the
    // layout and handed to retire() instead of being deleted on the spot.
    m_column->removeWidget(m_body);
    CallUi::retire(m_body);
  }
  m_body = body;
  m_column->addWidget(m_body);
  updateGeometry();
}

QCoro::Task<> MultiCameraPickerSheet::show(QWidget* context, MultiCamCalls calls) {
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::sheet;
  request.name = QStringLiteral("multicam-picker");
  // Captures `calls` by copy because the builder is stored in the request. onClose is set before
  // the sheet exists, since the sheet's constructor already puts the controller to work.
  request.build = [calls](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    auto* controller = new MultiCameraPickerController(calls);
    controller->onClose = [close] { close(true); };
    return new MultiCameraPickerSheet(controller);
  };
  (void)co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
}

// --- viewer controller

MultiCamViewerController::MultiCamViewerController(MultiCamCalls calls, QString senderId, std::optional<int> focus,
                                                   MultiCamRendererBank::Factory factory, QObject* parent)
    : QObject(parent), m_calls(std::move(calls)), m_sender(std::move(senderId)), m_focus(focus), m_bank(std::move(factory)) {
  if (m_calls.changes) connect(m_calls.changes, &ChangeNotifier::changed, this, [this] { onCall(); });
  // The bank keeps this callback and may run it after the viewer has closed, so it holds a
  // QPointer and not `this`.
  const QPointer<MultiCamViewerController> self(this);
  m_bank.reconcile(tracks(), [self] {
    if (self) Q_EMIT self->changed();
  });
}

MultiCamViewerController::~MultiCamViewerController() { m_bank.dispose(); }

QList<CallMediaTrack> MultiCamViewerController::tracks() const {
  return m_calls.tracksOf ? m_calls.tracksOf(m_sender) : QList<CallMediaTrack>();
}

QStringList MultiCamViewerController::labels() const {
  return m_calls.labelsOf ? m_calls.labelsOf(m_sender) : QStringList();
}

QString MultiCamViewerController::captionFor(int index, const AppLocalizations& t) const {
  const QStringList all = labels();
  // The labels come from a separate function and may be fewer than the tracks, or blank, so both
  // are checked. Index 1 without a usable label is captioned as camera 2.
  if (index >= 0 && index < all.size() && !all.at(index).trimmed().isEmpty()) return all.at(index);
  return t.text(tx::dualCamCameraNumber, index + 1);
}

int MultiCamViewerController::focusIndex() const {
  const int last = int(tracks().size()) - 1;
  // With no tracks `last` is -1, and std::clamp needs an upper bound no lower than the lower one,
  // hence the max. m_focus itself is not changed: if it is 2 and one of three tracks goes, camera
  // 1 is shown, and camera 2 again when the track returns. A result of 0 does not prove that a
  // track exists.
  return std::clamp(m_focus.value_or(0), 0, std::max(0, last));
}

void MultiCamViewerController::focus(int index) {
  m_focus = index;
  m_zoom = 1;
  Q_EMIT changed();
}

void MultiCamViewerController::back() {
  if (m_focus) {
    m_focus.reset();
    m_zoom = 1;
    Q_EMIT changed();
    return;
  }
  if (onClose) onClose();
}

void MultiCamViewerController::wheel(double dy) {
  // Only the sign of the step counts, not its size. From 1 a step in gives 1.1, and a step out
  // from there gives 0.99, which the clamp lifts to 1. At either limit the value stays the same
  // and the return below saves a redraw.
  const double next = std::clamp(m_zoom * (dy > 0 ? 0.9 : 1.1), 1.0, 6.0);
  if (next == m_zoom) return;
  m_zoom = next;
  Q_EMIT changed();
}

void MultiCamViewerController::onCall() {
  // A missing callLive counts as a call that has ended, so the page closes instead of staying open
  // over nothing.
  if (!m_calls.callLive || !m_calls.callLive()) {
    if (onClose) onClose();
    return;
  }
  const QPointer<MultiCamViewerController> self(this);
  // Comes before changed(), because render() asks the bank for a renderer for each track and new
  // tracks must be known to it by then.
  m_bank.reconcile(tracks(), [self] {
    if (self) Q_EMIT self->changed();
  });
  Q_EMIT changed();
}

// --- viewer screen

namespace {

// The focused camera, scaled about its centre by the zoom.
class ZoomedVideo final : public CallVideoView {
public:
  ZoomedVideo(bool mirror, QWidget* parent) : CallVideoView(nullptr, mirror, CallVideoFit::contain, parent) {}
  double zoom = 1;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // Moves the centre to the origin, scales, and moves back, so the middle of the picture stays
    // put. At zoom 2 in a width of 400 the left edge lands at -200, and the middle half of the
    // picture fills the view.
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(zoom, zoom);
    p.translate(-width() / 2.0, -height() / 2.0);
    paintVideo(p, QRectF(rect()));
  }
};

// One camera in the strip below the focused one. The focused mark is set when it is made, so
// moving the focus needs new thumbs.
class StripThumb final : public CallVideoView {
public:
  StripThumb(bool mirror, bool focused, QWidget* parent)
      : CallVideoView(nullptr, mirror, CallVideoFit::cover, parent), m_focused(focused) {
    setCursor(Qt::PointingHandCursor);
    // The rounded corners are left unpainted, so Qt must draw what lies behind them first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
  }
  bool focused() const { return m_focused; }
  std::function<void()> onTap;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    p.save();
    p.setClipPath(clip);
    paintVideo(p, QRectF(rect()));
    // Drops the clip before the border is drawn, otherwise the clip would also cut the border's
    // outer edge at the corners.
    p.restore();
    const double border = m_focused ? 2 : 1;
    p.setPen(QPen(m_focused ? QColor(Qt::white) : CallUi::white(0.24), border));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the outline is moved in by half its width: 1 for the
    // focused border of 2, and 0.5 for the others. Without this the outer half would fall outside
    // the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 8, 8);
  }
  // QWidget ignores a press by default and would pass it to the parent; accepting it makes this
  // thumb receive the release.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    e->accept();
    // A release outside the thumb cancels the tap. onTap comes last because it changes the focus,
    // and the render() that follows replaces the strip this thumb belongs to.
    if (rect().contains(e->position().toPoint()) && onTap) onTap();
  }

private:
  bool m_focused;
};

}  // namespace

MultiCamViewerScreen::MultiCamViewerScreen(MultiCamViewerController* controller, QString title, bool mirror, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_title(std::move(title)), m_mirror(mirror) {
  setObjectName(QStringLiteral("multicam-viewer"));
  // Tells Qt not to clear the background first, which obliges paintEvent() to fill the whole area.
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_controller->setParent(this);
  m_bar = new QWidget(this);
  m_bar->setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(m_bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  m_back = new CallRoundControl(CallRoundControl::Look::round, QStringLiteral("arrow-back"), 42, m_bar);
  m_back->setObjectName(QStringLiteral("multicam-viewer-back"));
  connect(m_back, &QAbstractButton::clicked, this, [this] { m_controller->back(); });
  row->addWidget(m_back);
  m_titleLabel = CallUi::label(QString(), 17, 600, Qt::white, m_bar);
  m_titleLabel->setObjectName(QStringLiteral("multicam-viewer-title"));
  row->addWidget(m_titleLabel, 1);
  connect(m_controller, &MultiCamViewerController::changed, this, [this] { render(); });
  render();
}

void MultiCamViewerScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}

void MultiCamViewerScreen::wheelEvent(QWheelEvent* event) {
  // Zoom applies to the large view alone. In the grid, or in focus mode without a track, the event
  // goes on to the default handling.
  if (!m_controller->inFocus() || !m_focusView) return QWidget::wheelEvent(event);
  // Downward is a positive step here, as the scroll's own direction has it.
  const double dy = event->pixelDelta().isNull() ? -event->angleDelta().y() : -event->pixelDelta().y();
  // Turning the wheel away from the user gives an angle of 120, so dy is -120 and wheel() zooms
  // in. A purely sideways scroll gives 0 and is accepted without effect.
  if (dy != 0) m_controller->wheel(dy);
  event->accept();
}

// Brings the page into one of three states: one large camera with a strip, the grid, or a text
// when there are no tracks. Parts the new state does not use are retired and their pointers set to
// null, since place() and wheelEvent() take a non-null pointer to mean that the part is on the
// page.
void MultiCamViewerScreen::render() {
  const AppLocalizations& t = AppLocalizationScope::instance().current(this);
  MultiCamViewerController& c = *m_controller;
  const QList<CallMediaTrack> tracks = c.tracks();
  const bool focus = c.inFocus();
  m_back->setIconName(focus ? QStringLiteral("grid") : QStringLiteral("arrow-back"));
  const QString title = focus && !tracks.isEmpty() ? c.captionFor(c.focusIndex(), t) : m_title;
  m_shownTitle = title;
  m_titleLabel->setToolTip(title);
  // Rebuilt only when the mode or the cameras changed; a zoom only repaints.
  const bool wantTile = !focus && !tracks.isEmpty();
  // Replaced parts go once the event that replaced them is over: a tap on
  // one of them may be what brought the change.
  if (!wantTile && m_tile) {
    CallUi::retire(m_tile);
    m_tile = nullptr;
  }
  if (focus && !tracks.isEmpty()) {
    CallUi::retire(m_empty);
    m_empty = nullptr;
    if (!m_focusView) m_focusView = new ZoomedVideo(m_mirror, this);
    m_focusView->setObjectName(QStringLiteral("multicam-viewer-focus"));
    const int index = c.focusIndex();
    m_focusView->setRenderer(c.bank().rendererFor(tracks.at(index).id));
    // The cast holds because m_focusView is only ever given a ZoomedVideo, a type known to this
    // file alone; the header sees its base class.
    static_cast<ZoomedVideo*>(m_focusView)->zoom = c.zoom();
    m_focusView->update();
    // A child made after its parent was shown stays hidden until it is shown explicitly; the
    // strip, grid and empty text need the same.
    m_focusView->show();
    CallUi::retire(m_strip);
    m_strip = nullptr;
    if (tracks.size() >= 2) {
      m_strip = new QWidget(this);
      m_strip->setObjectName(QStringLiteral("multicam-viewer-strip"));
      auto* strip = new QHBoxLayout(m_strip);
      strip->setContentsMargins(8, 0, 8, 8);
      strip->setSpacing(8);
      for (int i = 0; i < tracks.size(); ++i) {
        auto* thumb = new StripThumb(m_mirror, i == index, m_strip);
        thumb->setObjectName(QStringLiteral("multicam-viewer-thumb-%1").arg(i));
        thumb->setFixedSize(96, 68);
        thumb->setRenderer(c.bank().rendererFor(tracks.at(i).id));
        thumb->onTap = [this, i] { m_controller->focus(i); };
        strip->addWidget(thumb);
      }
      strip->addStretch(1);
      m_strip->show();
    }
  } else {
    CallUi::retire(m_focusView);
    m_focusView = nullptr;
    CallUi::retire(m_strip);
    m_strip = nullptr;
  }
  if (wantTile) {
    CallUi::retire(m_empty);
    m_empty = nullptr;
    MultiCamTile::Settings settings;
    settings.tracks = tracks;
    settings.labels = c.labels();
    settings.mirror = m_mirror;
    settings.showCaptions = true;
    settings.spacing = 2;
    settings.fit = CallVideoFit::contain;
    settings.presentation = MultiCamPresentation::split;
    // Leads through changed() back into render(), which then retires the tile while it is still
    // handling the tap.
    settings.onSectionTap = [this](int i) { m_controller->focus(i); };
    if (!m_tile) {
      m_tile = new MultiCamTile(settings, this);
      m_tile->setObjectName(QStringLiteral("multicam-viewer-grid"));
      m_tile->show();
    } else {
      m_tile->setSettings(settings);
    }
  }
  if (tracks.isEmpty()) {
    if (!m_empty) {
      m_empty = CallUi::label(QString(), 15, 400, CallUi::white(0.7), this);
      m_empty->setObjectName(QStringLiteral("multicam-viewer-empty"));
      m_empty->setAlignment(Qt::AlignCenter);
    }
    // In focus mode an empty list means the chosen camera has gone; in the grid it means that no
    // video has arrived yet.
    m_empty->setText(focus ? t.text(tx::multiCamUnavailable) : t.text(tx::multiCamConnecting));
    m_empty->show();
  }
  // The page has no layout of its own, so parts created above have no geometry until this runs.
  place();
}

void MultiCamViewerScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// Positions all parts by hand, after each render() and each resize. On a page of 400 by 800 the
// grid gets 384 by 736 from (8, 56); in focus mode with a strip the large view covers 52 to 724
// and the strip 724 to 800.
void MultiCamViewerScreen::place() {
  const QRect area = rect();
  m_bar->setGeometry(6, 6, area.width() - 12, 42);
  // Parts made later lie above the bar, and the empty text covers the whole page, so the back
  // button would otherwise be out of reach.
  m_bar->raise();
  m_titleLabel->setText(
      m_titleLabel->fontMetrics().elidedText(m_shownTitle, Qt::ElideRight, std::max(60, area.width() - 80)));
  if (m_tile) m_tile->setGeometry(area.adjusted(8, 56, -8, -8));
  // The thumb height of 68 plus the strip's bottom margin of 8. The three numbers must change
  // together.
  const int strip = m_strip ? 76 : 0;
  if (m_focusView) m_focusView->setGeometry(0, 52, area.width(), std::max(0, area.height() - 52 - strip));
  if (m_strip) m_strip->setGeometry(0, area.height() - strip, area.width(), strip);
  if (m_empty) m_empty->setGeometry(area);
}
