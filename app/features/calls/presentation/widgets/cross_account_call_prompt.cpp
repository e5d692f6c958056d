#include "features/calls/presentation/widgets/cross_account_call_prompt.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "features/calls/presentation/widgets/call_layer_widgets.h"
#include "features/calls/presentation/widgets/call_pulse.h"
#include "core/i18n/app_localization_scope.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int promptMarkSize = 44;
}  // namespace

CrossAccountCallPrompt::CrossAccountCallPrompt(CallPulse* pulse, QWidget* parent) : QWidget(parent), m_pulse(pulse) {
  setObjectName(QStringLiteral("cross-account-call-prompt"));
  setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(shadowMargin + 14, shadowMargin + 10, shadowMargin + 10, shadowMargin + 10);
  row->setSpacing(12);
  m_mark = new QWidget(this);
  m_mark->setFixedSize(promptMarkSize, promptMarkSize);
  m_mark->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(m_mark);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  m_account = new CallElidedLabel(this);
  m_account->setObjectName(QStringLiteral("cross-account-call-account"));
  m_caller = new CallElidedLabel(this);
  m_caller->setObjectName(QStringLiteral("cross-account-call-caller"));
  texts->addStretch(1);
  texts->addWidget(m_account);
  texts->addWidget(m_caller);
  texts->addStretch(1);
  row->addLayout(texts, 1);
  m_decline = new CallRoundButton(QStringLiteral("Decline"), QStringLiteral("assets/icons/call-end.svg"), 42, 20, this);
  m_decline->setObjectName(QStringLiteral("cross-account-call-decline"));
  m_decline->setHitRadius(26);
  m_answer = new CallRoundButton(QStringLiteral("Answer"), QStringLiteral("assets/icons/call.svg"), 42, 20, this);
  m_answer->setObjectName(QStringLiteral("cross-account-call-answer"));
  m_answer->setHitRadius(26);
  row->addWidget(m_decline);
  row->addWidget(m_answer);
  connect(m_decline, &QAbstractButton::clicked, this, [this] {
    if (m_onDecline) m_onDecline();
  });
  connect(m_answer, &QAbstractButton::clicked, this, [this] {
    if (m_onAnswer) m_onAnswer();
  });
  if (m_pulse) {
    m_pulse->addViewer(this);
    // A step repaints the mark alone (it grows by 6 % beyond its box).
    connect(m_pulse, &CallPulse::changed, this, [this] { update(m_mark->geometry().adjusted(-2, -2, 2, 2)); });
  }
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { restyle(); });
}

void CrossAccountCallPrompt::setCall(const PendingCrossAccountCall& call, std::function<void()> answer,
                                     std::function<void()> decline) {
  m_onAnswer = std::move(answer);
  m_onDecline = std::move(decline);
  m_video = call.isVideo;
  m_account->setText(AppLocalizations::of(this).callUiCallFor(call.accountLabel));
  m_caller->setText(call.callerName);
  update();
}

QString CrossAccountCallPrompt::accountLine() const { return m_account->text(); }

QString CrossAccountCallPrompt::callerLine() const { return m_caller->text(); }

qreal CrossAccountCallPrompt::markScale() const { return 0.94 + 0.12 * (m_pulse ? m_pulse->value() : 0); }

void CrossAccountCallPrompt::restyle() {
  const HalvixColors c = hv(this);
  m_account->setTextStyle(12, QFont::Medium, c.textMuted);
  m_caller->setTextStyle(15, QFont::Bold, c.text);
  const AppLocalizations& t = AppLocalizations::of(this);
  m_decline->setLabel(t.msgDecline());
  m_answer->setLabel(t.msgAnswer());
  m_decline->setColors(c.alert, c.onPrimary);
  m_answer->setColors(c.online, c.onPrimary);
  update();
}

void CrossAccountCallPrompt::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const HalvixColors c = hv(this);
  const QRectF card = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
  HalvixPaint::drawShadows(p, card, 18, c.shadowMd);
  p.setPen(QPen(c.border, 1));
  p.setBrush(c.surface);
  p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
  const QPointF centre = QRectF(m_mark->geometry()).center();
  const qreal side = promptMarkSize * markScale();
  p.setPen(Qt::NoPen);
  p.setBrush(c.primarySoft);
  p.drawEllipse(centre, side / 2, side / 2);
  const int icon = qRound(22 * markScale());
  const QString asset = m_video ? QStringLiteral("assets/icons/camera.svg") : QStringLiteral("assets/icons/call.svg");
  p.drawPixmap(QRect(qRound(centre.x() - icon / 2.0), qRound(centre.y() - icon / 2.0), icon, icon),
               HalvixGlyphs::cachedSvg(asset, icon, c.primary, devicePixelRatioF()));
}
