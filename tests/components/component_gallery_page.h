#pragma once

// The component gallery page: every component once, in English left to right
// or in Arabic or Persian right to left, or in Chinese. The gallery, accessibility and keyboard tests
// build it.

#include "core/design_system/widgets/halvix_phone_field.h"

#include <QString>
#include <QStringList>
#include <QWidget>

namespace ComponentGallery {
struct Texts {
  QString save, cancel, remove, search, name, caption, error, banner, bannerTitle, empty, loading, progress, title,
      device, subtitle, live, chip, segA, segB, remote, phone;
  // Whose digits the gallery's numbers are written in.
  QString localeName;
  QStringList remoteKeys;
};
Texts english();
Texts arabic();
Texts persian();
Texts chinese();
// `phone` backs the phone field and must outlive the page.
QWidget* buildPage(const Texts& t, Qt::LayoutDirection dir, HalvixTextValue* phone);
}  // namespace ComponentGallery
