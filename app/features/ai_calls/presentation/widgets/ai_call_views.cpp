#include "features/ai_calls/presentation/widgets/ai_call_views.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/voice_assist/ai_call_labels.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

namespace {

QLabel* aiViewLabel(const QString& text, QWidget* parent, qreal px, int weight, const QColor& color,
                    const char* name = nullptr) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(text);
  if (name) label->setObjectName(QString::fromLatin1(name));
  HalvixPaint::styleLabel(label, HalvixPaint::font(QStringLiteral("Inter"), weight, px), color);
  return label;
}

QWidget* aiBadge(QWidget* parent) {
  const HalvixColors c = hv(parent);
  auto* badge = aiViewLabel(AppLocalizations::of(parent).aiCallsBadge(), parent, 10, 600, c.primary, "ai-call-badge");
  badge->setWordWrap(false);
  badge->setAutoFillBackground(false);
  badge->setStyleSheet(QStringLiteral("QLabel#ai-call-badge{background:%1;border-radius:4px;padding:1px 5px;}")
                           .arg(c.primarySoft.name(QColor::HexArgb)));
  return badge;
}

// A label in a 120-wide column, the value filling the rest.
QWidget* aiFactRow(const QString& label, const QString& value, const QString& name, QWidget* parent) {
  const HalvixColors c = hv(parent);
  auto* row = new QWidget(parent);
  row->setObjectName(name);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 2, 0, 2);
  auto* left = aiViewLabel(label, row, 14, 400, c.textMuted);
  left->setFixedWidth(120);
  line->addWidget(left, 0, Qt::AlignTop);
  auto* right = aiViewLabel(value, row, 14, 400, c.text);
  right->setObjectName(name + QStringLiteral("-value"));
  line->addWidget(right, 1, Qt::AlignTop);
  return row;
}

QWidget* aiBullet(const QString& text, const QColor& color, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(aiViewLabel(QStringLiteral("• "), row, 14, 400, color), 0, Qt::AlignTop);
  line->addWidget(aiViewLabel(text, row, 14, 400, color), 1, Qt::AlignTop);
  return row;
}

QString aiAvailabilityText(const AppLocalizations& t, TranscriptAvailability availability) {
  switch (availability) {
    case TranscriptAvailability::expired: return t.aiCallsTranscriptExpired();
    case TranscriptAvailability::deletedByUser: return t.aiCallsTranscriptDeletedByYou();
    case TranscriptAvailability::loadFailed: return t.aiCallsTranscriptUnavailable();
    case TranscriptAvailability::notAnswered: return t.aiCallsTranscriptNotAnswered();
    case TranscriptAvailability::notKeptOnThisDeployment: return t.aiCallsTranscriptNotKeptHere();
    case TranscriptAvailability::notKeptCounterpartyNotNotified: return t.aiCallsTranscriptNotKeptPhoneCall();
    case TranscriptAvailability::available:
    case TranscriptAvailability::neverExisted: break;
  }
  return t.aiCallsTranscriptNone();
}

QWidget* aiSpinnerRow(const QString& text, QWidget* parent, const char* name) {
  auto* row = new QWidget(parent);
  row->setObjectName(QString::fromLatin1(name));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 4, 0, 4);
  line->addWidget(new HalvixSpinner(14, row));
  line->addWidget(aiViewLabel(text, row, 12, 400, hv(parent).text), 1);
  return row;
}

