/*
 * Shows a recording page for models that take audio: a tile, a clock, an editable instruction and
 * the latest answer. The constructor makes the instruction field, and createActiveView moves it
 * into the scrolled column and leaves an empty layout below it. refreshActiveView fills that
 * layout from the controller's messages, so it needs the view to have been built first. topBanners
 * looks at the active model separately and warns when audio is not among its modalities.
 */
#include "features/local_ai/presentation/use_cases/audio_scribe/audio_scribe_page.h"

#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/services/voice/voice_recorder_service.h"
#include "l10n/keys/local.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace localai {

namespace {

// Cuts to whole seconds and pads both parts to two digits: 61999 ms is 61 s and gives "01:01".
// Minutes are not capped or turned into hours, so 6000 s gives "100:00".
QString twoDigitClock(Millis span) {
  const qint64 seconds = span.count() / 1000;
  return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The tile that would start and stop a recording.
QWidget* recordTile(bool recording, const AppLocalizations& t, qreal dpr) {
  // Icon and caption are chosen once from `recording`; a tile already built does not follow a
  // later change and has to be built again.
  auto* tile = new HvSurface;
  tile->setObjectName(QStringLiteral("audio-scribe-record"));
  tile->setBackground(QColor(0x60, 0x7D, 0x8B));
  tile->setFixedHeight(120);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setAlignment(Qt::AlignCenter);
  auto* icon = new QLabel;
  icon->setAlignment(Qt::AlignCenter);
  icon->setPixmap(HalvixGlyphs::svg(recording ? QStringLiteral("assets/icons/stop.svg") : QStringLiteral("assets/icons/mic.svg"), 40,
                                    Qt::white, dpr));
  column->addWidget(icon);
  auto* label = new QLabel(recording ? t.text(tx::localAiStopTranscribe) : t.text(tx::localAiRecord));
  label->setObjectName(QStringLiteral("audio-scribe-record-label"));
  label->setAlignment(Qt::AlignCenter);
  QFont font = label->font();
  font.setPointSizeF(18);
  font.setBold(true);
  label->setFont(font);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(pal);
  column->addWidget(label);
  tile->setChild(content);
  return tile;
}

}  // namespace

// The `true` tells the base page to keep the loaded controller while activate() prepares the next
// one.
AudioScribePage::AudioScribePage(QWidget* parent, LocalChatController::Opener opener)
    : LanguageModelPage({AppLocalizations::of(parent).text(tx::localAiAudioScribeTitle), ModelTask::audioScribe, QColor(0x7A, 0x0C, 0x23),
                         Millis(6000)},
                        std::move(opener), true, parent),
      m_recorder(std::make_unique<VoiceRecorderService>()) {
  // Made hidden as a child of the page, so the field has an owner and its default text before
  // there is a view to hold it.
  m_prompt = new QPlainTextEdit(this);
  m_prompt->setObjectName(QStringLiteral("audio-scribe-prompt"));
  m_prompt->setPlainText(QStringLiteral("Transcribe the following audio. Reply with just the transcription."));
  m_prompt->hide();
}

// Runs before the members are destroyed, so the recorder is still there to dispose. It is defined
// here because the header only forward-declares the recorder type, which unique_ptr must see
// complete to delete.
AudioScribePage::~AudioScribePage() { m_recorder->dispose(); }

// With 5000 ms elapsed of 60000 the text is "00:05 / 01:00".
QString AudioScribePage::elapsedText(Millis elapsed, Millis max) { return twoDigitClock(elapsed) + QStringLiteral(" / ") + twoDigitClock(max); }

QList<QWidget*> AudioScribePage::topBanners() {
  // Without a loaded model there is nothing to judge, so no warning is shown.
  if (!controller() || !controller()->activeModel()) return {};
  const ModelEntry& model = *controller()->activeModel();
  if (model.modalities.contains(ModelModality::audio)) return {};
  auto* banner = new QLabel(AppLocalizations::of(this).text(tx::localAiNoAudioModality, model.name));
  banner->setObjectName(QStringLiteral("audio-scribe-no-audio"));
  // The model's name is part of this text; plain format shows markup characters in it literally.
  banner->setTextFormat(Qt::PlainText);
  banner->setWordWrap(true);
  banner->setContentsMargins(12, 8, 12, 8);
  // A label does not paint its palette's Window colour by itself; without this the amber
  // background would be missing.
  banner->setAutoFillBackground(true);
  QPalette pal = banner->palette();
  pal.setColor(QPalette::Window, QColor(0xFF, 0xEC, 0xB3));
  pal.setColor(QPalette::WindowText, QColor(0xE6, 0x51, 0x00));
  banner->setPalette(pal);
  QFont font = banner->font();
  font.setPointSizeF(12);
  banner->setFont(font);
  return {banner};
}

QWidget* AudioScribePage::createActiveView() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("audio-scribe-view"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  column->addWidget(recordTile(m_recording, t, devicePixelRatioF()));
  auto* elapsed = new QLabel(elapsedText(m_elapsed, maxRecording));
  elapsed->setObjectName(QStringLiteral("audio-scribe-elapsed"));
  elapsed->setAlignment(Qt::AlignCenter);
  QFont figures = elapsed->font();
  figures.setPointSizeF(13);
  figures.setStyleHint(QFont::Monospace);
  elapsed->setFont(figures);
  QPalette pal = elapsed->palette();
  pal.setColor(QPalette::WindowText, QColor(0x60, 0x7D, 0x8B));
  elapsed->setPalette(pal);
  column->addWidget(elapsed);
  column->addWidget(new HalvixTextLabel(t.text(tx::localAiAudioPromptLabel)));
  // Changing the parent hides a widget in Qt, hence the show() below, needed even if the field was
  // visible before.
  m_prompt->setParent(inner);
  // Two to four lines of text plus 16 pixels: a line spacing of 20 gives a height from 56 to 96.
  const int line = m_prompt->fontMetrics().lineSpacing();
  m_prompt->setMinimumHeight(line * 2 + 16);
  m_prompt->setMaximumHeight(line * 4 + 16);
  m_prompt->show();
  column->addWidget(m_prompt);
  auto* transcription = new QWidget;
  transcription->setObjectName(QStringLiteral("audio-scribe-transcription"));
  // Stays empty here; refreshActiveView owns its content and replaces it on each call.
  m_transcription = new QVBoxLayout(transcription);
  m_transcription->setContentsMargins(0, 0, 0, 0);
  column->addWidget(transcription);
  column->addStretch(1);
  scroll->setWidget(inner);
  return scroll;
}

void AudioScribePage::refreshActiveView() {
  // takeAt hands over the layout item, and deleting an item does not delete its widget, so both
  // are freed. Clearing comes before the early returns, so an old transcription vanishes when
  // there is no controller or answer.
  while (QLayoutItem* item = m_transcription->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (!controller()) return;
  // An optional tells "no answer yet" from an answer with empty text, which still gets its box.
  // The loop runs over all messages, so the last assistant one wins.
  std::optional<QString> last;
  for (const LocalChatMessage& m : controller()->messages())
    if (m.role == ChatRole::assistant) last = m.text;
  if (!last) return;
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->addWidget(new HalvixTextLabel(AppLocalizations::of(this).text(tx::localAiTranscription)));
  auto* text = new HalvixTextLabel(*last);
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  column->addWidget(text);
  auto* frame = new HvSurface(box);
  frame->setObjectName(QStringLiteral("audio-scribe-transcription-box"));
  frame->setBorderColor(QColor(0xB0, 0xBE, 0xC5));
  m_transcription->addWidget(frame);
}

}  // namespace localai
