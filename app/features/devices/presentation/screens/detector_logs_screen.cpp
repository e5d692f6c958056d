/*
 * Builds the history page for detectors, with a chart on tab 0 and a list of records on the other
 * tab. The constructor creates both panes once, and renderContent() then shows one of them or an
 * empty text in their place. Type, tab, chart kind, metric and alarm filter live in the
 * controller. The controls write to it, and its changed signal leads back to render().
 */
#include "features/devices/presentation/screens/detector_logs_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_texts.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/shared/navigation/route.h"
#include "core/shared/widgets/device_log_list.h"
#include "core/shared/widgets/device_screen_parts.h"
#include "features/devices/presentation/controller/detector_logs_controller.h"
#include "features/devices/presentation/widgets/detector_log_chart.h"
#include "l10n/keys/core.h"
#include "l10n/keys/devices.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// The order must match the labels of the chart kind dropdown in trailingControls(), which maps
// between the two by index: entry 1 is "bar" and carries the bar chart label.
const QStringList kChartKinds = {QStringLiteral("line"), QStringLiteral("bar"), QStringLiteral("scatter")};
}

void DetectorLogsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("DetectorLogsScreen"), [](const RouteTarget&, Route& route) -> QWidget* {
    return new DetectorLogsScreen(route.arguments());
  });
  // Until the configuration page is built, its page lists this screen.
  PlaceholderScreen::addEntry(QStringLiteral("/dashboard/configuration"),
                              ComingSoonEntry::route(QStringLiteral("detector-logs"), QStringLiteral("chart"),
                                                     [](const AppLocalizations& t) { return t.text(tx::coreNavDetectorLogs); },
                                                     QStringLiteral("/dashboard/detector-logs")));
}

DetectorLogsScreen::DetectorLogsScreen(const QVariant& arguments, QWidget* parent)
    : DeviceLogPage(QStringLiteral("/dashboard/detector-logs"), parent),
      m_controller(new DetectorLogsController(arguments, this)) {
  setObjectName(QStringLiteral("detector-logs-screen"));
  // The chart pane and the list sit in the same column with equal stretch. renderContent() keeps
  // at most one of them visible, so the visible one gets the space.
  m_chartPane = new QWidget;
  auto* pane = new QVBoxLayout(m_chartPane);
  pane->setContentsMargins(0, 0, 0, 0);
  pane->setSpacing(2);
  m_metricTitle = DeviceScreenParts::label({}, [](const HalvixColors& c) { return c.text; }, 13, 700);
  m_metricTitle->setAlignment(Qt::AlignCenter);
  pane->addWidget(m_metricTitle);
  m_windowText = DeviceScreenParts::label({}, [](const HalvixColors& c) { return c.textMuted; }, 12);
  m_windowText->setObjectName(QStringLiteral("detector-logs-window"));
  m_windowText->setAlignment(Qt::AlignCenter);
  pane->addWidget(m_windowText);
  pane->addSpacing(8);
  m_chart = new DetectorLogChartView;
  m_chart->setObjectName(QStringLiteral("detector-logs-chart"));
  // The width is read at the time of the drag, so the controller can relate dx to the chart's
  // current size even after a resize.
  m_chart->setOnDrag([this](qreal dx) { m_controller->drag(dx, m_chart->width()); });
  pane->addWidget(m_chart);
  pane->addStretch(1);
  contentColumn()->addWidget(m_chartPane, 1);
  m_list = new DeviceLogList(false);
  m_list->setObjectName(QStringLiteral("detector-logs-list"));
  contentColumn()->addWidget(m_list, 1);
  connect(m_controller, &DetectorLogsController::changed, this, [this] { render(); });
  // Comes last, since rendering needs the widgets above and the changed signal must already be
  // connected when loading starts.
  begin(m_controller->frame(), [this] { return m_controller->start(); });
}

QString DetectorLogsScreen::title(const AppLocalizations& t) const {
  return t.text(tx::devicesLogsTitleFor, detectorTypeLabel(t, m_controller->type()));
}