// One stored line: who said it (with the AI badge for the assistant, and
// "interrupted" when the other side did not hear it to its end), then the words.
QWidget* aiTranscriptLineRow(const TranscriptRecordLine& line, const QString& calleeLabel, QWidget* parent) {
  const AppLocalizations& t = AppLocalizations::of(parent);
  const HalvixColors c = hv(parent);
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("ai-call-transcript-line"));
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(2);
  auto* head = new QHBoxLayout;
  head->setSpacing(6);
  const QString who = line.aiGenerated ? t.aiCallsTranscriptAssistant()
                                       : (calleeLabel.isEmpty() ? t.aiCallsUnnamedCallee() : calleeLabel);
  auto* speaker = aiViewLabel(who, row, 12, 600, line.aiGenerated ? c.primary : c.textMuted, "ai-call-transcript-speaker");
  speaker->setWordWrap(false);
  head->addWidget(speaker);
  if (line.aiGenerated) head->addWidget(aiBadge(row));
  if (line.heardInFull && !*line.heardInFull)
    head->addWidget(aiViewLabel(QStringLiteral("· ") + t.aiCallsTranscriptInterrupted(), row, 12, 400, c.alert,
                                "ai-call-transcript-interrupted"));
  head->addStretch(1);
  column->addLayout(head);
  column->addWidget(aiViewLabel(line.text, row, 14, 400, c.text, "ai-call-transcript-text"));
  return row;
}

// Empties `layout`, with the widgets of the layouts nested in it.
void aiClearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    if (QLayout* inner = item->layout()) aiClearLayout(inner);
    delete item;
  }
}

}  // namespace

QString AiCallFormat::date(const QDateTime& time, const QString& pattern, const QString& localeName) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString icuPattern(reinterpret_cast<const UChar*>(pattern.utf16()), static_cast<int32_t>(pattern.size()));
  icu::SimpleDateFormat format(icuPattern, icu::Locale(localeName.toUtf8().constData()), status);
  if (U_FAILURE(status)) return time.toString(Qt::ISODate);
  icu::UnicodeString out;
  format.format(static_cast<UDate>(time.toMSecsSinceEpoch()), out);
  return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

QString AiCallFormat::duration(const AppLocalizations& t, qint64 seconds) {
  const qint64 minutes = seconds / 60;
  const qint64 rest = seconds % 60;
  return minutes == 0 ? t.aiCallsDurationSeconds(rest) : t.aiCallsDurationMinutesSeconds(minutes, rest);
}

AiCallTitleWithBadge::AiCallTitleWithBadge(const QString& title, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ai-call-title"));
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  const QString shown = title.isEmpty() ? AppLocalizations::of(this).aiCallsUnnamedCallee() : title;
  auto* text = aiViewLabel(shown, this, 15, 600, hv(this).text, "ai-call-title-text");
  text->setWordWrap(false);
  text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  text->setMinimumWidth(40);
  const int width = text->fontMetrics().horizontalAdvance(shown) + 4;
  text->setMaximumWidth(width);
  line->addWidget(text, 1);
  line->addWidget(aiBadge(this));
  line->addStretch(0);
}

AiCallTranscriptPane::AiCallTranscriptPane(AiCall call, std::shared_ptr<AiCallsGateway> gateway, QWidget* parent)
    : QWidget(parent), m_call(std::move(call)), m_gateway(std::move(gateway)) {
  setObjectName(QStringLiteral("ai-call-transcript-") + m_call.id);
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 8, 0, 8);
  m_column->setSpacing(2);
  if (m_call.transcript == TranscriptAvailability::available) {
    m_loading = true;
    fireAndForget(load(), QStringLiteral("ai_calls.transcript_pane"));
  }
  rebuild();
}

QCoro::Task<> AiCallTranscriptPane::load() {
  QPointer<AiCallTranscriptPane> self(this);
  std::shared_ptr<AiCallsGateway> gateway = m_gateway;
  const QString id = m_call.id;
  AiCallTranscript record = co_await gateway->transcript(id);
  if (!self) co_return;
  m_transcript = record;
  m_loading = false;
  rebuild();
}

