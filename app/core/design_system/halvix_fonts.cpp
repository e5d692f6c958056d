#include "core/design_system/halvix_fonts.h"

#include <QByteArray>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>
#include <QSet>

#include <algorithm>

// Naming the resource's initialiser keeps its object in every link, also when
// the library reaches a program through a static archive.
static void initFontResources() {
  static const bool done = [] {
    Q_INIT_RESOURCE(halvix_fonts);
    return true;
  }();
  (void)done;
}

namespace {

struct BundledFamily {
  const char* family;  // as the design names it
  const char* serving;  // the family the files hold
  const char* folder;  // under :/halvix/fonts
};

constexpr BundledFamily kBundled[] = {
    {"Inter", "Inter", "inter"},
    {"Poppins", "Poppins", "poppins"},
    {"YekanBakh", "Vazirmatn", "vazirmatn"},
    {"Vazirmatn", "Vazirmatn", "vazirmatn"},
};

QSet<QString>& fontsLookedAt() {
  static QSet<QString> families;
  return families;
}

QStringList& fontsRegistered() {
  static QStringList families;
  return families;
}

// The resource bytes stay mapped for the life of the process, so the font
// database can read them in place instead of holding a copy.
void registerFolder(const QString& folder) {
  initFontResources();
  const QDir dir(QStringLiteral(":/halvix/fonts/") + folder);
  for (const QString& name : dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files)) {
    const QResource resource(dir.filePath(name));
    if (!resource.isValid()) continue;
    const QByteArray bytes =
        resource.compressionAlgorithm() == QResource::NoCompression
            ? QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), int(resource.size()))
            : resource.uncompressedData();
    QFontDatabase::addApplicationFontFromData(bytes);
  }
}

}  // namespace

void HalvixFonts::ensureFamily(const QString& family) {
  if (family.isEmpty() || !QGuiApplication::instance() || fontsLookedAt().contains(family)) return;
  fontsLookedAt().insert(family);
  for (const BundledFamily& bundled : kBundled) {
    if (family != QLatin1String(bundled.family)) continue;
    const QString serving = QString::fromLatin1(bundled.serving);
    if (serving != family) {
      QFont::insertSubstitution(family, serving);
      ensureFamily(serving);
      return;
    }
    if (QFontDatabase::hasFamily(serving)) return;  // the system's own copy
    registerFolder(QString::fromLatin1(bundled.folder));
    fontsRegistered() << serving;
    return;
  }
}

QStringList HalvixFonts::registeredFamilies() { return fontsRegistered(); }

QFont HalvixFonts::flagFont(qreal pixelSize) {
  QFont f;
  f.setFamilies({emoji(), inter()});
  f.setPixelSize(std::max(1, qRound(pixelSize)));
  return f;
}

QFont HalvixFonts::withArabicScript(QFont font) {
  const QString arabic = QStringLiteral("Vazirmatn");
  ensureFamily(arabic);
  QStringList families = font.families();
  if (families.isEmpty()) families << font.family();
  if (!families.contains(arabic)) families << arabic;
  font.setFamilies(families);
  return font;
}
