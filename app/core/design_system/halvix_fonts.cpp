#include "core/design_system/halvix_fonts.h"

#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace {
bool g_fontsLoaded = false;
}

void HalvixFonts::ensureLoaded() {
  if (g_fontsLoaded || !QGuiApplication::instance()) return;
  g_fontsLoaded = true;
  QDirIterator it(QStringLiteral(":/halvix/fonts"), {QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) QFontDatabase::addApplicationFont(it.next());
  QFont::insertSubstitution(persian(), QStringLiteral("Vazirmatn"));
}

bool HalvixFonts::loaded() { return g_fontsLoaded; }
