#include "features/devices/presentation/screens/temperature_logs_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_texts.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/route.h"
#include "core/shared/widgets/device_log_list.h"
#include "core/shared/widgets/device_screen_parts.h"
#include "features/devices/presentation/controller/temperature_logs_controller.h"
#include "features/devices/presentation/widgets/time_series_chart.h"
#include "l10n/keys/devices.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {
const QStringList kChartTypes = {QStringLiteral("line"), QStringLiteral("area"), QStringLiteral("scatter")};
const QStringList kMetrics = {QStringLiteral("temp"), QStringLiteral("humid"), QStringLiteral("both")};
}  // namespace

void TemperatureLogsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("TemperatureLogsScreen"), [](const RouteTarget&, Route& route) -> QWidget* {
    return new TemperatureLogsScreen(route.arguments());
  });
}

TemperatureLogsScreen::TemperatureLogsScreen(const QVariant& arguments, QWidget* parent)
    : DeviceLogPage(QStringLiteral("/dashboard/temperature-logs"), parent),
      m_controller(new TemperatureLogsController(arguments, this)) {
  setObjectName(QStringLiteral("temperature-logs-screen"));
  m_chartPane = new QWidget;
  auto* pane = new QVBoxLayout(m_chartPane);
  pane->setContentsMargins(0, 0, 0, 0);
  pane->setSpacing(8);
  m_windowText = DeviceScreenParts::label({}, [](const HalvixColors& c) { return c.textMuted; }, 12);
  m_windowText->setObjectName(QStringLiteral("temperature-logs-window"));
  m_windowText->setAlignment(Qt::AlignCenter);
  pane->addWidget(m_windowText);
  m_chart = new TimeSeriesChartView;
  m_chart->setObjectName(QStringLiteral("temperature-logs-chart"));
  m_chart->setOnDrag([this](qreal dx) { m_controller->drag(dx, m_chart->width()); });
  pane->addWidget(m_chart);
  pane->addStretch(1);
  contentColumn()->addWidget(m_chartPane, 1);
  m_list = new DeviceLogList(false);
  m_list->setObjectName(QStringLiteral("temperature-logs-list"));
  contentColumn()->addWidget(m_list, 1);
  connect(m_controller, &TemperatureLogsController::changed, this, [this] { render(); });
  begin(m_controller->frame(), [this] { return m_controller->start(); });
}

QString TemperatureLogsScreen::title(const AppLocalizations& t) const { return t.text(tx::devicesTempLogsTitle); }
int TemperatureLogsScreen::tab() const { return m_controller->tab(); }
void TemperatureLogsScreen::setTab(int tab) { m_controller->setTab(tab); }
QString TemperatureLogsScreen::loadFailureText(const AppLocalizations& t) const { return t.text(tx::devicesTempLogsLoadError); }

QString TemperatureLogsScreen::controlsState() const {
  return QStringLiteral("%1|%2|%3").arg(m_controller->chartType(), m_controller->metric(),
                                        m_controller->gapsOnly() ? QStringLiteral("1") : QStringLiteral("0"));
}

void TemperatureLogsScreen::trailingControls(const AppLocalizations& t, QList<QWidget*>& widgets) {
  if (m_controller->tab() == 1) {
    auto* gaps = new HalvixSwitch(m_controller->gapsOnly(), [this](bool on) {
      fireAndForget(m_controller->setGapsOnly(on), QStringLiteral("devices.temperature_logs.gaps"));
    }, t.text(tx::devicesTempLogsShowGaps));
    gaps->setObjectName(QStringLiteral("temperature-logs-gaps-only"));
    widgets << gaps;
    return;
  }
  auto* types = new HalvixDropdown({t.text(tx::devicesLogsLineChart), t.text(tx::devicesLogsAreaChart), t.text(tx::devicesLogsScatterChart)},
                                   int(std::max<qsizetype>(0, kChartTypes.indexOf(m_controller->chartType()))),
                                   [this](int index) {
                                     if (index >= 0 && index < kChartTypes.size()) m_controller->setChartType(kChartTypes[index]);
                                   });
  types->setObjectName(QStringLiteral("temperature-logs-chart-type"));
  widgets << types;
  auto* metrics = new HalvixDropdown({t.text(tx::devicesMetricTemperature), t.text(tx::devicesMetricHumidity), t.text(tx::devicesLogsBoth)},
                                     int(std::max<qsizetype>(0, kMetrics.indexOf(m_controller->metric()))),
                                     [this](int index) {
                                       if (index >= 0 && index < kMetrics.size()) m_controller->setMetric(kMetrics[index]);
                                     });
  metrics->setObjectName(QStringLiteral("temperature-logs-metric"));
  widgets << metrics;
}

