/*
 * Shows a voice note recorder that is worked by taps. The controller owns the recorder, the review
 * step and the closing callback; the widgets pass it taps, cancels and app lifecycle changes, and
 * render() redraws them from its state whenever it, the language or the theme changes. Recording
 * and error state are read from the controller each time rather than copied here. When opened as a
 * route, the page ends through closeNoteRecorderRoute, which delivers the take or deletes it.
 */
#include "features/messages/presentation/screens/voice_note_recorder_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/locale_controller.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/route.h"
#include "features/messages/data/voice_note_recorder.h"
#include "features/messages/presentation/screens/note_recorder_routes.h"
#include "features/messages/presentation/widgets/voice_note_review_sheet.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"
#include "platform/app_lifecycle.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace {

// The 120 px round button: accent with a microphone while idle, red with a
// stop square while recording, in a soft glow of its own colour.
class RecordRoundButton final : public QAbstractButton {
public:
  // The click goes straight to the controller, which decides whether a tap starts or stops; the
  // button keeps no state of its own.
  RecordRoundButton(VoiceNoteRecorderController& controller, QWidget* parent)
      : QAbstractButton(parent), m_controller(&controller) {
    setObjectName(QStringLiteral("voice-note-record-button"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Larger than the 120 px disc to make room for the glow: the widest ring has a radius of 60 +
    // 4 + 4 * 4 = 80, which exactly fills 160 px.
    setFixedSize(160, 160);
    connect(this, &QAbstractButton::clicked, this, [this] { m_controller->tap(); });
  }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const QColor fill = m_controller->isRecording() ? c.alert : c.accent;
    // Drawn from the outside in, with radii 80, 76, 72 and 68. The alpha rises from 0.35 / 5 =
    // 0.07 to 0.35 / 2 = 0.175, and the discs overlap, so the glow thickens towards the button.
    for (int ring = 4; ring >= 1; --ring) {
      p.setPen(Qt::NoPen);
      p.setBrush(HalvixPaint::withAlpha(fill, 0.35 / (ring + 1)));
      p.drawEllipse(centre, 60.0 + 4 + ring * 4, 60.0 + 4 + ring * 4);
    }
    p.setBrush(fill);
    p.drawEllipse(centre, 60, 60);
    if (m_controller->isRecording()) {
      p.setBrush(c.onPrimary);
      // Half the side is taken off the centre to place the square: 18 for 36 px here, and 26 for
      // the 52 px microphone below.
      p.drawRoundedRect(QRectF(centre - QPointF(18, 18), QSizeF(36, 36)), 6, 6);
    } else {
      p.drawPixmap(centre - QPointF(26, 26), HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/mic.svg"), 52, c.onPrimary,
                                                                     devicePixelRatioF()));
    }
    if (hasFocus()) {
      p.setPen(QPen(c.primary, 2));
      p.setBrush(Qt::NoBrush);
      // The focus ring lies over the glow. With its 2 px pen it reaches 77 px from the centre,
      // inside the widget's 80.
      p.drawEllipse(centre, 76, 76);
    }
  }

private:
  // Borrowed from the screen, which owns it. Painting reads it directly, so a change of state
  // shows only after the button is updated.
  VoiceNoteRecorderController* m_controller;
};

// The crossed-out microphone of the error view.
class MicOffIcon final : public QWidget {
public:
  explicit MicOffIcon(QWidget* parent) : QWidget(parent) { setFixedSize(48, 48); }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPixmap(0, 0, HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/mic.svg"), 48, c.alert, devicePixelRatioF()));
    // The stroke goes over the finished glyph. Its round caps add 1.75 px at each end, which still
    // fits in the 48 px square.
    p.setPen(QPen(c.alert, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 8), QPointF(40, 40));
  }
};

}  // namespace

