/*
 * Builds a card that stacks a heading with an icon, a large amount, and a bottom row of currency
 * and card digits, over a gradient it paints itself. The setters only change label texts, while
 * restyle() gives the labels their fonts and colours and hands the shadow layer its shadows. Theme
 * changes run restyle(), and language changes touch the heading alone. Painting reads the tokens
 * afresh, so a repaint is enough to pick up new colours.
 */
#include "core/design_system/halvix_wallet_card.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_shadow_layer.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/halvix_texts.h"
#include "l10n/keys/core.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Outlined wallet glyph in the on-primary colour.
class WalletGlyph final : public QWidget {
public:
  explicit WalletGlyph(QWidget* parent) : QWidget(parent) { setFixedSize(24, 24); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(hv(this).onPrimary, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // With half the 1.8 pen outside the path, the body spans x 2.1 to 21.9 and stays inside the 24
    // pixel widget.
    p.drawPath(HalvixPaint::roundedRect(QRectF(3, 6, 18, 14), 3));
    p.drawLine(QPointF(5, 6), QPointF(16, 3.5));
    // The clasp ends at x = 14 + 7 = 21, the body's own right edge (3 + 18), so the two outlines
    // share that side.
    p.drawPath(HalvixPaint::roundedRect(QRectF(14, 10.5, 7, 5), 1.5));
  }
};

}  // namespace

HalvixWalletCard::HalvixWalletCard(const QString& balance, const QString& currency, const QString& lastDigits,
                                   const QString& symbol, QWidget* parent)
    : QWidget(parent),
      m_heading(new HalvixTextLabel(HalvixTexts::current().text(tx::coreBalance), this)),
      m_icon(new WalletGlyph(this)),
      m_amount(new HalvixTextLabel(this)),
      m_currency(new HalvixTextLabel(this)),
      m_digits(new HalvixTextLabel(this)) {
  // paintEvent() fills only the rounded shape, so what lies behind the card has to show through at
  // the corners.
  setAttribute(Qt::WA_NoSystemBackground);
  m_heading->setObjectName(QStringLiteral("halvix-wallet-heading"));
  m_amount->setObjectName(QStringLiteral("halvix-wallet-amount"));
  m_currency->setObjectName(QStringLiteral("halvix-wallet-currency"));
  m_digits->setObjectName(QStringLiteral("halvix-wallet-digits"));

  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->addWidget(m_heading);
  top->addStretch(1);
  top->addWidget(m_icon);

  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->addWidget(m_currency);
  bottom->addStretch(1);
  bottom->addWidget(m_digits);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(22, 22, 22, 22);
  // With no default spacing, the only gaps between the rows are the explicit 6 and 26.
  layout->setSpacing(0);
  layout->addLayout(top);
  layout->addSpacing(6);
  layout->addWidget(m_amount);
  layout->addSpacing(26);
  layout->addLayout(bottom);

  connect(&HalvixTexts::instance(), &HalvixTexts::changed, this, [this] {
    if (!m_ownHeading) m_heading->setText(HalvixTexts::current().text(tx::coreBalance));
  });

  m_shadow = new HalvixShadowLayer(this);
  setBalance(balance, symbol);
  setCurrency(currency);
  setLastDigits(lastDigits);
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
}

// The QPointer is null if the layer was already destroyed, and deleting null does nothing.
HalvixWalletCard::~HalvixWalletCard() { delete m_shadow.data(); }

void HalvixWalletCard::setBalance(const QString& balance, const QString& symbol) {
  m_balance = balance;
  m_symbol = symbol;
  // The symbol goes directly in front with no space: "$" and "12.50" show as "$12.50".
  m_amount->setText(symbol + balance);
}

void HalvixWalletCard::setCurrency(const QString& currency) { m_currency->setText(currency); }
void HalvixWalletCard::setLastDigits(const QString& lastDigits) {
  // No number, no mask: four dots before nothing would stand for a number.
  m_digits->setText(lastDigits.isEmpty() ? QString() : QStringLiteral("\u2022\u2022\u2022\u2022 ") + lastDigits);
  m_digits->setVisible(!lastDigits.isEmpty());
}
void HalvixWalletCard::setHeading(const QString& heading) {
  // Nothing resets this flag, so even an empty heading stops the label from following the
  // language.
  m_ownHeading = true;
  m_heading->setText(heading);
}

QString HalvixWalletCard::amountText() const { return m_amount->text(); }
QString HalvixWalletCard::digitsText() const { return m_digits->text(); }

// Shared by the fill and the shadow so their outlines match; a card radius of 20 becomes 28 in the
// horizon design.
qreal HalvixWalletCard::cornerRadius() const {
  const HalvixColors c = hv(this);
  return c.s().cardRadius + (c.design == HalvixDesign::horizon ? 8 : 0);
}

void HalvixWalletCard::restyle() {
  const HalvixColors c = hv(this);
  const QString inter = HalvixFonts::inter();
  HalvixPaint::styleLabel(m_heading, HalvixPaint::font(inter, 400, 13), HalvixPaint::withAlpha(c.onPrimary, 0.85));
  HalvixPaint::styleLabel(m_amount, HalvixFonts::withArabicScript(HalvixPaint::font(inter, 800, 32)), c.onPrimary);
  HalvixPaint::styleLabel(m_currency, HalvixPaint::font(inter, 600, 14), c.onPrimary);
  HalvixPaint::styleLabel(m_digits, HalvixPaint::font(inter, 400, 14, 2), HalvixPaint::withAlpha(c.onPrimary, 0.9));
  // Designs with glow replace the large shadow with it; the two are not combined.
  if (m_shadow) m_shadow->setShadows(c.s().glow ? c.glow() : c.shadowLg, cornerRadius());
  m_icon->update();
  update();
}

void HalvixWalletCard::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  p.fillPath(HalvixPaint::roundedRect(r, cornerRadius()), c.brandGradientDiag(r));
}