QWidget* TemperatureLogsScreen::replacement(const AppLocalizations& t) {
  if (!m_controller->failed()) {
    m_error = nullptr;  // the page takes it down
    return nullptr;
  }
  if (m_error) return m_error;
  m_error = new QWidget;
  m_error->setObjectName(QStringLiteral("temperature-logs-error"));
  auto* column = new QVBoxLayout(m_error);
  column->addStretch(1);
  auto* text = DeviceScreenParts::label(t.text(tx::devicesTempLogsLoadError), [](const HalvixColors& c) { return c.alert; }, 14);
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  column->addWidget(text);
  auto* retry = new HalvixButton(t.text(tx::devicesRetry), [this] {
    fireAndForget(m_controller->start(), QStringLiteral("devices.temperature_logs.retry"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
  retry->setObjectName(QStringLiteral("temperature-logs-retry"));
  column->addWidget(retry, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return m_error;
}

void TemperatureLogsScreen::renderContent(const AppLocalizations& t) {
  if (m_empty) {
    m_empty->deleteLater();
    m_empty = nullptr;
  }
  const auto showEmpty = [&](const QString& text) {
    m_empty = emptyText(text, false);
    contentColumn()->addWidget(m_empty, 1);
  };
  if (m_controller->tab() == 0) {
    m_list->hide();
    if (!m_controller->hasChartData()) {
      m_chartPane->hide();
      showEmpty(t.text(tx::devicesLogsNoData));
      return;
    }
    const TimeSeriesInput input = m_controller->chartInput();
    const auto local = [](double ms) {
      return HalvixTexts::digits(LogTimeText::brief(QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC).toLocalTime()));
    };
    m_windowText->setText(spanText(local(input.windowStart), local(input.windowEnd)));
    m_chart->setInput(input);
    const QString legendKey = m_controller->metric() + QString::number(textsRevision());
    if (legendKey != m_legendKey) {
      m_legendKey = legendKey;
      delete m_legend;
      QList<std::pair<QColor, QString>> entries;
      if (m_controller->metric() != QLatin1String("humid"))
        entries.append({TimeSeriesChart::kTemperatureColor, t.text(tx::devicesMetricTemperature)});
      if (m_controller->metric() != QLatin1String("temp"))
        entries.append({TimeSeriesChart::kHumidityColor, t.text(tx::devicesMetricHumidity)});
      m_legend = legend(entries);
      static_cast<QVBoxLayout*>(m_chartPane->layout())->insertWidget(2, m_legend);
    }
    m_chartPane->show();
    return;
  }
  m_chartPane->hide();
  const QString key = QStringLiteral("%1|%2|%3")
                          .arg(m_controller->frame()->recordsRevision())
                          .arg(m_controller->gapsOnly())
                          .arg(textsRevision());
  if (key != m_rowsKey) {
    m_rowsKey = key;
    // Rows are made as they scroll into view: a month is a hundred thousand readings.
    auto plan = std::make_shared<const QList<qsizetype>>(
        TemperatureLogsController::logPlan(m_controller->readings(), m_controller->gapsOnly()));
    auto readings = std::make_shared<const QList<TemperatureReading>>(m_controller->readings());
    QPointer<QWidget> self(this);
    m_list->rowsModel()->setSource(int(plan->size()), [self, plan, readings](int i) {
      return TemperatureLogsController::logRow(AppLocalizations::of(self), *readings, plan->at(i));
    });
  }
  if (m_list->rowsModel()->rowCount() == 0) {
    m_list->hide();
    showEmpty(m_controller->gapsOnly() ? t.text(tx::devicesTempLogsNoDisconnections) : t.text(tx::devicesLogsNoLogs));
    return;
  }
  m_list->show();
}
