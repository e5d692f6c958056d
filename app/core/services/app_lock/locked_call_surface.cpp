#include "core/services/app_lock/locked_call_surface.h"

#include "core/design_system/halvix_context.h"
#include "core/services/services_process_state.h"
#include "l10n/keys/app.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

LockedCallSurface::Builder& installedBuilder() { return ServicesProcessState::instance().lockedCallSurface.get(); }

QWidget* plainPanel(QWidget* parent) {
  auto* panel = new QWidget(parent);
  const AppLocalizations& t = AppLocalizations::of(panel);
  const HalvixColors c = hv(panel);
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, c.surface);
  palette.setColor(QPalette::WindowText, c.text);
  panel->setPalette(palette);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(16, 12, 16, 12);
  for (const QString& text : {t.text(tx::appLockCallGeneric), t.text(tx::appLockCallStaysLocked)}) {
    auto* label = new QLabel(text, panel);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    column->addWidget(label);
  }
  return panel;
}

}  // namespace

QWidget* LockedCallSurface::build(QWidget* parent) {
  QWidget* surface = installedBuilder() ? installedBuilder()(parent) : plainPanel(parent);
  if (surface && surface->objectName().isEmpty()) surface->setObjectName(QStringLiteral("locked-call-surface"));
  return surface;
}

void LockedCallSurface::setBuilder(Builder builder) { installedBuilder() = std::move(builder); }
