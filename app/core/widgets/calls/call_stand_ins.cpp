#include "core/widgets/calls/call_stand_ins.h"

#include "core/i18n/app_localization_scope.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The call pages keep their own dark look whatever the theme: a stage is black.
const QColor stageText(Qt::white);
const QColor stageMuted(255, 255, 255, 170);
const QColor answerGreen(0x25, 0xD3, 0x66);
const QColor declineRed(0xE5, 0x39, 0x35);

const AppLocalizations& callTexts(const QWidget* w) { return AppLocalizationScope::instance().current(w); }

QLabel* stageLabel(const QString& text, int px, bool strong, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3;")
                           .arg((strong ? stageText : stageMuted).name(QColor::HexArgb))
                           .arg(px)
                           .arg(strong ? 600 : 400));
  return label;
}

QPushButton* stageButton(const QString& text, const QString& key, const QColor& fill, std::function<void()> onPressed,
                         QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(key);
  button->setCursor(Qt::PointingHandCursor);
  button->setMinimumHeight(44);
  button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 22px;"
                                       " padding: 0 18px; font-size: 14px; font-weight: 600; }")
                            .arg(fill.name(QColor::HexArgb)));
  QObject::connect(button, &QPushButton::clicked, button, [onPressed = std::move(onPressed)] {
    if (onPressed) onPressed();
  });
  return button;
}

void paintBlack(QWidget* w) {
  w->setAttribute(Qt::WA_StyledBackground);
  w->setStyleSheet(QStringLiteral("#%1 { background: black; }").arg(w->objectName()));
}

}  // namespace

double CallMetrics::apertureFor(double screenWidth) {
  return std::clamp(std::min(0.62 * screenWidth, screenWidth - 40), 120.0, 300.0);
}

int callSeedFor(const QString& callerId) {
  if (callerId.isEmpty()) return 0;
  uint hash = 0;
  for (const QChar c : callerId) hash = hash * 31 + c.unicode();
  return int(hash % 360);
}

HalvixCallConsole::HalvixCallConsole(QString peerName, std::optional<QString>, CallActions actions, QWidget* parent)
    : QWidget(parent), m_name(std::move(peerName)) {
  setObjectName(QStringLiteral("call-console"));
  paintBlack(this);
  const AppLocalizations& t = callTexts(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 24);
  auto* top = new QHBoxLayout;
  top->addWidget(stageButton(t.commonBack(), QStringLiteral("call-console-minimize"), QColor(255, 255, 255, 40),
                             actions.minimize, this));
  top->addStretch(1);
  top->addWidget(stageButton(t.msgAddPeople(), QStringLiteral("call-console-add-people"), QColor(255, 255, 255, 40),
                             actions.addPeople, this));
  column->addLayout(top);
  column->addStretch(1);
  column->addWidget(new CallAperture(int(CallMetrics::apertureFor(360) * 0.6), CallVisualState::live, m_name, this), 0,
                    Qt::AlignHCenter);
  column->addSpacing(16);
  column->addWidget(stageLabel(m_name, 24, true, this));
  column->addStretch(1);
  column->addWidget(stageButton(t.aiCallsEndCallAction(), QStringLiteral("call-console-end"), declineRed,
                                actions.endCall, this),
                    0, Qt::AlignHCenter);
}

GroupCallView::GroupCallView(QStringList participantNames, CallActions actions, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("group-call-view"));
  paintBlack(this);
  const AppLocalizations& t = callTexts(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 24);
  auto* top = new QHBoxLayout;
  top->addWidget(stageButton(t.commonBack(), QStringLiteral("group-call-minimize"), QColor(255, 255, 255, 40),
                             actions.minimize, this));
  top->addStretch(1);
  top->addWidget(stageButton(t.msgAddPeople(), QStringLiteral("group-call-add-people"), QColor(255, 255, 255, 40),
                             actions.addPeople, this));
  column->addLayout(top);
  column->addWidget(stageLabel(t.callUiGroupCall(), 18, true, this));
  for (const QString& name : participantNames) column->addWidget(stageLabel(name, 15, false, this));
  column->addStretch(1);
  column->addWidget(stageButton(t.aiCallsEndCallAction(), QStringLiteral("group-call-end"), declineRed,
                                actions.endCall, this),
                    0, Qt::AlignHCenter);
}

