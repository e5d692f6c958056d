/*
 * Lets the user try text through a system speech handle. Activation loads the voices and marks the
 * page ready, upon which the frame builds the view; speaking then sends voice, rate, pitch and
 * text in that order, and the handle reports back through a listener. Both paths write to the same
 * few members and queue a refresh, which copies them into the widgets. The coroutines hold a
 * QPointer to the page and test it after awaiting, since the page may be deleted while the engine
 * works.
 */
#include "features/local_ai/presentation/use_cases/tts/tts_page.h"

#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "l10n/keys/local.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace localai {

namespace {

// Orange marks the page and the idle button; red marks the button while speech runs.
const QColor kTtsOrange(0xE6, 0x7E, 0x22);
const QColor kTtsRed(0xC6, 0x28, 0x28);

// A label, a slider over [min, max] and the value with two decimals.
QWidget* ttsSliderRow(const QString& name, const QString& label, double value, double min, double max,
                      std::function<void(double)> onChanged) {
  auto* row = new QWidget;
  row->setObjectName(name);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  auto* title = new HalvixTextLabel(label);
  title->setFixedWidth(56);
  line->addWidget(title);
  auto* shown = new QLabel(QString::number(value, 'f', 2));
  shown->setObjectName(name + QStringLiteral("-value"));
  // The slider itself runs from 0 to max - min, so min is taken off going in and added back coming
  // out. A rate of 0.5 in 0.1 to 1.0 sits at 0.4 of 0.9 and is shown as 0.50.
  auto* slider = new HalvixSlider(value - min, max - min, [onChanged, min, shown](qreal v) {
    shown->setText(QString::number(v + min, 'f', 2));
    onChanged(v + min);
  });
  slider->setObjectName(name + QStringLiteral("-slider"));
  slider->setAccessibleName(label);
  slider->setValueText([min](qreal v) { return QString::number(v + min, 'f', 2); });
  line->addWidget(slider, 1);
  line->addWidget(shown);
  return row;
}

// Plain text keeps markup in an engine's message from being rendered.
QLabel* ttsErrorBox() {
  auto* box = new QLabel;
  box->setObjectName(QStringLiteral("tts-error"));
  box->setTextFormat(Qt::PlainText);
  box->setWordWrap(true);
  box->setStyleSheet(QStringLiteral("QLabel#tts-error { background: #FFEBEE; color: #B71C1C; border: 1px solid #E53935; "
                                    "border-radius: 8px; padding: 8px; font-size: 12pt; }"));
  return box;
}

}  // namespace

// Without a handle from the caller, the system's own is created. The text field is made here,
// hidden, rather than with the view, so that setText and speak have a field to work on before the
// first activation.
TtsPage::TtsPage(QWidget* parent, std::unique_ptr<SystemSpeechHandle> synthesizer)
    : UseCasePageFrame({AppLocalizations::of(parent).text(tx::localAiTtsTitle), ModelTask::tts, kTtsOrange}, parent),
      m_synth(synthesizer ? std::move(synthesizer) : createSystemSpeechHandle()) {
  m_text = new QPlainTextEdit(this);
  m_text->setObjectName(QStringLiteral("tts-text"));
  m_text->setPlainText(QStringLiteral("Hello — this is a test of the device text-to-speech engine."));
  m_text->hide();
}

TtsPage::~TtsPage() {
  // The listener goes first, so an event caused by the stop does not reach a page that is being
  // destroyed.
  m_synth->setListener({});
  fireAndForget(m_synth->stop(), QStringLiteral("localAi.tts.close"));
}

// Throws the base class of the frame's std::out_of_range, so a handler for std::logic_error
// catches either.
void TtsPage::missingPick(const QString& id) {
  throw std::logic_error(QStringLiteral("Picked id %1 not in catalog").arg(id).toStdString());
}

QList<TtsPage::Voice> TtsPage::voicesFrom(const QVariant& list) {
  QList<Voice> voices;
  // Any other type, an invalid variant included, gives an empty list. A string list passes here
  // but also ends up empty, because its items are not maps.
  if (list.typeId() != QMetaType::QVariantList && list.typeId() != QMetaType::QStringList) return voices;
  for (const QVariant& item : list.toList()) {
    if (item.typeId() != QMetaType::QVariantMap) continue;
    const QVariantMap map = item.toMap();
    Voice voice;
    for (auto it = map.cbegin(); it != map.cend(); ++it) voice.insert(it.key(), it.value().toString());
    voices.append(voice);
  }
  // Names compare by code unit, so "Zoe" comes before "anna", and a voice without a name sorts
  // first as an empty string. Voices with equal names keep the order the engine gave.
  std::stable_sort(voices.begin(), voices.end(), [](const Voice& a, const Voice& b) {
    return a.value(QStringLiteral("name")) < b.value(QStringLiteral("name"));
  });
  return voices;
}

