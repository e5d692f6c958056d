/*
 * Fills in the detector-specific parts of AlertRulesScreen: the title, the type picker, the empty
 * text and the inputs of the rule cards. The controller holds the chosen type, and the overrides
 * read it afresh on each call. The picker writes a new choice back through setType().
 */
#include "features/devices/presentation/screens/detector_actions_screen.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "core/shared/models/device_kinds/detector_type.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "features/devices/presentation/controller/detector_actions_controller.h"
#include "l10n/keys/core.h"
#include "l10n/keys/devices.h"

#include <QPointer>
#include <QStringList>

void DetectorActionsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("DetectorActionsScreen"), [](const RouteTarget&, Route& route) -> QWidget* {
    return new DetectorActionsScreen(route.arguments());
  });
  // Until the configuration page is built, its page lists this screen.
  PlaceholderScreen::addEntry(QStringLiteral("/dashboard/configuration"),
                              ComingSoonEntry::route(QStringLiteral("detector-rules"), QStringLiteral("shield"),
                                                     [](const AppLocalizations& t) { return t.text(tx::coreNavDetectorRules); },
                                                     QStringLiteral("/dashboard/detector-actions")));
}

DetectorActionsScreen::DetectorActionsScreen(QVariant arguments, QWidget* parent)
    : AlertRulesScreen(QStringLiteral("detector-actions-screen"), parent) {
  // The controller must be set and opened before setUp(), because title(), topSection() and
  // cardInputs() dereference it unchecked.
  m_controller = new DetectorActionsController(prompts(), this);
  // The arguments are read once, before the first layout.
  m_controller->open(arguments);
  setUp(m_controller, QStringLiteral("/dashboard/detector-actions"));
}

QString DetectorActionsScreen::title() const {
  const AppLocalizations& t = AppLocalizations::of(this);
  return t.text(tx::devicesActionsTitleFor, detectorTypeLabel(t, m_controller->type()));
}

QWidget* DetectorActionsScreen::topSection() {
  const AppLocalizations& t = AppLocalizations::of(this);
  QStringList labels;
  QStringList ids;
  int selected = 0;
  for (const DetectorTypeMeta& row : kDetectorTypes()) {
    // The size is taken before this row's id is appended, so it equals the row's own index: a
    // match on the third row finds two ids and selects 2. With no match the first entry stays
    // selected.
    if (row.id == m_controller->type().id) selected = int(ids.size());
    labels << detectorTypeLabel(t, row);
    ids << row.id;
  }
  // The callback keeps its own copy of ids because it runs long after this function has returned.
  // An index outside the list becomes an empty id instead of a read out of bounds.
  auto* picker = new HalvixDropdown(
      labels, selected, [this, ids](int i) { m_controller->setType(ids.value(i)); }, t.text(tx::devicesDetectorTypeLabel));
  picker->setObjectName(QStringLiteral("alert-rules-type"));
  return picker;
}

QString DetectorActionsScreen::pickerLabel() const {
  return detectorTypeLabel(AppLocalizations::of(this), m_controller->type());
}

QString DetectorActionsScreen::emptyText() const { return AppLocalizations::of(this).text(tx::devicesRulesNoneDetector); }

AlertRuleCardInputs DetectorActionsScreen::cardInputs() const {
  AlertRuleCardInputs in = AlertRulesScreen::cardInputs();
  in.metricOptions = m_controller->metricOptions();
  // The predicate is stored in the returned inputs and may outlive the controller. The QPointer
  // then turns null and the predicate answers false instead of calling through a dangling pointer.
  QPointer<DetectorActionsController> c(m_controller);
  in.isBoolMetric = [c](const QString& metric) { return c && c->isBoolMetric(metric); };
  return in;
}
