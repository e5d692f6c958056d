/*
 * Supplies the small widgets that the access pages and sheets are assembled from: labels, rows,
 * cards, status badges and effect pills. The functions keep no state and return new widgets for
 * the caller to place in a layout. Labels start in text(), which line() and effectPill() then
 * adjust, so a change to its font or format reaches them too.
 */
#include "features/sharing/presentation/widgets/access_page_parts.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/shared/utils/clock_text.h"
#include "l10n/keys/comm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace AccessParts {

QLabel* text(const QString& value, const QColor& color, qreal points, int weight, const QString& name) {
  auto* label = new HalvixPlainLabel(value);
  // Names and other outside values are shown literally; with automatic detection, one containing
  // tags would be rendered as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  if (!name.isEmpty()) label->setObjectName(name);
  // Sizes come in points and are converted at 96 pixels to 72 points: 12 becomes 16 and 9 becomes
  // 12.
  HalvixPaint::styleLabel(
      label, HalvixFonts::withArabicScript(HalvixPaint::font(QStringLiteral("Inter"), weight, points * 4.0 / 3.0)),
      color);
  return label;
}

// Takes the styled label from text() and turns wrapping off again. The Ignored policy keeps the
// text's own width out of the layout's calculation.
QLabel* line(const QString& value, const QColor& color, qreal points, int weight, const QString& name) {
  QLabel* label = text(value, color, points, weight, name);
  label->setWordWrap(false);
  // A long name is cut at the card's edge rather than widening the page.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  label->setMinimumWidth(0);
  return label;
}

QWidget* panel(const QList<QWidget*>& widgets, const QString& name) {
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  // Null entries are skipped, so a caller can pass an optional part without building a separate
  // list.
  for (QWidget* w : widgets)
    if (w) column->addWidget(w);
  auto* surface = new HvSurface(inner);
  surface->setPadding(QMargins(14, 12, 14, 12));
  if (!name.isEmpty()) surface->setObjectName(name);
  return surface;
}

// stretchIndex counts positions in the given list, nulls included: for icon, null, label, an index
// of 2 stretches the label. A negative index stretches no widget and packs them all at the leading
// edge.
QWidget* row(const QList<QWidget*>& widgets, int stretchIndex) {
  auto* line = new QWidget;
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  for (int i = 0; i < widgets.size(); ++i)
    if (widgets[i]) layout->addWidget(widgets[i], i == stretchIndex ? 1 : 0);
  if (stretchIndex < 0) layout->addStretch(1);
  return line;
}

QWidget* statusBadge(const AppLocalizations& t, const QString& status, const QString& name) {
  // Matching ignores case and outer spaces, so " Approved " gets the accepted badge.
  const QString s = status.trimmed().toLower();
  HalvixTone tone = HalvixTone::neutral;
  QString label;
  if (s == QLatin1String("pending")) {
    tone = HalvixTone::warning;
    label = t.text(tx::commShareAdminStatusPending);
  } else if (s == QLatin1String("approved") || s == QLatin1String("accepted")) {
    tone = HalvixTone::success;
    label = t.text(tx::commShareAdminStatusAccepted);
  } else if (s == QLatin1String("rejected") || s == QLatin1String("declined")) {
    tone = HalvixTone::alert;
    label = t.text(tx::commShareAdminStatusDeclined);
  } else if (s == QLatin1String("cancelled") || s == QLatin1String("canceled")) {
    // Cancelled keeps the neutral tone set at the start.
    label = t.text(tx::commShareAdminStatusCancelled);
  } else {
    // A status not known here is shown as received, so a new backend value stays readable instead
    // of vanishing.
    label = status.isEmpty() ? t.text(tx::commCallUnknown) : status;
  }
  auto* chip = new HalvixChip(label, tone, true);
  if (!name.isEmpty()) chip->setObjectName(name);
  chip->setAccessibleName(label);
  return chip;
}

QWidget* effectPill(const AppLocalizations& t, const QString& effect, const QWidget* context) {
  const HalvixColors c = hv(context);
  // An empty effect and any value other than allow or deny, in whatever case, end up as the muted
  // not-applicable pill.
  const QString e = effect.isEmpty() ? QStringLiteral("notapplicable") : effect.toLower();
  QColor color = c.textMuted;
  QString label = t.text(tx::commShareAdminEffectNa);
  if (e == QLatin1String("allow")) {
    color = QColor(0x30, 0xA4, 0x6C);
    label = t.text(tx::commShareAdminEffectAllow);
  } else if (e == QLatin1String("deny")) {
    color = c.alert;
    label = t.text(tx::commShareAdminEffectDeny);
  }
  auto* pill = text(label, color, 9, 700, QStringLiteral("audit-effect"));
  pill->setWordWrap(false);
  // The background is the text colour at 14 percent opacity, so one colour choice styles the whole
  // pill.
  QColor tint = color;
  tint.setAlphaF(0.14);
  pill->setAutoFillBackground(false);
  // HexArgb is needed for the tint, since the default name() drops alpha and would paint the
  // background as solid as the text.
  pill->setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border-radius:9px;padding:2px 9px;letter-spacing:0.3px;}")
                          .arg(color.name(QColor::HexArgb), tint.name(QColor::HexArgb)));
  // Keeps the plain colour readable from outside without parsing the style sheet.
  pill->setProperty("effectColor", color);
  return pill;
}

QString localStamp(const QDateTime& utc, bool seconds) {
  return seconds ? ClockText::dateTimeWithSeconds(utc) : ClockText::dateTime(utc);
}

}  // namespace AccessParts