QString TtsPage::voiceLabel(const Voice& voice, const QString& noName) {
  // The substitute is used when the key is absent, not when the name is empty: a map with just the
  // locale de-DE gives noName followed by " — de-DE".
  const QString name = voice.contains(QStringLiteral("name")) ? voice.value(QStringLiteral("name")) : noName;
  return name + QStringLiteral(" — ") + voice.value(QStringLiteral("locale"));
}

std::optional<TtsPage::Voice> TtsPage::selectedVoice() const {
  if (m_selected < 0 || m_selected >= m_voices.size()) return std::nullopt;
  return m_voices.at(m_selected);
}

void TtsPage::selectVoice(int index) {
  // An index outside the list becomes -1, meaning no choice: with three voices, 3 and -1 both end
  // as -1, and speak then sends no voice.
  m_selected = index >= 0 && index < m_voices.size() ? index : -1;
  scheduleRefresh();
}

// The new value reaches the engine at the next speak; speech already under way is not touched. A
// rate of 1.4 is stored as 1.0.
void TtsPage::setRate(double rate) { m_rate = std::clamp(rate, minRate, maxRate); }
void TtsPage::setPitch(double pitch) { m_pitch = std::clamp(pitch, minPitch, maxPitch); }
void TtsPage::setText(const QString& text) { m_text->setPlainText(text); }

// The engine's events have the last word on m_speaking once speak has set it. A cancelled
// utterance ends like a completed one, without an error.
void TtsPage::onSpeech(SystemSpeechEvent event, const QString& message) {
  switch (event) {
    case SystemSpeechEvent::started: m_speaking = true; break;
    case SystemSpeechEvent::completed:
    case SystemSpeechEvent::cancelled: m_speaking = false; break;
    case SystemSpeechEvent::error:
      m_error = message;
      m_speaking = false;
      break;
  }
  scheduleRefresh();
}

