#pragma once

// Small building blocks of the console's company and customer views. Every
// text they show is plain text: server wording never becomes markup.

#include "core/design_system/halvix_card.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/shared/widgets/nav_glyphs.h"

#include "core/design_system/halvix_text_label.h"

#include <QCache>
#include <QLabel>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace SupportCompanyUi {

inline QColor toneColor(const QWidget* w, HalvixTone tone) {
  const HalvixColors c = hv(w);
  switch (tone) {
    case HalvixTone::warning: return c.warning;
    case HalvixTone::alert: return c.alert;
    case HalvixTone::success: return c.success;
    case HalvixTone::info: return c.info;
    case HalvixTone::primary: return c.primary;
    case HalvixTone::neutral: break;
  }
  return c.textMuted;
}

inline const char* toneName(HalvixTone tone) {
  switch (tone) {
    case HalvixTone::warning: return "warning";
    case HalvixTone::alert: return "alert";
    case HalvixTone::success: return "success";
    case HalvixTone::info: return "info";
    case HalvixTone::primary: return "primary";
    case HalvixTone::neutral: break;
  }
  return "neutral";
}

// A chip whose tone tests and screen readers can see as its "tone" property.
inline HalvixChip* chip(QWidget* parent, const QString& name, const QString& label, HalvixTone tone,
                        const QString& glyph = {}, std::function<void()> onTap = {}) {
  auto* c = new HalvixChip(label, tone, false, std::move(onTap), parent);
  c->setObjectName(name);
  c->setProperty("tone", QString::fromLatin1(toneName(tone)));
  c->setProperty("label", label);
  if (!glyph.isEmpty()) c->setIcon(NavGlyphs::icon(glyph, 14, toneColor(parent, tone)));
  return c;
}

inline HalvixBanner* banner(QWidget* parent, const QString& name, HalvixTone tone, const QString& glyph,
                            const std::optional<QString>& title, const QString& text) {
  auto* b = new HalvixBanner(text, tone, title, parent);
  b->setObjectName(name);
  b->setProperty("tone", QString::fromLatin1(toneName(tone)));
  b->setIcon(NavGlyphs::icon(glyph, 20, toneColor(parent, tone)));
  return b;
}

inline HalvixButton* smallButton(QWidget* parent, const QString& name, const QString& label, const QString& glyph,
                                 std::function<void()> run,
                                 HalvixButtonVariant variant = HalvixButtonVariant::secondary) {
  auto* b = new HalvixButton(label, std::move(run), variant, HalvixButtonSize::sm, parent);
  b->setObjectName(name);
  if (!glyph.isEmpty()) b->setIcon(NavGlyphs::icon(glyph, 16, hv(parent).text));
  return b;
}

// Sizes worked out for plain-text labels, kept by the process: a section
// rebuilt after a toggle shows the same texts again, and nested card layouts
// ask each label the same questions many times over.
inline QCache<QString, QSize>& measuredLabelSizes() {
  static QCache<QString, QSize> sizes(4000);
  return sizes;
}

// A plain-text label whose sizes are laid out once for each text, font and
// width: QLabel lays its text out again for every question it is asked.
class MeasuredLabel final : public QLabel {
public:
  explicit MeasuredLabel(QWidget* parent) : QLabel(parent) {}

  QSize sizeHint() const override {
    if (const std::optional<QSize> size = HalvixLabelSize::of(*this)) return *size;
    return measured(-1, [this] { return QLabel::sizeHint(); });
  }
  QSize minimumSizeHint() const override {
    if (const std::optional<QSize> size = HalvixLabelSize::of(*this)) return *size;
    return measured(-2, [this] { return QLabel::minimumSizeHint(); });
  }
  int heightForWidth(int width) const override {
    return measured(width, [this, width] { return QSize(0, QLabel::heightForWidth(width)); }).height();
  }

private:
  QSize measured(int question, const std::function<QSize()>& work) const {
    if (textFormat() != Qt::PlainText || !pixmap().isNull() || frameWidth() != 0) return work();
    // As QLabel does: the style may still set the font.
    ensurePolished();
    const QMargins m = contentsMargins();
    const QChar cut(0x1f);
    const QString key = text() + cut + font().key() + cut +
                        QString::number(question) + cut + QString::number(int(alignment())) + cut +
                        QString::number(int(layoutDirection())) + cut + QString::number(int(wordWrap())) + cut +
                        QString::number(margin()) + cut + QString::number(indent()) + cut +
                        QString::number(m.left() + m.right()) + cut + QString::number(m.top() + m.bottom());
    if (const QSize* known = measuredLabelSizes().object(key)) return *known;
    const QSize size = work();
    measuredLabelSizes().insert(key, new QSize(size));
    return size;
  }
};

enum class TextRole { title, body, small, muted, strong };

inline QLabel* text(QWidget* parent, const QString& name, const QString& value, TextRole role = TextRole::body) {
  auto* label = new MeasuredLabel(parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  // Titles and field names stay on one line; running text wraps.
  label->setWordWrap(role != TextRole::title && role != TextRole::strong);
  label->setText(value);
  HalvixContext::onThemeChanged(label, [label, role] {
    const auto& theme = HalvixContext::textTheme();
    switch (role) {
      case TextRole::title: HalvixPaint::styleLabel(label, theme.titleSmall.font(), hv(label).text); break;
      case TextRole::body: HalvixPaint::styleLabel(label, theme.bodyMedium.font(), hv(label).text); break;
      case TextRole::small: HalvixPaint::styleLabel(label, theme.bodySmall.font(), hv(label).text); break;
      case TextRole::muted: HalvixPaint::styleLabel(label, theme.bodySmall.font(), hv(label).textMuted); break;
      case TextRole::strong: {
        QFont f = theme.bodyMedium.font();
        f.setWeight(QFont::DemiBold);
        HalvixPaint::styleLabel(label, f, hv(label).text);
        break;
      }
    }
  });
  return label;
}

inline QLabel* icon(QWidget* parent, const QString& glyph, HalvixTone tone, int size = 20) {
  auto* label = new QLabel(parent);
  label->setFixedSize(size, size);
  HalvixContext::onThemeChanged(label, [label, glyph, tone, size] {
    label->setPixmap(NavGlyphs::pixmap(glyph, size, toneColor(label, tone), label->devicePixelRatioF()));
  });
  return label;
}

// A card around a column; `column` receives the column to fill.
inline HalvixCard* card(QWidget* parent, const QString& name, QVBoxLayout** column) {
  auto* content = new QWidget;
  auto* c = new QVBoxLayout(content);
  c->setContentsMargins(0, 0, 0, 0);
  c->setSpacing(8);
  auto* k = new HalvixCard(content, parent);
  k->setObjectName(name);
  *column = c;
  return k;
}

inline HalvixFlowLayout* chipRow(QVBoxLayout* column) {
  auto* holder = new QWidget;
  auto* flow = new HalvixFlowLayout(6, 6, holder);
  flow->setContentsMargins(0, 0, 0, 0);
  column->addWidget(holder);
  return flow;
}

}  // namespace SupportCompanyUi
