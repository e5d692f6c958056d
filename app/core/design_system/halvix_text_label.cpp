#include "core/design_system/halvix_text_label.h"

#include "core/design_system/halvix_script_text.h"

#include <QEvent>

#include <cmath>

HalvixTextLabel::HalvixTextLabel(QWidget* parent) : HalvixTextLabel(QString(), parent) {}

HalvixTextLabel::HalvixTextLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setText(text);
  alignToStart();
}

void HalvixTextLabel::setText(const QString& text) {
  QLabel::setText(text);
  makeRoomForScript();
}

void HalvixTextLabel::makeRoomForScript() {
  const int room =
      HalvixScriptText::usesRtlScript(text()) ? int(std::ceil(QFontInfo(font()).pixelSize() * 0.2)) : 0;
  if (contentsMargins().top() != room) setContentsMargins(0, room, 0, room);
}

void HalvixTextLabel::changeEvent(QEvent* event) {
  // A label its owner aligned otherwise (centred, say) keeps that alignment.
  if (event->type() == QEvent::LayoutDirectionChange && (alignment() & Qt::AlignAbsolute)) alignToStart();
  if (event->type() == QEvent::FontChange) makeRoomForScript();
  QLabel::changeEvent(event);
}

void HalvixTextLabel::alignToStart() {
  // Absolute, because Qt would otherwise follow the text's own direction.
  const Qt::Alignment edge = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
  const Qt::Alignment vertical = alignment() & Qt::AlignVertical_Mask;
  setAlignment(Qt::AlignAbsolute | edge | (vertical ? vertical : Qt::AlignVCenter));
}
