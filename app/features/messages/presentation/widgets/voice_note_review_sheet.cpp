/*
 * Builds the panel that plays a recorded note and turns the user's choice into an outcome.
 * Playback state lives in the controller alone: the slider and the play button call it, its change
 * signal leads back to render(), and render() writes the times, the slider and the button texts
 * anew from it. Two coroutines wrap the widget: one shows it in a bottom sheet and maps the value
 * it closed with to an outcome, the other also owns the controller for that time and shuts it
 * down.
 */
#include "features/messages/presentation/widgets/voice_note_review_sheet.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/locale_controller.h"
#include "core/observability/app_errors.h"
#include "features/messages/presentation/controller/voice_note_preview_controller.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/msg.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <utility>

namespace {

// A mirrored icon is rendered once at 48 by 48 and flipped left to right, so it is a fixed bitmap;
// the plain one keeps its SVG source.
QIcon assetIcon(const char* name, bool mirrored = false) {
  const QIcon icon(QStringLiteral(":/halvix/assets/icons/%1.svg").arg(QLatin1String(name)));
  if (!mirrored) return icon;
  return QIcon(QPixmap::fromImage(icon.pixmap(48, 48).toImage().mirrored(true, false)));
}

}  // namespace

// The controller is held as a bare pointer and must outlive the sheet. The buttons start with
// empty labels, which the render() at the end fills in.
VoiceNoteReviewSheet::VoiceNoteReviewSheet(VoiceNotePreviewController& controller, std::function<void()> onReRecord,
                                           std::function<void()> onSend, QString contactName, QWidget* parent)
    : QWidget(parent), m_controller(&controller), m_contactName(std::move(contactName)) {
  setObjectName(QStringLiteral("voice-review-sheet"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  m_slider = new HalvixSlider(0, 1, [this](qreal value) {
    // Without a length render() gives the slider a maximum of 1, so its value is no real position
    // then and must not reach seek().
    if (m_controller->duration() < Millis(1)) return;
    m_controller->seek(Millis(std::llround(value)));
  });
  m_slider->setObjectName(QStringLiteral("voice-review-seek"));
  // The spoken value is made from the two labels, so it matches the times shown and not the
  // slider's raw milliseconds.
  m_slider->setValueText([this](qreal) {
    return AppLocalizations::of(this).text(tx::a11yTimeOfLength, m_position->text(), m_length->text());
  });
  column->addWidget(m_slider);
  auto* times = new QHBoxLayout;
  times->setContentsMargins(10, 0, 10, 0);
  m_position = new QLabel(this);
  m_position->setObjectName(QStringLiteral("voice-review-position"));
  m_position->setTextFormat(Qt::PlainText);
  m_length = new QLabel(this);
  m_length->setObjectName(QStringLiteral("voice-review-length"));
  m_length->setTextFormat(Qt::PlainText);
  times->addWidget(m_position);
  times->addStretch(1);
  times->addWidget(m_length);
  column->addLayout(times);
  column->addSpacing(16);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  m_play = new HalvixButton(QString(), [this] { playPause(); }, HalvixButtonVariant::secondary, HalvixButtonSize::lg);
  m_play->setObjectName(QStringLiteral("voice-review-play"));
  m_play->setFullWidth(true);
  m_reRecord = new HalvixButton(
      QString(),
      [this, onReRecord = std::move(onReRecord)] {
        // Playback stops without the sheet waiting for it.
        m_controller->reset();
        // Calling an empty std::function throws, so the check lets a caller leave the callback
        // out.
        if (onReRecord) onReRecord();
      },
      HalvixButtonVariant::ghost, HalvixButtonSize::lg);
  m_reRecord->setObjectName(QStringLiteral("voice-review-rerecord"));
  m_reRecord->setFullWidth(true);
  m_reRecord->setIcon(assetIcon("mic"));
  // Equal stretch and no minimum width make the two share the row evenly, even when one translated
  // label is much longer.
  for (HalvixButton* button : {m_play, m_reRecord}) {
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumWidth(0);
    buttons->addWidget(button, 1);
  }
  column->addLayout(buttons);
  column->addSpacing(10);
  m_send = new HalvixButton(QString(), [onSend = std::move(onSend)] {
    if (onSend) onSend();
  }, HalvixButtonVariant::gradient, HalvixButtonSize::lg);
  m_send->setObjectName(QStringLiteral("voice-review-send"));
  m_send->setFullWidth(true);
  m_send->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_send->setMinimumWidth(0);
  column->addWidget(m_send);

  // The sheet is the context object of both connections, so they end with it and no signal reaches
  // a destroyed sheet.
  connect(m_controller, &ChangeNotifier::changed, this, [this] { render(); });
  connect(&LocaleController::instance(), &LocaleController::localeChanged, this, [this] { render(); });
  HalvixContext::onThemeChanged(this, [this] { render(); });
  render();
}

// Fractions of a second are cut off and a negative duration counts as zero: 65900 ms gives 65
// seconds and "01:05", 3661000 ms gives "61:01".
QString VoiceNoteReviewSheet::formatDuration(Millis duration) {
  const qint64 seconds = std::max<qint64>(0, duration.count() / 1000);
  return QStringLiteral("%1:%2")
      .arg(seconds / 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString VoiceNoteReviewSheet::sendLabel(const AppLocalizations& texts, const QString& contactName) {
  const QString name = contactName.trimmed();
  return name.isEmpty() ? texts.text(tx::msgSendButton) : texts.text(tx::msgSendToName, name);
}

// Nothing is redrawn here; the button changes its label when the controller signals its new state.
void VoiceNoteReviewSheet::playPause() {
  try {
    m_controller->playPause();
  } catch (const std::exception&) {
    // A player that refuses leaves the sheet as it was; the user can still send or record again.
    AppErrors::reportCaught(QStringLiteral("voiceReview.play"));
  }
}

// Runs for each change of the controller, the language or the theme. It only sets values on
// existing widgets, so it may run any number of times.
void VoiceNoteReviewSheet::render() {
  const AppLocalizations& l = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const Millis duration = m_controller->duration();
  const Millis position = m_controller->position();
  // The range must not be empty, so a missing length becomes 1. With a length of 8000 ms, a
  // position of 8120 is drawn at 8000 and a negative one at 0.
  const qint64 max = std::max<qint64>(1, duration.count());
  m_slider->setMaximum(qreal(max));
  m_slider->setValue(qreal(std::clamp<qint64>(position.count(), 0, max)));
  m_slider->setEnabled(duration >= Millis(1));
  m_slider->setAccessibleName(l.text(tx::a11yPlaybackPosition));
  m_position->setText(formatDuration(position));
  // While the length is not known its label follows the position: at 3200 ms both read "00:03".
  m_length->setText(formatDuration(duration > Millis(0) ? duration : position));
  for (QLabel* label : {m_position, m_length})
    HalvixPaint::styleLabel(label, HalvixPaint::font(HalvixFonts::inter(), 400, 12), c.textMuted);
  const bool playing = m_controller->isPlaying();
  m_play->setLabel(playing ? l.text(tx::msgPause) : l.text(tx::msgPlay));
  m_play->setIcon(assetIcon(playing ? "pause" : "play"));
  m_reRecord->setLabel(l.text(tx::msgReRecord));
  m_send->setLabel(sendLabel(l, m_contactName));
  m_send->setIcon(assetIcon("send", layoutDirection() == Qt::RightToLeft));
}

QCoro::Task<VoiceNoteReviewOutcome> showVoiceNoteReviewSheet(QWidget* context, VoiceNotePreviewController& controller,
                                                             QString contactName) {
  const QString title = AppLocalizations::of(context).text(tx::msgVoiceMessage);
  // Named before the await: g++ 12 mishandles temporaries inside co_await.
  HalvixBottomSheet::ContentBuilder build = [&controller, contactName](const HalvixOverlayPresenter::Close& close) {
    // Either button closes the sheet with its outcome as an int, the type show<int> hands back
    // below. The builder holds the controller by reference, so the caller must keep it alive until
    // the task completes.
    return new VoiceNoteReviewSheet(
        controller, [close] { close(QVariant(int(VoiceNoteReviewOutcome::reRecord))); },
        [close] { close(QVariant(int(VoiceNoteReviewOutcome::send))); }, contactName);
  };
  auto sheet = HalvixBottomSheet::show<int>(context, std::move(build), title);
  const std::optional<int> chosen = co_await std::move(sheet);
  // A sheet closed without a choice gives an empty optional, which equals no int, so it passes
  // both tests and ends as discard.
  if (chosen == int(VoiceNoteReviewOutcome::send)) co_return VoiceNoteReviewOutcome::send;
  if (chosen == int(VoiceNoteReviewOutcome::reRecord)) co_return VoiceNoteReviewOutcome::reRecord;
  co_return VoiceNoteReviewOutcome::discard;
}

QCoro::Task<VoiceNoteReviewOutcome> reviewVoiceNoteInSheet(QWidget* context, QString path, QString contactName) {
  // The controller lives in this coroutine's frame, so it outlasts the sheet that points to it.
  AudioVoiceNotePreviewController controller(std::move(path));
  VoiceNoteReviewOutcome outcome = VoiceNoteReviewOutcome::discard;
  try {
    outcome = co_await showVoiceNoteReviewSheet(context, controller, std::move(contactName));
  } catch (...) {
    // The failure still goes to the caller, but only after the player has been shut down, as on
    // the normal path.
    controller.shutdown();
    throw;
  }
  controller.shutdown();
  co_return outcome;
}