int DetectorLogsScreen::tab() const { return m_controller->tab(); }
void DetectorLogsScreen::setTab(int tab) { m_controller->setTab(tab); }

QString DetectorLogsScreen::controlsState() const {
  // Joins the type, chart kind, metric index and alarm filter into one string that differs when
  // any of them does. A missing metric is written as -1, which no real index can equal. Passing
  // all four values to a single arg() call keeps a percent sign in one value from being taken for
  // a place marker.
  return QStringLiteral("%1|%2|%3|%4")
      .arg(m_controller->type().id, m_controller->chartKind(), QString::number(m_controller->metricIndex().value_or(-1)),
           m_controller->alarmsOnly() ? QStringLiteral("1") : QStringLiteral("0"));
}

void DetectorLogsScreen::leadingControls(const AppLocalizations& t, QList<QWidget*>& widgets) {
  QStringList labels;
  QStringList ids;
  int current = 0;
  for (const DetectorTypeMeta& type : kDetectorTypes()) {
    // The index is taken before the id is appended, so it points at this type's own entry. If
    // nothing matches, entry 0 is shown.
    if (type.id == m_controller->type().id) current = int(ids.size());
    ids << type.id;
    labels << detectorTypeLabel(t, type);
  }
  auto* types = new HalvixDropdown(labels, current, [this, ids](int index) {
    if (index < 0 || index >= ids.size()) return;
    const QString id = ids[index];
    // The type changes on a later turn of the event loop, once the dropdown's own callback has
    // returned. The id is copied because the callback's captures may be gone by then, and passing
    // this as context drops the call if the screen is destroyed first.
    QTimer::singleShot(0, this, [this, id] {
      fireAndForget(m_controller->chooseType(id), QStringLiteral("devices.detector_logs.type"));
    });
  });
  types->setObjectName(QStringLiteral("detector-logs-type"));
  widgets << types;
}

void DetectorLogsScreen::trailingControls(const AppLocalizations& t, QList<QWidget*>& widgets) {
  if (m_controller->tab() == 0) {
    // An unknown chart kind gives -1 from indexOf(), which max() raises to 0, so the dropdown
    // falls back to the line chart entry.
    auto* kinds = new HalvixDropdown({t.text(tx::devicesLogsLineChart), t.text(tx::devicesLogsBarChart), t.text(tx::devicesLogsScatterChart)},
                                     int(std::max<qsizetype>(0, kChartKinds.indexOf(m_controller->chartKind()))),
                                     [this](int index) {
                                       if (index >= 0 && index < kChartKinds.size())
                                         m_controller->setChartKind(kChartKinds[index]);
                                     });
    kinds->setObjectName(QStringLiteral("detector-logs-chart-kind"));
    widgets << kinds;
    // The metric picker appears only when the controller has a metric index. That index counts
    // within numericMetrics(), so the labels must be added in the same order, without skipping
    // any.
    if (const std::optional<int> metric = m_controller->metricIndex()) {
      QStringList labels;
      for (const DetectorMetric& m : m_controller->numericMetrics()) labels << detectorMetricLabel(t, m);
      auto* metrics = new HalvixDropdown(labels, *metric, [this](int index) { m_controller->setMetricIndex(index); });
      metrics->setObjectName(QStringLiteral("detector-logs-metric"));
      widgets << metrics;
    }
  } else {
    auto* alarms = new HalvixSwitch(m_controller->alarmsOnly(), [this](bool on) { m_controller->setAlarmsOnly(on); },
                                    t.text(tx::devicesDetectorLogsAlarmsOnly));
    alarms->setObjectName(QStringLiteral("detector-logs-alarms-only"));
    widgets << alarms;
  }
}

