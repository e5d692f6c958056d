#pragma once

// Plain-text labels of the health and discovery pages. Server texts keep to
// the page's reading side whatever their own script.

#include <QLabel>
#include <QString>
#include <QWidget>

namespace ProvisioningLabels {

// Word-wrapped plain text, aligned to the reading side of `page` unless a
// horizontal alignment is given.
inline QLabel* plain(const QString& text, const QWidget* page, Qt::Alignment horizontal = {}) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  if (!horizontal) horizontal = page->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
  label->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | horizontal);
  return label;
}

}  // namespace ProvisioningLabels