CallNoAnswerScreen::CallNoAnswerScreen(QString name, std::optional<QString>, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("call-no-answer"));
  paintBlack(this);
  const AppLocalizations& t = callTexts(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 48, 24, 32);
  column->addWidget(new CallAperture(120, CallVisualState::ended, name, this), 0, Qt::AlignHCenter);
  column->addSpacing(16);
  column->addWidget(stageLabel(name, 22, true, this));
  column->addWidget(stageLabel(t.commCallNoAnswer(), 15, false, this));
  column->addStretch(1);
  const auto choice = [this](CallNoAnswerAction action) {
    return [this, action] {
      if (onChosen) onChosen(action);
    };
  };
  const QColor plain(255, 255, 255, 40);
  column->addWidget(stageButton(t.commCallCallAgain(), QStringLiteral("call-no-answer-again"), answerGreen,
                                choice(CallNoAnswerAction::callAgain), this));
  column->addWidget(stageButton(t.commCallMessageLabel(), QStringLiteral("call-no-answer-message"), plain,
                                choice(CallNoAnswerAction::message), this));
  column->addWidget(stageButton(t.msgVoiceMessage(), QStringLiteral("call-no-answer-voice"), plain,
                                choice(CallNoAnswerAction::voiceMessage), this));
  column->addWidget(stageButton(t.msgComposerVideoMessage(), QStringLiteral("call-no-answer-video"), plain,
                                choice(CallNoAnswerAction::videoMessage), this));
  column->addWidget(stageButton(t.commonCancel(), QStringLiteral("call-no-answer-cancel"), Qt::transparent,
                                choice(CallNoAnswerAction::cancel), this));
}

CallAperture::CallAperture(int diameter, CallVisualState, QString name, QWidget* parent)
    : QWidget(parent), m_name(std::move(name)) {
  setObjectName(QStringLiteral("call-aperture"));
  setFixedSize(diameter, diameter);
}

void CallAperture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 90), 2));
  p.setBrush(QColor(255, 255, 255, 30));
  p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
  QFont font = p.font();
  font.setPixelSize(std::max(14, width() / 3));
  font.setWeight(QFont::DemiBold);
  p.setFont(font);
  p.setPen(stageText);
  const QString trimmed = m_name.trimmed();
  p.drawText(rect(), Qt::AlignCenter, trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper());
}

CallIdentityBlock::CallIdentityBlock(QString name, QString status, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("call-identity"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  QLabel* title = stageLabel(name, 26, true, this);
  title->setObjectName(QStringLiteral("call-identity-name"));
  title->setAlignment(alignment);
  QLabel* line = stageLabel(status, 15, false, this);
  line->setObjectName(QStringLiteral("call-identity-status"));
  line->setAlignment(alignment);
  column->addWidget(title);
  column->addWidget(line);
}

CallBrandLine::CallBrandLine(QString text, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("call-brand-line"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  QLabel* label = stageLabel(text, 13, false, this);
  row->addWidget(label);
}

CallAnswerPills::CallAnswerPills(std::function<void()> onAnswer, std::function<void()> onDecline, bool video, int size,
                                 QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("call-answer-pills"));
  const AppLocalizations& t = callTexts(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(48);
  QPushButton* decline = stageButton(t.commCallDecline(), QStringLiteral("call-decline"), declineRed, onDecline, this);
  QPushButton* answer = stageButton(t.commCallAnswer(), QStringLiteral("call-answer"), answerGreen, onAnswer, this);
  answer->setProperty("video", video);
  for (QPushButton* b : {decline, answer}) {
    b->setMinimumSize(size * 2, size);
    b->setStyleSheet(b->styleSheet().replace(QStringLiteral("border-radius: 22px"),
                                             QStringLiteral("border-radius: %1px").arg(size / 2)));
  }
  row->addStretch(1);
  row->addWidget(decline);
  row->addWidget(answer);
  row->addStretch(1);
}

CallControlDock::CallControlDock(QWidget* content, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("call-control-dock"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 8, 16, 32);
  if (content) column->addWidget(content);
}

CallStage::CallStage(CallVisualState, QWidget* middle, int hueSeed, CallBrandLine* brand, CallControlDock* dock,
                     double intensity, QWidget* parent)
    : QWidget(parent), m_seed(hueSeed), m_intensity(intensity) {
  setObjectName(QStringLiteral("call-stage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 24, 0, 0);
  if (brand) column->addWidget(brand, 0, Qt::AlignHCenter);
  column->addStretch(1);
  if (middle) column->addWidget(middle, 0, Qt::AlignHCenter);
  column->addStretch(1);
  if (dock) column->addWidget(dock);
}

void CallStage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient g(rect().topLeft(), rect().bottomLeft());
  g.setColorAt(0, QColor::fromHsv(m_seed, 140, int(110 * m_intensity)));
  g.setColorAt(1, Qt::black);
  p.fillRect(rect(), g);
}
