#include "core/widgets/calls/call_stand_ins.h"

#include "core/widgets/call/call_chrome.h"
#include "core/widgets/call/call_design.h"
#include "core/i18n/app_localization_scope.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The call pages keep their own dark look whatever the theme: a stage is black.
const QColor stageText(Qt::white);
const QColor stageMuted(255, 255, 255, 170);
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

HalvixCallConsole::HalvixCallConsole(CallVideoRenderer*, CallVideoRenderer*, CallVideoRenderer*, QString peerName,
                                     std::optional<QString>, CallActions actions, QWidget* parent)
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
  const int side = int(CallMetrics::apertureFor(360) * 0.6);
  column->addWidget(new CallAperture(side, CallVisualState::live, new CallApertureAvatar(m_name, std::nullopt, side), this),
                    0, Qt::AlignHCenter);
  column->addSpacing(16);
  column->addWidget(stageLabel(m_name, 24, true, this));
  column->addStretch(1);
  column->addWidget(stageButton(t.aiCallsEndCallAction(), QStringLiteral("call-console-end"), declineRed,
                                actions.endCall, this),
                    0, Qt::AlignHCenter);
}
