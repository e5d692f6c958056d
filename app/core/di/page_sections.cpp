/*
 * Keeps one table of makers by section name for the whole program; a later maker for the same name
 * replaces the earlier, and an empty one withdraws the section.
 */
#include "core/di/page_sections.h"

#include <QHash>
#include <QWidget>

namespace {
QHash<QString, PageSections::Make>& makers() {
  static QHash<QString, PageSections::Make> all;
  return all;
}
}  // namespace

void PageSections::provide(const QString& section, Make make) {
  if (make)
    makers().insert(section, std::move(make));
  else
    makers().remove(section);
}

QWidget* PageSections::make(const QString& section, QWidget* parent) {
  const auto it = makers().constFind(section);
  return it == makers().constEnd() ? nullptr : (*it)(parent);
}
