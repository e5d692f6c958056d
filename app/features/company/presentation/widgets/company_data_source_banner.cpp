/*
 * Lays out an icon beside a wrapped title and message, filled in once by the constructor, over a
 * tinted rounded card. The child labels carry the content, so paintEvent draws only the card and
 * reads the theme's colours again on each paint.
 */
#include "features/company/presentation/widgets/company_data_source_banner.h"

#include "core/design_system/halvix_context.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "l10n/keys/ext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

CompanyDataSourceBanner::CompanyDataSourceBanner(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("company-preview-banner"));
  const AppLocalizations& t = AppLocalizations::of(parent ? parent : this);
  const HalvixColors c = hv(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(12);
  auto* icon = new QLabel;
  icon->setPixmap(NavGlyphs::pixmap(QStringLiteral("sparkle"), 20, c.warning, devicePixelRatioF()));
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = new QLabel(t.text(tx::extCompanyPreviewTitle));
  title->setObjectName(QStringLiteral("company-preview-title"));
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  auto* message = new QLabel(t.text(tx::extCompanyPreviewMessage));
  message->setObjectName(QStringLiteral("company-preview-message"));
  // Plain text keeps markup characters in a translation from being read as rich text. The labels
  // have no parent until their layout joins the row, which hands them to the banner.
  for (QLabel* l : {title, message}) {
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, c.text);
    l->setPalette(palette);
    texts->addWidget(l);
  }
  row->addLayout(texts, 1);
}

void CompanyDataSourceBanner::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = c.warning;
  fill.setAlphaF(0.12);
  QColor edge = c.warning;
  edge.setAlphaF(0.45);
  p.setPen(QPen(edge, 1));
  p.setBrush(fill);
  const qreal r = c.s().cardRadius;
  // Half a pixel in on each side centres the 1 px outline on whole pixels: a 200 px wide banner is
  // stroked from 0.5 to 199.5, so no edge is cut off.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}
