/*
 * Builds the labels and avatar that the products pages share, and opens routes for them. The label
 * functions return unparented widgets already styled, so the caller places them in a layout. The
 * one-line label keeps its full text apart from the shown text and works out the cut again at each
 * resize.
 */
#include "features/products/presentation/widgets/product_page_parts.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/navigator.h"

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QWidget>

namespace {

class ProductAvatar final : public QWidget {
public:
  // The theme callback only asks for a repaint, since paintEvent() reads the colours afresh each
  // time.
  ProductAvatar() {
    setObjectName(QStringLiteral("product-avatar"));
    setFixedSize(32, 32);
    HalvixContext::onThemeChanged(this, [this] { update(); });
  }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = c.primary;
    fill.setAlphaF(0.16);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(rect());
    // A 16 pixel icon at offset 8 sits centred in the 32 pixel circle (8 + 16 + 8). The device
    // pixel ratio is passed so that the icon stays sharp on dense screens.
    p.drawPixmap(8, 8, HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/shopping-bag.svg"), 16, c.primary, devicePixelRatioF()));
  }
};

// Cuts its text to the width it is given. The cut starts from m_full, never from the text on show,
// so a label that is widened again gets its missing letters back.
class ProductOneLine final : public HalvixTextLabel {
public:
  explicit ProductOneLine(const QString& text) : m_full(text) {
    setWordWrap(false);
    setToolTip(text);
    setAccessibleName(text);
    // Lets a layout squeeze the label below its text's width; otherwise a long name would force
    // the row wider and never be cut.
    setMinimumWidth(1);
    HalvixTextLabel::setText(text);
  }
  QSize minimumSizeHint() const override { return QSize(1, HalvixTextLabel::minimumSizeHint().height()); }

protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    // Most rows fit: their advance is kept by the process, and only a text
    // that overflows is cut.
    const QString shown = HalvixLabelSize::advance(m_full, font()) <= width()
                              ? m_full
                              : fontMetrics().elidedText(m_full, Qt::ElideRight, width());
    // Written only when the cut changes, because a new text can bring another layout pass.
    if (shown != text()) HalvixTextLabel::setText(shown);
  }

private:
  QString m_full;
};

}  // namespace

namespace ProductParts {

QLabel* oneLine(const QString& text, const QColor& color, qreal pixelSize, int weight, const char* name) {
  auto* label = new ProductOneLine(text);
  if (name) label->setObjectName(QString::fromLatin1(name));
  // Styled before the label is handed out, since the cut is measured with the label's current font
  // when it is resized.
  HalvixPaint::styleLabel(label, HalvixFonts::withArabicScript(HalvixPaint::font(QStringLiteral("Inter"), weight, pixelSize)),
                          color);
  return label;
}

QLabel* text(const QString& text, const QColor& color, qreal pixelSize, int weight, const char* name) {
  auto* label = new HalvixTextLabel(text);
  label->setWordWrap(true);
  if (name) label->setObjectName(QString::fromLatin1(name));
  HalvixPaint::styleLabel(label, HalvixFonts::withArabicScript(HalvixPaint::font(QStringLiteral("Inter"), weight, pixelSize)),
                          color);
  return label;
}

QWidget* defaultAvatar() { return new ProductAvatar; }

// A null context, or one with no navigator around it, falls back to the app's navigator; if that
// is null too, nothing happens. The cast is unchecked, so it relies on Navigator::of() giving an
// AppNavigator.
void open(const QWidget* context, const QString& route, const QVariantMap& arguments) {
  Navigator* nav = context ? Navigator::of(context) : nullptr;
  AppNavigator* target = nav ? static_cast<AppNavigator*>(nav) : AppNavigator::key();
  if (target) target->pushNamed(route, arguments);
}

}  // namespace ProductParts
