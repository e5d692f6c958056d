/*
 * Shows a tinted panel with an icon, two texts and a button that leads to the subscription screen.
 * Texts and colours are applied by separate methods, each run again when the language or the theme
 * changes. The width alone decides the layout: each resize measures the panel inside its outer
 * margins and moves the button beside or below the texts in the same grid.
 */
#include "core/widgets/ai/ai_credit_gate_banner.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/shared/navigation/app_navigator.h"
#include "l10n/keys/ai.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

constexpr int kBannerIcon = 22;
const char* const kBannerWallet = "assets/icons/wallet.svg";

void bannerFont(QLabel* label, int pixelSize, QFont::Weight weight) {
  QFont f = label->font();
  HalvixTextScale::apply(f, pixelSize);
  f.setWeight(weight);
  label->setFont(f);
}

void bannerColour(QLabel* label, const QColor& colour) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
}

}  // namespace

AiCreditGateBanner::AiCreditGateBanner(QWidget* parent, QMargins margins) : QWidget(parent) {
  setObjectName(QStringLiteral("ai-credit-gate-banner"));
  // These margins are the gap around the panel: paintEvent draws inside contentsRect, and the grid
  // adds its own margins within that.
  setContentsMargins(margins);

  m_grid = new QGridLayout(this);
  m_grid->setContentsMargins(14, 12, 14, 12);
  m_grid->setHorizontalSpacing(12);
  m_grid->setVerticalSpacing(10);

  m_icon = new QLabel(this);
  m_icon->setFixedSize(kBannerIcon, kBannerIcon);
  m_title = new HalvixTextLabel(this);
  m_title->setObjectName(QStringLiteral("ai-credit-gate-title"));
  m_title->setTextFormat(Qt::PlainText);
  m_title->setWordWrap(true);
  bannerFont(m_title, 14, QFont::Bold);
  m_body = new HalvixTextLabel(this);
  m_body->setObjectName(QStringLiteral("ai-credit-gate-body"));
  m_body->setTextFormat(Qt::PlainText);
  m_body->setWordWrap(true);
  bannerFont(m_body, 12, QFont::Normal);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addWidget(m_title);
  texts->addWidget(m_body);
  m_grid->addWidget(m_icon, 0, 0, Qt::AlignTop);
  m_grid->addLayout(texts, 0, 1);
  m_grid->setColumnStretch(1, 1);

  m_button = new HalvixButton(
      QString(), [] {
        // The navigator is looked up at the click, not at construction; without one the click does
        // nothing.
        if (AppNavigator* navigator = AppNavigator::key()) navigator->pushNamed(QStringLiteral("/dashboard/subscription"));
      },
      HalvixButtonVariant::secondary, HalvixButtonSize::sm, this);
  m_button->setObjectName(QStringLiteral("ai-credit-gate-billing"));

  // Puts the button into the grid for the first time, before any resize has told the width.
  place(true);
  applyTexts();
  HalvixContext::onThemeChanged(this, [this] { applyColours(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { applyTexts(); });
}

void AiCreditGateBanner::applyTexts() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_title->setText(t.text(tx::aiCreditExhaustedTitle));
  m_body->setText(t.text(tx::aiCreditExhaustedBody));
  m_button->setLabel(t.text(tx::aiCreditGoToBilling));
}

void AiCreditGateBanner::applyColours() {
  const HalvixColors c = hv(this);
  // The icon is a pixmap drawn in the warning colour, so a new theme needs a new pixmap.
  m_icon->setPixmap(HalvixGlyphs::svg(QLatin1String(kBannerWallet), kBannerIcon, c.warning, devicePixelRatioF()));
  bannerColour(m_title, c.text);
  bannerColour(m_body, c.textMuted);
  update();
}

void AiCreditGateBanner::place(bool oneRow) {
  // m_placed lets the first call through whatever it asks for. Later calls with the same answer
  // stop here, so a resize that changes nothing does not ask for a new layout.
  if (m_placed && oneRow == m_oneRow) return;
  m_placed = true;
  m_oneRow = oneRow;
  // Only takes the button out of its cell; it stays a child of the banner and is added again
  // below.
  m_grid->removeWidget(m_button);
  if (oneRow) {
    m_grid->addWidget(m_button, 0, 2, Qt::AlignVCenter);
    m_button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  } else {
    // Second row, across the three columns.
    m_grid->addWidget(m_button, 1, 0, 1, 3);
    m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  updateGeometry();
}

void AiCreditGateBanner::resizeEvent(QResizeEvent* event) {
  const QMargins m = contentsMargins();
  // With the default side margins of 12 each, a width of 364 leaves 340 and keeps one row; 363
  // leaves 339 and moves the button below.
  place(event->size().width() - m.left() - m.right() >= oneRowWidth);
  QWidget::resizeEvent(event);
}

void AiCreditGateBanner::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor edge = c.warning;
  edge.setAlphaF(0.45f);
  QColor fill = c.warning;
  fill.setAlphaF(0.12f);
  p.setPen(QPen(edge, 1));
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(contentsRect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}