QCoro::Task<> AiCallTranscriptPane::removeTranscript() {
  QPointer<AiCallTranscriptPane> self(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* body = aiViewLabel(t.aiCallsTranscriptDeleteBody(), nullptr, 14, 400, hv(this).text);
  HalvixDialog::Options options;
  options.confirmVariant = HalvixButtonVariant::danger;
  options.cancelLabel = t.commonCancel();
  const QString title = t.aiCallsTranscriptDeleteTitle();
  const QString confirmLabel = t.aiCallsTranscriptDelete();
  QWidget* context = this;
  const std::optional<bool> answer = co_await HalvixDialog::show<bool>(context, title, body, confirmLabel, options);
  if (!self || !answer.value_or(false)) co_return;
  m_deleting = true;
  rebuild();
  std::shared_ptr<AiCallsGateway> gateway = m_gateway;
  const QString id = m_call.id;
  const bool deleted = co_await gateway->deleteTranscript(id);
  if (!self) co_return;
  m_deleting = false;
  if (deleted)
    m_transcript = AiCallTranscript{TranscriptAvailability::deletedByUser, {}, std::nullopt};
  else
    HalvixSnackbar::show(this, AppLocalizations::of(this).aiCallsTranscriptDeleteFailed(), HalvixTone::alert);
  rebuild();
}

void AiCallTranscriptPane::rebuild() {
  aiClearLayout(m_column);
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  if (m_loading) {
    m_column->addWidget(aiSpinnerRow(t.aiCallsTranscriptLoading(), this, "ai-call-transcript-loading"));
    return;
  }
  if (m_transcript && m_transcript->isAvailable()) {
    auto* head = new QHBoxLayout;
    head->addWidget(aiViewLabel(t.aiCallsTranscriptHeader(), this, 14, 600, c.text, "ai-call-transcript-header"));
    head->addStretch(1);
    if (m_transcript->expiresAt)
      head->addWidget(aiViewLabel(t.aiCallsTranscriptKeptUntil(AiCallFormat::date(*m_transcript->expiresAt,
                                                                                   QStringLiteral("d MMM yyyy"),
                                                                                   t.localeName())),
                                  this, 12, 400, c.textMuted, "ai-call-transcript-kept-until"));
    m_column->addLayout(head);
    for (const TranscriptRecordLine& line : m_transcript->lines)
      m_column->addWidget(aiTranscriptLineRow(line, m_call.calleeLabel, this));
    auto* remove = new HalvixButton(t.aiCallsTranscriptDelete(), [this] {
      if (!m_deleting) fireAndForget(removeTranscript(), QStringLiteral("ai_calls.transcript_delete"));
    }, HalvixButtonVariant::ghost, HalvixButtonSize::sm, this);
    remove->setObjectName(QStringLiteral("ai-call-transcript-delete"));
    remove->setEnabled(!m_deleting);
    m_column->addWidget(remove, 0, Qt::AlignRight);
    return;
  }
  const TranscriptAvailability availability = m_transcript ? m_transcript->availability : m_call.transcript;
  m_column->addWidget(aiViewLabel(aiAvailabilityText(t, availability), this, 12, 400, c.textMuted,
                                  "ai-call-transcript-note"));
}

AiCallDetailSheet::AiCallDetailSheet(const AiCall& call, std::shared_ptr<AiCallsGateway> gateway, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("ai-call-detail"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 8, 16, 16);
  column->setSpacing(6);
  column->addWidget(new AiCallTitleWithBadge(call.calleeLabel, this));
  column->addWidget(aiViewLabel(t.aiCallsPlacedByAssistant(), this, 12, 400, c.textMuted, "ai-call-detail-placed-by"));
  if (call.startedAt)
    column->addWidget(aiFactRow(t.aiCallsDetailWhen(),
                                AiCallFormat::date(*call.startedAt, QStringLiteral("EEE d MMM, HH:mm"), t.localeName()),
                                QStringLiteral("ai-call-detail-when"), this));
  if (call.seconds > 0)
    column->addWidget(aiFactRow(t.aiCallsDetailLength(), AiCallFormat::duration(t, call.seconds),
                                QStringLiteral("ai-call-detail-length"), this));
  column->addWidget(aiFactRow(t.aiCallsDetailDirection(), call.inbound ? t.callUiIncoming() : t.aiCallsDirectionOutgoing(),
                              QStringLiteral("ai-call-detail-direction"), this));
  column->addWidget(aiFactRow(t.aiCallsDetailConnection(), AiCallTransportL10n::localizedLabel(call.transport, t),
                              QStringLiteral("ai-call-detail-connection"), this));
  if (call.state == AiCallState::ended)
    column->addWidget(aiFactRow(t.aiCallsDetailHowItEnded(), AiCallEndReasonL10n::localizedLabel(call.endReason, t),
                                QStringLiteral("ai-call-detail-ended"), this));
  if (call.modelId)
    column->addWidget(aiFactRow(t.aiCallsDetailModel(), *call.modelId, QStringLiteral("ai-call-detail-model"), this));
  if (call.objective && !call.objective->reason.isEmpty()) {
    column->addWidget(aiViewLabel(t.aiCallsDetailObjective(), this, 14, 600, c.text));
    column->addWidget(aiViewLabel(call.objective->reason, this, 14, 400, c.text, "ai-call-detail-objective"));
  }
  if (!call.delivered.isEmpty()) {
    column->addWidget(aiViewLabel(t.aiCallsDetailSaid(), this, 14, 600, c.text, "ai-call-detail-said"));
    for (const QString& point : call.delivered) column->addWidget(aiBullet(point, c.text, this));
  }
  if (!call.undelivered.isEmpty()) {
    column->addWidget(aiViewLabel(t.aiCallsDetailNotSaid(), this, 14, 600, c.alert, "ai-call-detail-not-said"));
    for (const QString& point : call.undelivered) column->addWidget(aiBullet(point, c.alert, this));
  }
  if (call.isBlocked())
    column->addWidget(aiViewLabel(t.aiCallsDetailBlocked(aiCallBlockedLabel(t, call.blockedReason)), this, 14, 400,
                                  c.alert, "ai-call-detail-blocked"));
  column->addWidget(new AiCallTranscriptPane(call, std::move(gateway), this));
  column->addWidget(aiViewLabel(t.aiCallsNoRecording(), this, 12, 400, c.textMuted, "ai-call-detail-no-recording"));
  column->addStretch(1);
}

QCoro::Task<> AiCallDetailSheet::open(QWidget* context, AiCall call, std::shared_ptr<AiCallsGateway> gateway) {
  const auto build = [call, gateway](const HalvixOverlayPresenter::Close&) -> QWidget* {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("ai-call-detail-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new AiCallDetailSheet(call, gateway));
    return scroll;
  };
  const QString noTitle;
  const bool fullHeight = true;
  (void)co_await HalvixBottomSheet::show(context, build, noTitle, fullHeight);
}

AiCallTranscriptView::AiCallTranscriptView(const QList<TranscriptLine>& lines, int maxHeight, QString userLabel,
                                           QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("ai-call-live-transcript"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  if (lines.isEmpty()) {
    root->addWidget(aiSpinnerRow(t.aiCallsListening(), this, "ai-call-live-listening"));
    return;
  }
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("ai-call-live-lines"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addStretch(1);
  const QColor userColor = c.accent.isValid() ? c.accent : c.secondary;
  for (const TranscriptLine& line : lines) {
    const QString who = line.speaker == TranscriptSpeaker::ai ? t.aiCallsTranscriptAssistant()
                        : line.speaker == TranscriptSpeaker::user ? userLabel
                                                                  : t.aiCallsTranscriptCaller();
    const QColor color = line.speaker == TranscriptSpeaker::ai ? c.primary
                         : line.speaker == TranscriptSpeaker::user ? userColor
                                                                   : c.text;
    // The speaker and the words as one run of plain text: the words are escaped, never read as markup.
    auto* label = new QLabel(body);
    label->setObjectName(QStringLiteral("ai-call-live-line"));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setText(QStringLiteral("<span style=\"font-weight:600;color:%1\">%2&nbsp;&nbsp;</span><span style=\"color:%3\">%4</span>")
                       .arg(color.name(), who.toHtmlEscaped(), c.text.name(), line.text.toHtmlEscaped()));
    HalvixPaint::styleLabel(label, HalvixPaint::font(QStringLiteral("Inter"), 400, 12), c.text);
    column->addWidget(label);
  }
  scroll->setWidget(body);
  body->adjustSize();
  scroll->setFixedHeight(std::min(maxHeight, body->sizeHint().height()));
  root->addWidget(scroll);
  // Anchored at the bottom: the newest line shows.
  QTimer::singleShot(0, scroll, [scroll] { scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum()); });
}
