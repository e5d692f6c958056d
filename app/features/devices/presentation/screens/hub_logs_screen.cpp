/*
 * Shows a page of hub log entries held by HubLogsController, with a filter field and a load button
 * above the list. The constructor makes the lasting widgets once, while buildTexts makes the app
 * bar, the filter and the button again for each language. render copies the controller's state
 * into these widgets, at construction and after each change of data or language. It uses m_load,
 * so buildTexts has to run before it.
 */
#include "features/devices/presentation/screens/hub_logs_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/shared/widgets/device_log_list.h"
#include "core/shared/widgets/device_screen_parts.h"
#include "features/devices/presentation/controller/hub_logs_controller.h"
#include "l10n/keys/devices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

void HubLogsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("HubLogsScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new HubLogsScreen; });
  // Until the configuration page is built, its page lists this screen.
  PlaceholderScreen::addEntry(QStringLiteral("/dashboard/configuration"),
                              ComingSoonEntry::route(QStringLiteral("hub-logs"), QStringLiteral("history"),
                                                     [](const AppLocalizations& t) { return t.text(tx::devicesHubLogsTitle); },
                                                     QStringLiteral("/dashboard/hub-logs")));
}

HubLogsScreen::HubLogsScreen(QWidget* parent) : QWidget(parent), m_controller(new HubLogsController(this)) {
  setObjectName(QStringLiteral("hub-logs-screen"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* body = new QWidget;
  m_column = new QVBoxLayout(body);
  m_column->setContentsMargins(16, 12, 16, 0);
  m_column->setSpacing(10);
  outer->addWidget(body, 1);

  // The row is added first and left empty: buildTexts finds it as item 0 of m_column and fills it,
  // so nothing may be put above it.
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  m_column->addLayout(row);
  m_spinner = DeviceScreenParts::centered(new HalvixSpinner(28));
  m_column->addWidget(m_spinner);
  m_error = DeviceScreenParts::label({}, [](const HalvixColors& c) { return c.alert; }, 13);
  m_error->setObjectName(QStringLiteral("hub-logs-error"));
  m_error->setWordWrap(true);
  m_column->addWidget(m_error);
  m_list = new DeviceLogList(true);
  m_list->setObjectName(QStringLiteral("hub-logs-list"));
  m_list->setAccessibleName(AppLocalizations::of(this).text(tx::devicesHubLogsTitle));
  m_column->addWidget(m_list, 1);
  m_column->addStretch(0);

  // The signals are connected before the load starts, so a change reported while it runs already
  // reaches render.
  buildTexts();
  connect(m_controller, &HubLogsController::changed, this, [this] { render(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] {
    buildTexts();
    render();
  });
  render();
  fireAndForget(m_controller->load(), QStringLiteral("devices.hub_logs.load"));
}

// The bar, the filter and the button in the language shown; the typed filter stays.
void HubLogsScreen::buildTexts() {
  const AppLocalizations& t = AppLocalizations::of(this);
  // The pointers are null on the first run, where delete does nothing. Later, deleting a widget
  // also takes it out of its layout, so index 0 is free for the new bar and the row is empty
  // again.
  delete m_bar;
  m_bar = new HalvixAppBar(t.text(tx::devicesHubLogsTitle), nullptr, {}, this);
  m_bar->setObjectName(QStringLiteral("hub-logs-bar"));
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_bar);

  auto* row = static_cast<QHBoxLayout*>(m_column->itemAt(0)->layout());
  // Read before the field is deleted. The controller's filter seeds just the first build; after
  // that the text in the field counts.
  const QString typed = m_filter ? m_filter->text() : m_controller->filter();
  delete m_filter;
  delete m_load;
  HalvixTextFieldOptions options;
  options.label = t.text(tx::devicesHubLogsFilterLabel);
  m_filter = new HalvixTextField(options);
  m_filter->setObjectName(QStringLiteral("hub-logs-filter"));
  m_filter->setText(typed);
  // Attached after setText, so putting the old text back is not reported as typing.
  m_filter->setOnChanged([this](const QString& text) { m_controller->setFilter(text); });
  row->addWidget(m_filter, 1);
  m_load = new HalvixButton(t.text(tx::devicesHubLogsLoad), [this] {
    // A press during a running load is dropped, even if it arrives before render has disabled the
    // button.
    if (m_controller->loading()) return;
    fireAndForget(m_controller->load(), QStringLiteral("devices.hub_logs.load"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
  m_load->setObjectName(QStringLiteral("hub-logs-load"));
  row->addWidget(m_load, 0, Qt::AlignBottom);
}

// Compares the code trimmed and in lower case: " IR_Send " matches "ir_send", a blank code counts
// as a reading, and "DOOR_OPEN" comes out as "door open".
QString HubLogsScreen::eventName(const AppLocalizations& t, const QString& event) {
  const QString key = event.trimmed().toLower();
  if (key.isEmpty()) return t.text(tx::devicesHubLogsEventReading);
  if (key == u"ir_send") return t.text(tx::devicesHubLogsEventIrSend);
  // An event this app has no words for is shown as words, not as its code.
  return QString(key).replace(u'_', u' ');
}

void HubLogsScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const bool loading = m_controller->loading();
  m_load->setEnabled(!loading);
  m_spinner->setVisible(loading);
  m_error->setVisible(m_controller->failed());
  m_error->setText(t.text(tx::devicesLogsLoadFailed));
  m_list->setVisible(!loading);
  // The rows are left as they were while the list is hidden; they are replaced once loading has
  // ended, with an empty list if there are no entries.
  if (loading) return;
  QList<DeviceLogRow> rows;
  rows.reserve(m_controller->entries().size());
  for (const DeviceLogRecords::HubLogEntry& e : m_controller->entries()) {
    DeviceLogRow row;
    row.lines = {t.text(tx::devicesHubLogsId, e.hubId), e.climateLine(t.localeName()), t.text(tx::devicesHubLogsEvent, eventName(t, e.event))};
    row.trailing = e.timeText();
    rows.append(std::move(row));
  }
  m_list->setRows(std::move(rows));
}

void HubLogsScreen::paintEvent(QPaintEvent*) {
  // The colour is looked up at each paint, so a new theme shows with the next repaint.
  QPainter p(this);
  p.fillRect(rect(), hv(this).bg);
}