QCoro::Task<> TtsPage::activate(ModelEntry entry) {
  if (isBusy()) co_return;
  const QPointer<TtsPage> self(this);
  m_error.reset();
  setBusy(true);
  // The listener is set before the first await and tests the page itself, as the handle may call
  // it at any later time.
  m_synth->setListener([self](SystemSpeechEvent event, const QString& message) {
    if (self) self->onSpeech(event, message);
  });
  std::optional<QString> failure;
  QList<Voice> voices;
  try {
    const QVariant list = co_await m_synth->getVoices();
    voices = voicesFrom(list);
  } catch (const std::exception& e) {
    // The failure is only noted here, so that the check on the page below covers both outcomes
    // before any member is touched.
    failure = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  // m_ready, m_voices and m_active keep their values, so a page that was already active stays
  // usable. On a first activation the error box does not exist yet, hence the snackbar as well.
  if (failure) {
    const AppLocalizations& t = AppLocalizations::of(this);
    m_error = t.text(tx::localAiTtsCouldNotStart) + QStringLiteral(": ") + *failure;
    setBusy(false);
    HalvixSnackbar::show(this, t.text(tx::localAiTtsCouldNotStart) + u'\n' + *failure, HalvixTone::alert, {}, traits().failureSnack);
    co_return;
  }
  m_voices = voices;
  // The first voice in sorted order is preselected.
  m_selected = m_voices.isEmpty() ? -1 : 0;
  m_active = entry;
  m_ready = true;
  setBusy(false);
}

QCoro::Task<> TtsPage::speak() {
  // The text is taken once, before any await, so later typing does not alter this utterance. Blank
  // text returns with the state unchanged.
  const QString text = m_text->toPlainText().trimmed();
  if (!m_ready || text.isEmpty()) co_return;
  const QPointer<TtsPage> self(this);
  m_error.reset();
  // Set before the engine answers, so the button offers to stop at once. Every failure path below
  // must therefore set it back.
  m_speaking = true;
  scheduleRefresh();
  std::optional<QString> failure;
  std::optional<int> result;
  try {
    // A voice is sent only with both its name and its locale; otherwise the
    // one in force stays.
    if (const std::optional<Voice> voice = selectedVoice();
        voice && !voice->value(QStringLiteral("name")).isEmpty() && !voice->value(QStringLiteral("locale")).isEmpty()) {
      // Just these two keys go to the engine; other fields of the voice's map are left out.
      QVariantMap chosen;
      chosen.insert(QStringLiteral("name"), voice->value(QStringLiteral("name")));
      chosen.insert(QStringLiteral("locale"), voice->value(QStringLiteral("locale")));
      co_await m_synth->setVoice(chosen);
    }
    if (!self) co_return;
    // Both values are copied before the awaits, so a slider moved while the rate is being set does
    // not change the pitch of this utterance.
    const double rate = m_rate;
    const double pitch = m_pitch;
    co_await m_synth->setSpeechRate(rate);
    if (!self) co_return;
    co_await m_synth->setPitch(pitch);
    if (!self) co_return;
    result = co_await m_synth->speak(text);
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  if (failure) {
    m_speaking = false;
    m_error = *failure;
    scheduleRefresh();
    co_return;
  }
  // Only 1 counts as accepted; a missing result is reported as 0. After a 1, m_speaking stays as
  // it is and the listener's events end it.
  if (result != 1) {
    m_speaking = false;
    m_error = AppLocalizations::of(this).text(tx::localAiTtsEngineRefused, result.value_or(0));
    scheduleRefresh();
  }
}

QCoro::Task<> TtsPage::stop() {
  const QPointer<TtsPage> self(this);
  co_await m_synth->stop();
  if (!self) co_return;
  // Cleared here too, so the button returns to its idle state even if no cancelled event arrives.
  m_speaking = false;
  scheduleRefresh();
}

QWidget* TtsPage::createActiveView() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("tts-view"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  m_errorBox = ttsErrorBox();
  column->addWidget(m_errorBox);
  column->addWidget(new HalvixTextLabel(t.text(tx::localAiTtsTextLabel)));
  // Moves the field made in the constructor into the view, with its text. Reparenting hides a
  // widget, so it has to be shown again below.
  m_text->setParent(inner);
  const int line = m_text->fontMetrics().lineSpacing();
  // Room for three to eight lines plus 16 px: a line spacing of 20 gives 76 to 176 px.
  m_text->setMinimumHeight(line * 3 + 16);
  m_text->setMaximumHeight(line * 8 + 16);
  m_text->show();
  column->addWidget(m_text);
  m_voiceRow = new QWidget;
  auto* voiceColumn = new QVBoxLayout(m_voiceRow);
  voiceColumn->setContentsMargins(0, 0, 0, 0);
  voiceColumn->addWidget(new HalvixTextLabel(t.text(tx::localAiVoice)));
  m_voicePicker = new QComboBox;
  m_voicePicker->setObjectName(QStringLiteral("tts-voice"));
  m_voicePicker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  m_voicePicker->setMinimumContentsLength(12);
  // The activated signal comes from the user's choice alone, so setting the index during a refresh
  // does not call selectVoice again.
  connect(m_voicePicker, &QComboBox::activated, this, [this](int index) { selectVoice(index); });
  voiceColumn->addWidget(m_voicePicker);
  column->addWidget(m_voiceRow);
  m_rateRow = ttsSliderRow(QStringLiteral("tts-rate"), t.text(tx::localAiTtsRate), m_rate, minRate, maxRate, [this](double v) { setRate(v); });
  column->addWidget(m_rateRow);
  m_pitchRow =
      ttsSliderRow(QStringLiteral("tts-pitch"), t.text(tx::localAiTtsPitch), m_pitch, minPitch, maxPitch, [this](double v) { setPitch(v); });
  column->addWidget(m_pitchRow);
  m_buttonSlot = new QWidget;
  auto* buttonColumn = new QVBoxLayout(m_buttonSlot);
  buttonColumn->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_buttonSlot);
  column->addStretch(1);
  scroll->setWidget(inner);
  return scroll;
}

void TtsPage::refreshActiveView() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_errorBox->setVisible(m_error.has_value());
  m_errorBox->setText(m_error.value_or(QString()));
  m_voiceRow->setVisible(!m_voices.isEmpty());
  QStringList labels;
  for (const Voice& voice : m_voices) labels << voiceLabel(voice, t.text(tx::localAiVoiceNoName));
  QStringList shown;
  for (int i = 0; i < m_voicePicker->count(); ++i) shown << m_voicePicker->itemText(i);
  // The entries are replaced only when the labels differ, so an ordinary refresh leaves the
  // picker's contents alone.
  if (shown != labels) {
    m_voicePicker->clear();
    m_voicePicker->addItems(labels);
  }
  // An index of -1 leaves the picker with nothing selected.
  m_voicePicker->setCurrentIndex(m_selected);
  QLayout* slot = m_buttonSlot->layout();
  // The button is rebuilt on each refresh. Deleting it here relies on refreshes being queued, as a
  // direct call from its click handler would destroy the sender.
  while (QLayoutItem* item = slot->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const QPointer<TtsPage> self(this);
  auto* button = new QPushButton(m_speaking ? t.text(tx::localAiStop) : t.text(tx::localAiSpeak));
  button->setObjectName(QStringLiteral("tts-speak"));
  const QColor fill = m_speaking ? kTtsRed : kTtsOrange;
  button->setProperty("fill", fill);
  button->setStyleSheet(QStringLiteral("QPushButton#tts-speak { background: %1; color: white; border: none; border-radius: 10px; "
                                       "padding: 12px; font-weight: 600; }")
                            .arg(fill.name()));
  button->setIcon(QIcon(HalvixGlyphs::svg(m_speaking ? QStringLiteral("assets/icons/stop.svg") : QStringLiteral("assets/icons/play.svg"), 18,
                                          Qt::white, devicePixelRatioF())));
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(button, &QPushButton::clicked, this, [self] {
    if (!self) return;
    // The state is read at the click, not when the button was built, so a click that comes before
    // a queued refresh still acts on the current state.
    if (self->m_speaking)
      fireAndForget(self->stop(), QStringLiteral("localAi.tts.stop"));
    else
      fireAndForget(self->speak(), QStringLiteral("localAi.tts.speak"));
  });
  slot->addWidget(button);
}

}  // namespace localai
