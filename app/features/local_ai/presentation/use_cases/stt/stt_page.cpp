/*
 * Turns speech into text through a voice service and shows the transcript as it grows. activate()
 * picks the engine and waits until it is ready; only then does toggleListen() start or stop
 * listening. The service's callbacks write into the page's fields for final text, partial text,
 * error and listening state. Widgets are not touched there: changed() asks for a refresh, and
 * refreshActiveView derives the whole display from those fields. Callbacks and coroutines hold a
 * guarded pointer, because the page can be closed while the service works.
 */
#include "features/local_ai/presentation/use_cases/stt/stt_page.h"

#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "features/local_ai/presentation/widgets/copy_button.h"
#include "l10n/keys/local.h"

#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace localai {

namespace {

const QColor kSttPurple(0x8E, 0x44, 0xAD);
const QColor kSttRed(0xC6, 0x28, 0x28);

// Returns the box without text; refreshActiveView fills it and decides whether it shows.
QLabel* sttErrorBox() {
  auto* box = new QLabel;
  box->setObjectName(QStringLiteral("stt-error"));
  box->setTextFormat(Qt::PlainText);
  box->setWordWrap(true);
  box->setStyleSheet(QStringLiteral("QLabel#stt-error { background: #FFEBEE; color: #B71C1C; border: 1px solid #E53935; "
                                    "border-radius: 8px; padding: 8px; font-size: 12pt; }"));
  return box;
}

}  // namespace

SttPage::SttPage(QWidget* parent, VoiceSttService::EngineFactory engines)
    : UseCasePageFrame({AppLocalizations::of(parent).text(tx::localAiSttTitle), ModelTask::stt, kSttPurple}, parent),
      m_service(engines ? std::make_unique<VoiceSttService>(std::move(engines)) : std::make_unique<VoiceSttService>()) {
  m_clear = new QToolButton;
  m_clear->setObjectName(QStringLiteral("stt-clear"));
  m_clear->setToolTip(AppLocalizations::of(this).text(tx::localAiClear));
  m_clear->setIcon(QIcon(HalvixGlyphs::svg(QStringLiteral("assets/icons/refresh.svg"), 22, Qt::white, devicePixelRatioF())));
  m_clear->setAutoRaise(true);
  // Hidden until an engine is ready; refreshActiveView shows it then.
  m_clear->hide();
  connect(m_clear, &QToolButton::clicked, this, [this] { clear(); });
  setAppBarActions({m_clear});
}

SttPage::~SttPage() {
  // Listening is cancelled before the service is disposed, and both happen while the page's fields
  // still exist.
  m_service->cancel();
  m_service->dispose();
}

// Ids are compared exactly, including case. Every id other than these two falls to the system
// engine, an unknown one included.
SttEngineKind SttPage::engineKindForEntry(const ModelEntry& entry) {
  if (entry.id == QLatin1String("whisper-cli")) return SttEngineKind::whisperCli;
  if (entry.id == QLatin1String("whisper-ffi")) return SttEngineKind::whisper;
  return SttEngineKind::system;
}

// Always throws, with the id in the message: "abc" gives "Picked id abc not in catalog".
void SttPage::missingPick(const QString& id) {
  throw std::logic_error(QStringLiteral("Picked id %1 not in catalog").arg(id).toStdString());
}

void SttPage::changed() { scheduleRefresh(); }