// Each pass first drops the previous empty text, then handles one tab and hides the widgets of the
// other. Paths that find nothing to show hide their pane before adding a new empty text.
void DetectorLogsScreen::renderContent(const AppLocalizations& t) {
  if (m_empty) {
    m_empty->deleteLater();
    m_empty = nullptr;
  }
  const auto showEmpty = [&](const QString& text) {
    m_empty = emptyText(text);
    contentColumn()->addWidget(m_empty, 1);
  };
  if (m_controller->tab() == 0) {
    m_list->hide();
    const std::optional<int> metric = m_controller->metricIndex();
    const auto samples = m_controller->samples();
    // Checked before the samples, because the heading below dereferences the index. It also tells
    // a type with nothing to plot apart from one that merely has no data.
    if (!metric) {
      m_chartPane->hide();
      showEmpty(t.text(tx::devicesDetectorLogsNoNumericMetric));
      return;
    }
    if (samples->isEmpty()) {
      m_chartPane->hide();
      showEmpty(t.text(tx::devicesLogsNoData));
      return;
    }
    const DetectorMetric chosen = m_controller->numericMetrics().at(*metric);
    QString heading = detectorMetricLabel(t, chosen);
    // A unit of spaces alone adds no brackets, while " °C " is trimmed and appended as " (°C)".
    if (!chosen.unit.trimmed().isEmpty()) heading += QStringLiteral(" (") + chosen.unit.trimmed() + QLatin1Char(')');
    m_metricTitle->setText(heading);
    const auto [start, end] = m_controller->window();
    // The window bounds are milliseconds since the epoch held as doubles. Fractions are cut off,
    // and the UTC time is converted to local time for display.
    const auto local = [](double ms) {
      return HalvixTexts::digits(LogTimeText::brief(QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC).toLocalTime()));
    };
    m_windowText->setText(spanText(local(start), local(end)));
    const HalvixColors c = hv(this);
    DetectorChartInput input;
    input.samples = samples;
    input.windowStart = start;
    input.windowEnd = end;
    input.kind = m_controller->chartKind();
    // The legend below uses these same two colours, so both places must change together.
    // Rebuilding it on each pass also picks up new colours and translated texts.
    input.normal = c.primary;
    input.alarm = c.alert;
    input.decimals = chosen.decimals;
    m_chart->setInput(std::move(input));
    // Deleted at once, which also takes it out of the layout, so two legends never stand side by
    // side. On the first pass the pointer is null and the delete does nothing.
    delete m_legend;
    m_legend = legend({{c.primary, t.text(tx::devicesDetectorNormal)}, {c.alert, t.text(tx::devicesDetectorAlarm)}});
    // Position 4 follows the title, the window text, the 8 pixel gap and the chart (0 to 3), which
    // puts the legend just before the stretch. Adding an item to the pane above the chart means
    // changing this number.
    static_cast<QVBoxLayout*>(m_chartPane->layout())->insertWidget(4, m_legend);
    m_chartPane->show();
    return;
  }
  m_chartPane->hide();
  // Holds what shapes the rows besides the records themselves. Turning on the alarm filter changes
  // the middle part from 0 to 1, and the texts revision forces a rebuild when the wording changes.
  const QString key = QStringLiteral("%1|%2|%3").arg(m_controller->type().id, m_controller->alarmsOnly() ? "1" : "0",
                                                      QString::number(textsRevision()));
  // Rows are rebuilt only when the records or the key differ, so other renders leave the list
  // untouched. The key always contains separators and so never equals the empty initial one, which
  // means the first pass fills the list.
  if (m_rowsRevision != m_controller->frame()->recordsRevision() || m_rowsKey != key) {
    m_rowsRevision = m_controller->frame()->recordsRevision();
    m_rowsKey = key;
    m_list->setRows(m_controller->logRows(t));
  }
  // Tested on every pass, even when the rows were kept, because the empty text was removed at the
  // top and has to be put back.
  if (m_list->rowsModel()->rowCount() == 0) {
    m_list->hide();
    showEmpty(m_controller->alarmsOnly() ? t.text(tx::devicesDetectorLogsNoAlarms) : t.text(tx::devicesLogsNoLogs));
    return;
  }
  m_list->show();
}
