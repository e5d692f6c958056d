/*
 * Shows one centred, translated line inside the dashboard scaffold, restyled on a theme change and
 * reworded on a language change. registerRoute makes the page reachable by name, so it has to run
 * before anything opens that route.
 */
#include "features/misc/presentation/screens/edit_device_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/i18n/app_localization_scope.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/route.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "l10n/keys/core.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

void EditDeviceScreen::registerRoute() {
  // The screen is made without a parent, so whoever calls the builder has to take it over; the
  // route target is not used.
  AppRoutes::setScreenBuilder(QStringLiteral("EditDeviceScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new EditDeviceScreen; });
}

EditDeviceScreen::EditDeviceScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("edit-device-screen"));
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* line = new QLabel(t.text(tx::coreEditDeviceTodo));
  line->setObjectName(QStringLiteral("edit-device-text"));
  line->setTextFormat(Qt::PlainText);
  line->setAlignment(Qt::AlignCenter);
  line->setWordWrap(true);
  HalvixContext::onThemeChanged(line, [line] {
    HalvixPaint::styleLabel(line, HalvixPaint::font(QStringLiteral("Inter"), 400, 15), hv(line).text);
  });
  DashboardScaffoldOptions options;
  options.title = t.text(tx::coreEditDevice);
  options.currentRoute = QStringLiteral("/dashboard/edit-device");
  options.body = line;
  auto* scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(scaffold);
  // The line is handed to the scaffold, so its lifetime is not controlled here. The guarded
  // pointer reads null once the label is gone, and a later language change then updates the title
  // alone.
  QPointer<QLabel> lineRef(line);
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this, scaffold, lineRef] {
    const AppLocalizations& texts = AppLocalizations::of(this);
    scaffold->setTitle(texts.text(tx::coreEditDevice));
    if (lineRef) lineRef->setText(texts.text(tx::coreEditDeviceTodo));
  });
}