QCoro::Task<> SttPage::activate(ModelEntry entry) {
  // A second pick during a running activation is dropped, not queued.
  if (isBusy()) co_return;
  const QPointer<SttPage> self(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  m_error.reset();
  setBusy(true);
  // Holds the exception's text, because the snackbar and state changes are made after the catch
  // block, once the page is known to exist.
  std::optional<QString> failure;
  bool ready = false;
  try {
    m_service->setEngineKind(engineKindForEntry(entry));
    // The service may call this after the page has gone, so the guarded pointer is tested first.
    // The message stays in m_error, where the not-ready branch below looks for it.
    const VoiceSttService::ErrorListener onError = [self](const QString& message) {
      if (!self) return;
      self->m_error = message;
      self->changed();
    };
    ready = co_await m_service->ensureReady(onError);
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  // An exception is shown twice: in the error box on one line after a colon, and in the snackbar
  // on a second line.
  if (failure) {
    m_error = t.text(tx::localAiSttCouldNotStart) + QStringLiteral(": ") + *failure;
    setBusy(false);
    HalvixSnackbar::show(this, t.text(tx::localAiSttCouldNotStart) + u'\n' + *failure, HalvixTone::alert, {}, traits().failureSnack);
    co_return;
  }
  if (!ready) {
    // Prefers what the engine reported through onError. A missing or an empty message falls back
    // to the general text, so the snackbar is never blank.
    const QString text = m_error && !m_error->isEmpty() ? *m_error : t.text(tx::localAiSttNotAvailableDesktop);
    m_error = text;
    setBusy(false);
    HalvixSnackbar::show(this, text, HalvixTone::alert, {}, notAvailableSnack);
    co_return;
  }
  // Reached only when the engine is ready; the failure paths above return without changing
  // m_active or m_ready.
  m_active = entry;
  m_ready = true;
  setBusy(false);
}

QCoro::Task<> SttPage::toggleListen() {
  // Without a ready engine a tap does nothing, not even show an error.
  if (!m_ready) co_return;
  const QPointer<SttPage> self(this);
  if (m_listening) {
    m_listening = false;
    m_transcribing = true;
    changed();
    m_service->stop();
    m_transcribing = false;
    changed();
    co_return;
  }
  // Only the partial text is dropped; final text stays, so a new session adds to the transcript.
  m_partialText.clear();
  // Set before the service has started, so the button turns to stop at once and a tap during the
  // wait takes the stop branch above.
  m_listening = true;
  m_error.reset();
  changed();
  bool started = true;
  try {
    VoiceSttService::TextListener onFinal = [self](const QString& text) {
      if (!self) return;
      // The break goes between results only: "one" and then "two" give two lines, with no empty
      // line before the first.
      if (!self->m_finalText.isEmpty()) self->m_finalText += u'\n';
      self->m_finalText += text;
      // The final result replaces the guess shown for the same speech; keeping both would show it
      // twice.
      self->m_partialText.clear();
      // The service decides whether it listens on after a result, so the flag is read back from
      // it.
      self->m_listening = self->m_service->isListening();
      self->changed();
    };
    VoiceSttService::TextListener onPartial = [self](const QString& text) {
      if (!self) return;
      // Each partial result replaces the one before instead of being appended.
      self->m_partialText = text;
      self->changed();
    };
    co_await m_service->listen(onFinal, onPartial);
  } catch (const std::exception&) {
    // Nothing could listen: said on the page below, not as a failure.
    started = false;
  }
  if (!self) co_return;
  // Sets the early flag right. A listen that threw and one that returned without listening end
  // alike: the button goes back to the microphone and the error box explains.
  m_listening = started && m_service->isListening();
  if (!m_listening) m_error = AppLocalizations::of(this).text(tx::localAiSttNotAvailableDesktop);
  changed();
}

// Empties the transcript only; listening goes on and an error stays visible.
void SttPage::clear() {
  m_finalText.clear();
  m_partialText.clear();
  changed();
}

// Builds the widgets and keeps pointers to those that change. Their text, colours and visibility
// are left to refreshActiveView.
QWidget* SttPage::createActiveView() {
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("stt-view"));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  m_errorBox = sttErrorBox();
  column->addWidget(m_errorBox);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("stt-transcript-box"));
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea#stt-transcript-box { background: #ECEFF1; border: 1px solid #CFD8DC; border-radius: 12px; }"));
  auto* inner = new QWidget;
  inner->setObjectName(QStringLiteral("stt-transcript-inner"));
  inner->setStyleSheet(QStringLiteral("QWidget#stt-transcript-inner { background: #ECEFF1; }"));
  auto* box = new QVBoxLayout(inner);
  box->setContentsMargins(12, 12, 12, 12);
  m_text = new QLabel;
  m_text->setObjectName(QStringLiteral("stt-transcript"));
  // Recognised text is shown literally, whatever characters it holds.
  m_text->setTextFormat(Qt::PlainText);
  m_text->setWordWrap(true);
  m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont big = m_text->font();
  big.setPointSizeF(15);
  m_text->setFont(big);
  box->addWidget(m_text);
  m_partial = new QLabel;
  m_partial->setObjectName(QStringLiteral("stt-partial"));
  m_partial->setTextFormat(Qt::PlainText);
  m_partial->setWordWrap(true);
  QFont italic = m_partial->font();
  italic.setPointSizeF(14);
  italic.setItalic(true);
  m_partial->setFont(italic);
  m_partial->setStyleSheet(QStringLiteral("color: #757575;"));
  box->addWidget(m_partial);
  m_copyRow = new QVBoxLayout;
  box->addLayout(m_copyRow);
  box->addStretch(1);
  scroll->setWidget(inner);
  column->addWidget(scroll, 1);
  m_mic = new QToolButton;
  m_mic->setObjectName(QStringLiteral("stt-mic"));
  // The fixed 80 pixels go with the 40-pixel radius set in refreshActiveView; together they make a
  // circle, so change both.
  m_mic->setFixedSize(80, 80);
  m_mic->setIconSize(QSize(36, 36));
  const QPointer<SttPage> self(this);
  connect(m_mic, &QToolButton::clicked, this, [self] {
    if (self) fireAndForget(self->toggleListen(), QStringLiteral("localAi.stt.toggle"));
  });
  column->addWidget(m_mic, 0, Qt::AlignHCenter);
  m_status = new QLabel;
  m_status->setObjectName(QStringLiteral("stt-status"));
  m_status->setAlignment(Qt::AlignCenter);
  QFont small = m_status->font();
  small.setPointSizeF(12);
  m_status->setFont(small);
  m_status->setStyleSheet(QStringLiteral("color: #607D8B;"));
  column->addWidget(m_status);
  return view;
}

