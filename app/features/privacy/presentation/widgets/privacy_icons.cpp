/*
 * Makes icons of size 20, coloured with the primary colour that hv() gives for the context at the
 * time of the call. asset() completes the path, so "groups" becomes assets/icons/groups.svg.
 */
#include "features/privacy/presentation/widgets/privacy_icons.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/shared/widgets/nav_glyphs.h"

#include <QWidget>

namespace PrivacyIcons {

QIcon glyph(const QWidget* context, const QString& name) { return NavGlyphs::icon(name, 20, hv(context).primary); }

QIcon asset(const QWidget* context, const QString& name) {
  return QIcon(HalvixGlyphs::svg(QStringLiteral("assets/icons/") + name + QStringLiteral(".svg"), 20, hv(context).primary, 2.0));
}

}  // namespace PrivacyIcons