// Builds the controller first, because the record button takes a reference to it, then the column
// of widgets. Texts, fonts and colours are left to render().
VoiceNoteRecorderScreen::VoiceNoteRecorderScreen(std::unique_ptr<VoiceNoteRecorder> recorder,
                                                 VoiceNoteRecorderController::Review review, Closed closed,
                                                 int maxSeconds, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("voice-note-recorder-screen"));
  m_controller = std::make_unique<VoiceNoteRecorderController>(std::move(recorder), std::move(review),
                                                               [closed](std::optional<QString> take) {
                                                                 // Calling an empty std::function throws, so a screen
                                                                 // made without a closing callback needs this check.
                                                                 if (closed) closed(take);
                                                               },
                                                               maxSeconds);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 16, 24, 24);
  m_title = new QLabel(this);
  m_title->setObjectName(QStringLiteral("voice-note-title"));
  m_title->setTextFormat(Qt::PlainText);
  column->addWidget(m_title);
  // This stretch and the equal one above the cancel button share the spare height, which keeps the
  // recording or error widgets midway between title and button.
  column->addStretch(1);
  m_big = new QLabel(this);
  m_big->setObjectName(QStringLiteral("voice-note-elapsed"));
  m_big->setTextFormat(Qt::PlainText);
  m_big->setAlignment(Qt::AlignCenter);
  column->addWidget(m_big);
  column->addSpacing(40);
  m_button = new RecordRoundButton(*m_controller, this);
  column->addWidget(m_button, 0, Qt::AlignHCenter);
  column->addSpacing(24);
  m_hint = new QLabel(this);
  m_hint->setObjectName(QStringLiteral("voice-note-hint"));
  m_hint->setTextFormat(Qt::PlainText);
  m_hint->setAlignment(Qt::AlignCenter);
  column->addWidget(m_hint);
  // The error widgets sit in the same column as the recording ones. A hidden widget takes no room
  // in the layout, so whichever set render() shows moves into the middle.
  m_errorIcon = new MicOffIcon(this);
  column->addWidget(m_errorIcon, 0, Qt::AlignHCenter);
  column->addSpacing(12);
  m_error = new QLabel(this);
  m_error->setObjectName(QStringLiteral("voice-note-error"));
  m_error->setTextFormat(Qt::PlainText);
  m_error->setAlignment(Qt::AlignCenter);
  m_error->setWordWrap(true);
  column->addWidget(m_error);
  column->addStretch(1);
  // Created without a label; render() fills it in and so keeps it in the current language.
  m_cancel = new HalvixButton(QString(), [this] { m_controller->cancel(); }, HalvixButtonVariant::ghost, HalvixButtonSize::lg, this);
  m_cancel->setObjectName(QStringLiteral("voice-note-cancel"));
  m_cancel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_cancel->setMinimumWidth(0);
  column->addWidget(m_cancel);

  connect(m_controller.get(), &ChangeNotifier::changed, this, [this] { render(); });
  // Every lifecycle state is forwarded, so the choice of which ones affect a take lies with the
  // controller.
  connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
          [this](AppLifecycleState state) { m_controller->lifecycleChanged(state); });
  connect(&LocaleController::instance(), &LocaleController::localeChanged, this, [this] { render(); });
  HalvixContext::onThemeChanged(this, [this] { render(); });
}

VoiceNoteRecorderScreen::~VoiceNoteRecorderScreen() = default;

// Sets all texts, styles and visibility from one reading of the controller, whichever signal
// caused the call.
void VoiceNoteRecorderScreen::render() {
  if (!m_controller) return;
  const AppLocalizations& l = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const bool recording = m_controller->isRecording();
  const auto error = m_controller->error();
  m_title->setText(l.text(tx::msgVoiceMessage));
  HalvixPaint::styleLabel(m_title, HalvixPaint::font(HalvixFonts::inter(), 600, 18), c.text);
  // The same label serves as prompt and clock: 20 px and muted while idle, 44 px in the accent
  // colour while recording.
  m_big->setText(recording ? VoiceNoteRecorderController::formatSeconds(m_controller->elapsedSeconds()) : l.text(tx::msgTapToRecord));
  HalvixPaint::styleLabel(m_big, HalvixPaint::font(HalvixFonts::inter(), 700, recording ? 44 : 20), recording ? c.accent : c.textMuted);
  m_hint->setText(recording ? l.text(tx::msgTapToReview) : l.text(tx::msgRecordVoiceNote));
  HalvixPaint::styleLabel(m_hint, HalvixPaint::font(HalvixFonts::inter(), 400, 14), c.textMuted);
  // The button paints only shapes, so assistive technology depends on this name, which changes
  // with what a tap does.
  m_button->setAccessibleName(recording ? l.text(tx::msgTapToReview) : l.text(tx::msgTapToRecord));
  // Only a denied microphone has its own text; any other error reads as a recording that could not
  // start.
  m_error->setText(!error ? QString()
                   : *error == VoiceNoteRecorderError::micPermissionDenied ? l.text(tx::msgMicPermissionDenied)
                                                                            : l.text(tx::msgCouldNotStartRecording));
  HalvixPaint::styleLabel(m_error, HalvixPaint::font(HalvixFonts::inter(), 400, 15), c.textMuted);
  // An error replaces the clock, button and hint together. The title and the cancel button stay,
  // so the page can still be left.
  m_big->setVisible(!error);
  m_button->setVisible(!error);
  m_hint->setVisible(!error);
  m_errorIcon->setVisible(error.has_value());
  m_error->setVisible(error.has_value());
  m_cancel->setLabel(l.text(tx::commonCancel));
  // None of the setters above touch the recording state that the button paints from, so it needs
  // its own repaint.
  m_button->update();
  update();
}

void VoiceNoteRecorderScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), hv(this).bg);
}

QString VoiceNoteRecorderScreen::routeName() { return QStringLiteral("/dashboard/messages/voice-note"); }

void VoiceNoteRecorderScreen::registerRoute(RecorderFactory makeRecorder) {
  // The builder keeps its own copy of the factory, because it runs later, whenever the route's
  // page is built, and each page gets a new recorder.
  AppRoutes::setScreenBuilder(QStringLiteral("VoiceNoteRecorderScreen"), [makeRecorder](const RouteTarget&, Route&) -> QWidget* {
    // The screen's own callbacks need the screen, which they outlive only as a guard.
    auto self = std::make_shared<QPointer<QWidget>>();
    // Both callbacks are passed in before the screen exists, so they look it up in the holder when
    // called. If the screen has been deleted by then, closing finds a null page and the take's
    // file is removed.
    auto* screen = new VoiceNoteRecorderScreen(
        makeRecorder ? makeRecorder() : std::make_unique<VoiceNoteRecorder>(),
        [self](QString path) { return reviewVoiceNoteInSheet(self->data(), std::move(path)); },
        [self](std::optional<QString> take) { closeNoteRecorderRoute(*self, std::move(take)); });
    *self = screen;
    return screen;
  });
}