// Needs the widgets of createActiveView. It computes everything from the fields, so it can run any
// number of times with the same result.
void SttPage::refreshActiveView() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_clear->setVisible(m_ready);
  m_clear->setEnabled(!m_finalText.isEmpty() || !m_partialText.isEmpty());
  m_errorBox->setVisible(m_error.has_value());
  m_errorBox->setText(m_error.value_or(QString()));
  // With no text at all the main label holds the grey hint. With only the partial "hel" it is
  // hidden and the partial label stands alone; with final text it shows that in dark.
  const bool empty = m_finalText.isEmpty() && m_partialText.isEmpty();
  m_text->setText(empty ? t.text(tx::localAiSttTapToStart) : m_finalText);
  m_text->setStyleSheet(m_finalText.isEmpty() ? QStringLiteral("color: #9E9E9E;") : QStringLiteral("color: #212121;"));
  m_text->setVisible(!m_finalText.isEmpty() || empty);
  m_partial->setText(m_partialText);
  m_partial->setVisible(!m_partialText.isEmpty());
  // The copy button carries the text it was made with, so it is replaced on each refresh and left
  // out while there is no final text.
  while (QLayoutItem* item = m_copyRow->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (!m_finalText.isEmpty()) {
    auto* copy = new CopyButton(m_finalText);
    copy->setObjectName(QStringLiteral("stt-copy"));
    m_copyRow->addWidget(copy, 0, Qt::AlignRight);
  }
  const QColor fill = m_listening ? kSttRed : kSttPurple;
  m_mic->setStyleSheet(QStringLiteral("QToolButton#stt-mic { background: %1; border-radius: 40px; border: none; }").arg(fill.name()));
  m_mic->setIcon(QIcon(HalvixGlyphs::svg(m_listening ? QStringLiteral("assets/icons/stop.svg") : QStringLiteral("assets/icons/mic.svg"), 36,
                                         Qt::white, devicePixelRatioF())));
  // Transcribing takes precedence over listening, and the invitation to speak is shown when
  // neither holds.
  m_status->setText(m_transcribing ? t.text(tx::localAiTranscribing) : m_listening ? t.text(tx::localAiSttListening) : t.text(tx::localAiSttTapToSpeak));
}

}  // namespace localai
