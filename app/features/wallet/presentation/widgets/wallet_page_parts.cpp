/*
 * Supplies the wallet pages with styled labels, a centred column and a stack that fades in its
 * next page. walletText() and walletCentered() return widgets without a parent, so the caller must
 * place them. WalletFade::showPage() takes over the page it is given and disposes of the one
 * before.
 */
#include "features/wallet/presentation/widgets/wallet_page_parts.h"

#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_motion.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

QLabel* walletText(const QString& text, const QColor& color, qreal points, int weight, const char* name) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  if (name) label->setObjectName(QString::fromLatin1(name));
  // Sizes are the design's points at the page's 4:3 pixel scale.
  HalvixPaint::styleLabel(label, HalvixFonts::withArabicScript(HalvixPaint::font(QStringLiteral("Inter"), weight, points * 4.0 / 3.0)),
                          color);
  return label;
}

QWidget* walletCentered(const QList<QWidget*>& widgets) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  column->addStretch(1);
  for (QWidget* w : widgets) {
    // Centring the widget is not enough for a wrapped label: its lines would still start at the
    // label's own left edge.
    if (auto* label = qobject_cast<QLabel*>(w)) label->setAlignment(Qt::AlignCenter);
    column->addWidget(w, 0, Qt::AlignHCenter);
  }
  column->addStretch(1);
  return page;
}

WalletFade::WalletFade(QWidget* parent) : QStackedWidget(parent) {}

bool WalletFade::isFading() const { return m_fade && m_fade->state() == QAbstractAnimation::Running; }

// The new page is made current before the old one is removed, so the stack does not fall back to
// another page in between.
void WalletFade::showPage(QWidget* page) {
  QWidget* old = currentWidget();
  addWidget(page);
  setCurrentWidget(page);
  // removeWidget() only takes the page out of the stack. Deletion is deferred, as the call may
  // come from a button on that very page.
  if (old) {
    removeWidget(old);
    old->deleteLater();
  }
  // Ends a fade still running for the previous page. The animation deletes itself when stopped,
  // which is why m_fade is a QPointer that then turns null.
  if (m_fade) m_fade->stop();
  // The first page has nothing to replace and appears at once.
  if (HalvixMotion::reduced() || !old) return;
  auto* effect = new QGraphicsOpacityEffect(page);
  effect->setOpacity(0.0);
  page->setGraphicsEffect(effect);
  m_fade = new QPropertyAnimation(effect, "opacity", page);
  m_fade->setDuration(fadeMs);
  m_fade->setStartValue(0.0);
  m_fade->setEndValue(1.0);
  QPointer<QWidget> shown(page);
  // Dropping the effect at full opacity lets the page paint directly again.
  connect(m_fade, &QPropertyAnimation::finished, page, [shown] {
    if (shown) shown->setGraphicsEffect(nullptr);
  });
  m_fade->start(QAbstractAnimation::DeleteWhenStopped);
}
