/*
 * Lays out an icon, a wrapped title and body, and a flat button in one row, over a rounded amber
 * background painted by the widget itself. The colours are constants shared by the constructor and
 * `paintEvent`, and the texts are read once, when the banner is built.
 */
#include "features/presence/presentation/widgets/degraded_location_banner.h"

#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "l10n/keys/comm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The amber family: lightest fill, mid border, dark text.
const QColor kAmberFill(0xFF, 0xF8, 0xE1);
const QColor kAmberBorder(0xFF, 0xCA, 0x28);
const QColor kAmberText(0x8D, 0x5A, 0x00);
}  // namespace

// The banner keeps no state: `onFix` lives on in the click handler, which holds its own copy.
DegradedLocationBanner::DegradedLocationBanner(std::function<void()> onFix, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("presence-degraded-banner"));
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 10, 12);
  row->setSpacing(12);
  auto* icon = new QLabel(this);
  icon->setPixmap(NavGlyphs::pixmap(QStringLiteral("location"), 22, kAmberText, devicePixelRatioF()));
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* title = new HalvixTextLabel(t.text(tx::commPresenceBgLocLimitedTitle), this);
  title->setWordWrap(true);
  HalvixPaint::styleLabel(title, HalvixPaint::font(QStringLiteral("Inter"), 600, 14), kAmberText);
  texts->addWidget(title);
  auto* body = new HalvixTextLabel(t.text(tx::commPresenceBgLocLimitedBody), this);
  body->setWordWrap(true);
  HalvixPaint::styleLabel(body, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), kAmberText);
  texts->addWidget(body);
  // The stretch of 1 gives the texts all spare width, which keeps the button at the right edge and
  // lets the labels wrap as late as possible.
  row->addLayout(texts, 1);
  auto* fix = new QPushButton(t.text(tx::commPresenceFix), this);
  fix->setObjectName(QStringLiteral("presence-degraded-fix"));
  fix->setFlat(true);
  fix->setCursor(Qt::PointingHandCursor);
  QFont bold = HalvixPaint::font(QStringLiteral("Inter"), 700, 13);
  fix->setFont(bold);
  // Changes one role in a copy of the button's palette, so its other colours stay as they were.
  QPalette palette = fix->palette();
  palette.setColor(QPalette::ButtonText, kAmberText);
  fix->setPalette(palette);
  connect(fix, &QPushButton::clicked, this, [onFix] {
    // Calling an empty `std::function` throws `std::bad_function_call`, so a banner built without
    // a callback ignores the click.
    if (onFix) onFix();
  });
  row->addWidget(fix, 0, Qt::AlignVCenter);
}

void DegradedLocationBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kAmberBorder, 1));
  p.setBrush(kAmberFill);
  // A pen one pixel wide is centred on its path. The inset of 0.5 keeps the whole border inside
  // the widget: at a width of 300 the left edge runs along 0.5 and covers 0 to 1.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}
