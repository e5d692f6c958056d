/*
 * Building blocks for setting cards, made in two phases: a constructor lays out empty children
 * once, and render then fills in texts, colours and state as often as needed. Labels get their
 * colours only in render, so cards have to render again after a change of theme, which
 * keepRendered arranges. The chip paints itself from the current theme and needs just a repaint.
 */
#include "features/devices/presentation/widgets/device_card_parts.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/app_localization_scope.h"

#include <QFont>
#include <QHBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>

namespace DeviceCardParts {

QLabel* label(const char* objectName, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(objectName));
  // Names and messages that happen to contain markup are shown literally.
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  return l;
}

// Starts from the theme's body font on each call and not from the label's current one, so nothing
// is left over from an earlier size or weight. A pixelSize of 0 or less keeps the body size.
void tint(QLabel* label, const QColor& color, int pixelSize, int weight) {
  QFont font = HalvixContext::textTheme().bodyMedium.font();
  if (pixelSize > 0) HalvixTextScale::apply(font, pixelSize);
  font.setWeight(static_cast<QFont::Weight>(weight));
  label->setFont(font);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
}

ToggleRow::ToggleRow(const QString& objectName, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent) {
  setObjectName(objectName);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  m_title = label("toggle-title", this);
  m_subtitle = label("toggle-subtitle", this);
  column->addWidget(m_title);
  column->addWidget(m_subtitle);
  row->addLayout(column, 1);
  m_switch = new HalvixSwitch(false, std::move(onChanged), std::nullopt, this);
  m_switch->setObjectName(objectName + QStringLiteral("-switch"));
  row->addWidget(m_switch, 0, Qt::AlignVCenter);
}

void ToggleRow::render(const QString& title, const QString& subtitle, bool value, bool enabled, int titleSize,
                       bool bold) {
  const HalvixColors c = hv(this);
  m_title->setText(title);
  tint(m_title, c.text, titleSize, bold ? QFont::Bold : QFont::DemiBold);
  m_subtitle->setText(subtitle);
  tint(m_subtitle, c.textMuted, 12, QFont::Normal);
  m_switch->setValue(value);
  m_switch->setEnabled(enabled);
  // The switch carries no text of its own, so it takes the row's title as its name for screen
  // readers.
  m_switch->setAccessibleName(title);
}

Chip::Chip(const QString& objectName, QWidget* parent) : QWidget(parent) {
  setObjectName(objectName);
  setCursor(Qt::PointingHandCursor);
  HalvixContext::onThemeChanged(this, [this] { update(); });
}

void Chip::render(const QString& label, bool selected, std::function<void()> onTap) {
  m_label = label;
  m_selected = selected;
  m_onTap = std::move(onTap);
  // The label and the weight both affect sizeHint, so the layout has to ask for it again.
  updateGeometry();
  update();
}

// Used for measuring as well as painting. If the two differed, the bolder text of a selected chip
// could outgrow the width reserved for it.
QFont Chip::chipFont() const {
  QFont font = HalvixContext::textTheme().bodyMedium.font();
  HalvixTextScale::apply(font, 13);
  font.setWeight(m_selected ? QFont::Bold : QFont::DemiBold);
  return font;
}

QSize Chip::sizeHint() const {
  const QFontMetrics metrics(chipFont());
  // Leaves 14 at each side and 8 above and below: text 40 wide and 17 high gives 68 by 33.
  return {metrics.horizontalAdvance(m_label) + 28, metrics.height() + 16};
}

void Chip::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal border = m_selected ? 1.6 : 1.0;
  // A pen is centred on its path, so the box is pulled in by half the border, 0.8 when selected,
  // to keep the stroke inside the widget.
  const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
  QColor fill = m_selected ? c.primary : c.surfaceAlt;
  if (m_selected) fill.setAlphaF(0.12);
  p.setPen(QPen(m_selected ? c.primary : c.border, border));
  p.setBrush(fill);
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  p.setFont(chipFont());
  p.setPen(m_selected ? c.primary : c.textMuted);
  p.drawText(rect(), Qt::AlignCenter, m_label);
}

// Acts on release and only inside the chip, so dragging off before letting go cancels the tap.
void Chip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
}

LabeledField::LabeledField(const QString& objectName, Qt::InputMethodHints hints,
                           std::function<void(const QString&)> onChanged, QWidget* parent)
    : QWidget(parent) {
  setObjectName(objectName);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  m_label = HalvixFieldParts::makeLabel(this);
  column->addWidget(m_label);
  HalvixTextFieldOptions options;
  options.keyboardType = hints;
  m_field = new HalvixTextField(options, this);
  m_field->setObjectName(objectName + QStringLiteral("-input"));
  m_field->setOnChanged(std::move(onChanged));
  column->addWidget(m_field);
}

void LabeledField::render(const QString& label, const QString& text, const QString& caption, const QString& hint) {
  m_label->setText(label);
  HalvixFieldParts::styleLabel(m_label, this);
  if (m_field->text() != text) m_field->setText(text);
  // An empty caption is passed as no caption at all, not as an empty text.
  m_field->setCaption(caption.isEmpty() ? std::nullopt : std::optional<QString>(caption));
  // The hint applies only where the editor is a single-line QLineEdit; for another kind it is
  // skipped.
  if (auto* line = qobject_cast<QLineEdit*>(m_field->editor())) line->setPlaceholderText(hint);
}

// The button comes without label or action; renderSave supplies both.
HalvixButton* addSaveRow(QVBoxLayout* column, const char* objectName, QWidget* parent) {
  column->addSpacing(16);
  auto* holder = new QWidget(parent);
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  auto* button = new HalvixButton(QString(), {}, HalvixButtonVariant::primary, HalvixButtonSize::sm, holder);
  button->setObjectName(QString::fromLatin1(objectName));
  row->addWidget(button);
  column->addWidget(holder);
  return button;
}

void keepRendered(QWidget* card, const std::function<void()>& render) {
  // With the card as context the connection ends when the card is destroyed, so a render that
  // captures it is not called afterwards.
  QObject::connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, card, render);
  HalvixContext::onThemeChanged(card, render);
}

void renderSave(HalvixButton* button, const QString& label, bool loading, bool enabled, std::function<void()> onSave) {
  button->setLabel(label);
  button->setLoading(loading);
  // A disabled button loses its action too. Loading does not disable it here: the caller decides
  // that through `enabled`.
  button->setOnPressed(enabled ? std::move(onSave) : std::function<void()>{});
  button->setEnabled(enabled);
}

}  // namespace DeviceCardParts
