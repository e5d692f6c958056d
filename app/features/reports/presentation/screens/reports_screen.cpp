/*
 * Builds the reports page as a view over ReportsController: the widgets keep no filter state of
 * their own, they read it from the controller and write the user's choices back to it. build()
 * makes the lasting frame once, then refresh() runs on controller, theme and language changes and
 * picks loading, error or content. For content it builds a whole new page and drops the old one,
 * so a control can be destroyed as a result of its own callback. Loads and date picks run as
 * coroutines started with fireAndForget(). The helpers at the top turn log records into list rows
 * and make the small styled labels.
 */
#include "features/reports/presentation/screens/reports_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/halvix_texts.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_page_state.h"
#include "core/design_system/widgets/halvix_pickers.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/route.h"
#include "core/shared/widgets/device_log_list.h"
#include "core/shared/widgets/device_screen_parts.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/reports/presentation/widgets/report_chart_views.h"
#include "l10n/keys/common.h"
#include "l10n/keys/core.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kReportsRoute = QStringLiteral("/dashboard/reports");

// One prompt is shared by the whole process. It is returned by reference so that setDayPrompt()
// can assign to it, and it stays empty until then, which makes the From and To buttons use
// reportsPickDay().
ReportsController::DayPrompt& reportsPrompt() {
  static ReportsController::DayPrompt prompt;
  return prompt;
}

// Parameters are taken by value because a coroutine copies them into its frame, where they outlast
// the call that started it. The result is nullopt when the context widget is already gone, just as
// when no day is picked.
QCoro::Task<std::optional<QDate>> reportsPickDay(QPointer<QWidget> context, QDate initial, QDate first, QDate last) {
  if (!context) co_return std::nullopt;
  const AppLocalizations& t = AppLocalizations::of(context);
  // A named local lives in the coroutine frame, so it is still there while the dialog is open.
  const HalvixPickers::DayPick pick{QString(), t.text(tx::commonOk), initial, first, last,
                                    QStringLiteral("reports-calendar")};
  const std::optional<QDate> day = co_await HalvixPickers::pickDay(context, pick);
  co_return day;
}

QLabel* reportsSection(const QString& text) {
  QLabel* l = DeviceScreenParts::label(text, [](const HalvixColors& c) { return c.textMuted; }, 11, 800);
  // The spacing is changed on a copy of the label's font, so it takes effect only once the copy is
  // set back.
  QFont f = l->font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  l->setFont(f);
  return l;
}

QLabel* reportsHeading(const QString& text) {
  return DeviceScreenParts::label(text, [](const HalvixColors& c) { return c.text; }, 16, 700);
}

QLabel* reportsCaption(const QString& text) {
  QLabel* l = DeviceScreenParts::label(text, [](const HalvixColors& c) { return c.textMuted; }, 12);
  l->setWordWrap(true);
  return l;
}

// The border colour is written into the style sheet when the line is made, so a divider does not
// follow a later theme change by itself. refresh() makes new ones when the theme changes.
QFrame* reportsDivider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("color: %1; background: %1;").arg(hv().border.name(QColor::HexArgb)));
  return line;
}

// `name` is read as Latin-1 and becomes the object name by which the message can be found.
QWidget* reportsCentredText(const QString& text, const char* name) {
  QLabel* l = DeviceScreenParts::label(text, [](const HalvixColors& c) { return c.textMuted; }, 14);
  l->setAlignment(Qt::AlignCenter);
  l->setObjectName(QLatin1String(name));
  return l;
}

// A missing time gives an empty string, so callers can pass optional times straight in.
QString reportsTime(const std::optional<LogTime>& time) {
  return time ? isolatedText(HalvixTexts::digits(LogTimeText::withFraction(*time))) : QString();
}

// The localized on or off word comes first and the message is added only if there is one: "On"
// with the message "manual" reads "On — manual". No glyph is set, so the row keeps the defaults of
// DeviceLogRow.
DeviceLogRow reportsSocketRow(const AppLocalizations& t, const SocketEvent& e) {
  DeviceLogRow row;
  QString title = e.on ? t.text(tx::coreReportsOn) : t.text(tx::coreReportsOff);
  if (!e.message.isEmpty()) title += QStringLiteral(" \u2014 ") + e.message;
  row.lines = {title};
  row.subtitle = reportsTime(e.time);
  return row;
}

DeviceLogRow reportsConnectionRow(const AppLocalizations& t, const ConnectionEvent& e) {
  DeviceLogRow row;
  row.glyph = e.alive ? HalvixGlyph::network : HalvixGlyph::error;
  row.glyphTone = e.alive ? DeviceLogTone::success : DeviceLogTone::danger;
  // The event's own message replaces the generic word entirely. Glyph and tone above depend on
  // `alive` alone, so a message never changes how the state is coloured.
  row.lines = {!e.message.isEmpty() ? e.message : (e.alive ? t.text(tx::coreReportsConnection) : t.text(tx::coreReportsDisconnection))};
  row.subtitle = reportsTime(e.time);
  return row;
}

DeviceLogRow reportsScheduleRow(const AppLocalizations& t, const ScheduleLog& s) {
  DeviceLogRow row;
  row.glyph = s.success ? HalvixGlyph::checkCircle : HalvixGlyph::error;
  row.glyphTone = s.success ? DeviceLogTone::success : DeviceLogTone::danger;
  // Only the exact text "off" reads as off; an empty or unknown action is shown as on.
  row.lines = {(s.action == QLatin1String("off") ? t.text(tx::coreReportsOff) : t.text(tx::coreReportsOn)) + QStringLiteral(" \u2022 ") +
               (s.success ? t.text(tx::coreReportsSuccess) : t.text(tx::coreReportsFailed))};
  QStringList parts = {reportsTime(s.scheduledFor), s.deviceId};
  if (!s.socketId.isEmpty()) parts.append(s.socketId);
  // The delay needs both ends, so a run that was never acknowledged simply has no delay part.
  if (s.ackAt && s.sentAt) {
    const qint64 ms = s.ackAt->epochMs() - s.sentAt->epochMs();
    // Rounded to whole seconds, halves away from zero: 1499 ms gives 1, 1500 ms gives 2 and 400 ms
    // gives 0.
    parts.append(t.text(tx::coreReportsAckSeconds, int(std::lround(double(ms) / 1000.0))));
  }
  // Notes that are absent and notes that are empty are treated alike, which avoids a dangling
  // bullet at the end.
  if (s.notes && !s.notes->isEmpty()) parts.append(*s.notes);
  row.subtitle = parts.join(QStringLiteral(" \u2022 "));
  return row;
}

}  // namespace

// Has to run before anything navigates to this screen by name. The builder makes the screen
// without a parent, so its caller must take ownership.
void ReportsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("ReportsScreen"), [](const RouteTarget&, Route& route) -> QWidget* {
    return new ReportsScreen(route.arguments());
  });
}

// Applies to every reports screen, including open ones, because the prompt is looked up at each
// click. Passing an empty prompt brings the calendar dialog back.
void ReportsScreen::setDayPrompt(ReportsController::DayPrompt prompt) { reportsPrompt() = std::move(prompt); }

// The controller is made as a child of the screen and dies with it. build() comes before load() so
// that the change signal is already connected when the load starts reporting.
ReportsScreen::ReportsScreen(const QVariant& arguments, QWidget* parent)
    : QWidget(parent), m_controller(new ReportsController(arguments, this)) {
  build();
  fireAndForget(m_controller->load(), QStringLiteral("reports.load"));
}

// The controller is neither reparented nor copied here, so it must be non-null and outlive the
// screen, whose callbacks use the plain pointer.
ReportsScreen::ReportsScreen(ReportsController* controller, QWidget* parent) : QWidget(parent), m_controller(controller) {
  build();
}

// The order matters: refresh() uses m_scaffold, m_states and m_contentColumn without checking
// them, so all three must exist before the connections are made and the first refresh runs.
void ReportsScreen::build() {
  setObjectName(QStringLiteral("reports-screen"));
  m_content = new QWidget;
  m_content->setObjectName(QStringLiteral("reports-content"));
  m_contentColumn = new QVBoxLayout(m_content);
  m_contentColumn->setContentsMargins(0, 0, 0, 0);
  m_states = new HalvixPageState(QStringLiteral("reports"), m_content);
  m_states->setFade(fadeMs);

  DashboardScaffoldOptions options;
  options.titleText = tx::coreNavReports;
  options.currentRoute = kReportsRoute;
  options.body = m_states;
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);

  // Passing `this` as the context ends the connection with the screen, which matters when the
  // controller belongs to someone else.
  connect(m_controller, &ReportsController::changed, this, [this] { refresh(); });
  HalvixContext::onThemeChanged(this, [this] { refresh(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { refresh(); });
  // Shows the controller's present state at once, since no signal may come until something
  // changes.
  refresh();
}

// refresh() shows only loading, error or content, so the `empty` state of HalvixPageState is
// folded into "content".
QString ReportsScreen::shownState() const {
  switch (m_states->state()) {
    case HalvixPageState::State::loading: return QStringLiteral("loading");
    case HalvixPageState::State::error: return QStringLiteral("error");
    case HalvixPageState::State::empty:
    case HalvixPageState::State::content: break;
  }
  return QStringLiteral("content");
}

// The title is set in every state, so it follows the selection and the language even while
// loading. Loading is tested before the error, so a retry shows the spinner even if the last error
// is still stored. Both early returns leave the old page in m_content, where it stays until new
// content is ready.
void ReportsScreen::refresh() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_scaffold->setTitle(t.text(tx::coreNavReports) + m_controller->selectionLabel());
  if (m_controller->loading()) {
    m_states->showLoading();
    return;
  }
  if (m_controller->error()) {
    m_states->showError(*m_controller->error(), t.text(tx::coreReportsRetry),
                        [this] { fireAndForget(m_controller->load(), QStringLiteral("reports.retry")); });
    return;
  }
  // The page is rebuilt from the controller alone, so anything that has to survive a refresh, such
  // as the chosen tab or chart kind, must be kept there and not in a widget.
  QWidget* page = buildContent();
  if (m_page) {
    m_page->hide();
    // Detaching takes the old page out of the column at once, so two pages never share it, while
    // the deletion waits for the event loop.
    m_page->setParent(nullptr);
    m_page->deleteLater();  // a control of the old page may be the one calling
  }
  m_page = page;
  m_contentColumn->addWidget(page);
  m_states->showContent();
}

// Returns one of two shapes. The logs page is returned bare, so that its list can fill the height
// left over, while the charts page is wrapped in a scroll area because its parts have fixed
// heights.
QWidget* ReportsScreen::buildContent() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  column->addWidget(filterCard());
  // The segment keys are the tab numbers written as text, which is why the callback can turn them
  // back with toInt().
  auto* tabs = new HalvixSegmented(QString::number(m_controller->tab()),
                                   {{QStringLiteral("0"), t.text(tx::coreReportsCharts)}, {QStringLiteral("1"), t.text(tx::coreReportsLogs)}},
                                   [this](const QString& key) { m_controller->setTab(key.toInt()); });
  tabs->setObjectName(QStringLiteral("reports-tabs"));
  column->addWidget(tabs);

  if (m_controller->tab() == 1) {
    // The logs list scrolls by itself: every record, made as it scrolls into view.
    column->addWidget(logsTab(), 1);
    return body;
  }
  column->addWidget(chartsTab());
  // Takes up the spare height when the window is taller than the charts, which keeps them at the
  // top.
  column->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("reports-scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the body follow the viewport's width, which it needs because the horizontal bar is turned
  // off.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  body->setAutoFillBackground(false);
  scroll->setWidget(body);
  return scroll;
}

// The preset chips and Apply start work that is awaited in the controller, From and To first ask
// for a day, while the socket and view choices only set a value. Each label and highlight is
// computed from the controller at build time, so it is right only until the next change and the
// refresh that follows.
QWidget* ReportsScreen::filterCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  column->addWidget(reportsSection(t.text(tx::coreReportsSocketLabel)));
  const QList<SocketChoice> choices = m_controller->socketChoices(
      t.text(tx::coreReportsAllSockets), [&t](const QString& name) { return t.text(tx::coreReportsAllSocketsNamed, name); },
      t.text(tx::coreReportsSelectedSocket));
  QStringList labels;
  // The first entry is shown when the current selection is not among the choices.
  int selected = 0;
  for (qsizetype i = 0; i < choices.size(); ++i) {
    labels.append(choices[i].label);
    if (choices[i].value == m_controller->selection()) selected = int(i);
  }
  // The callback holds its own copy of the choices, so an index always refers to the list the user
  // saw, even if the controller's sockets have changed since. An index outside the list falls back
  // to "all".
  auto* socket = new HalvixDropdown(labels, selected, [this, choices](int index) {
    m_controller->setSelection(index >= 0 && index < choices.size() ? choices[index].value : QStringLiteral("all"));
  });
  socket->setObjectName(QStringLiteral("reports-socket-choice"));
  column->addWidget(socket);

  column->addWidget(reportsSection(t.text(tx::coreReportsTimeRangeLabel)));
  auto* chips = new QWidget;
  auto* flow = new HalvixFlowLayout(8, 8, chips);
  flow->setContentsMargins(0, 0, 0, 0);
  // A chip is lit only when this equals its number of days, so a range that matches none of the
  // four leaves all chips unlit.
  const int current = m_controller->currentPreset();
  const std::pair<int, QString> presets[] = {{1, t.text(tx::coreReportsRangeDay)},
                                             {7, t.text(tx::coreReportsRangeWeek)},
                                             {30, t.text(tx::coreReportsRangeMonth)},
                                             {90, t.text(tx::coreReportsRange3Months)}};
  for (const auto& [days, label] : presets) {
    // A plain copy, because a structured binding cannot be captured by a lambda before C++20.
    const int d = days;
    auto* chip = new HalvixChip(label, HalvixTone::primary, current == days, [this, d] {
      fireAndForget(m_controller->preset(d), QStringLiteral("reports.preset"));
    });
    chip->setObjectName(QStringLiteral("reports-preset-%1").arg(days));
    flow->addWidget(chip);
  }
  column->addWidget(chips);

  auto* range = new QWidget;
  auto* row = new QHBoxLayout(range);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  const auto date = [](const QDateTime& d) { return isolatedText(HalvixTexts::digits(ReportData::dateText(d))); };
  // Called at click time, so a prompt installed after the page was built is still used. The inner
  // lambda is not a coroutine itself: it copies `self` into the parameters of reportsPickDay(),
  // whose frame then no longer depends on the lambda.
  const auto prompt = [this]() -> ReportsController::DayPrompt {
    if (reportsPrompt()) return reportsPrompt();
    QPointer<QWidget> self(this);
    return [self](QDate initial, QDate first, QDate last) { return reportsPickDay(self, initial, first, last); };
  };
  // `prompt` is captured by value because it is a local of this method and the click comes long
  // after it returns.
  auto* from = new HalvixButton(t.text(tx::coreReportsFromDate, date(m_controller->from())), [this, prompt] {
    fireAndForget(m_controller->pickFrom(prompt()), QStringLiteral("reports.pick_from"));
  }, HalvixButtonVariant::secondary, HalvixButtonSize::md);
  from->setIcon(HalvixGlyphs::icon(HalvixGlyph::list));
  from->setObjectName(QStringLiteral("reports-from"));
  auto* to = new HalvixButton(t.text(tx::coreReportsToDate, date(m_controller->to())), [this, prompt] {
    fireAndForget(m_controller->pickTo(prompt()), QStringLiteral("reports.pick_to"));
  }, HalvixButtonVariant::secondary, HalvixButtonSize::md);
  to->setIcon(HalvixGlyphs::icon(HalvixGlyph::list));
  to->setObjectName(QStringLiteral("reports-to"));
  // Expanding policies with equal stretch share the row evenly, and the vertical policy is passed
  // back unchanged so the buttons keep their height.
  from->setSizePolicy(QSizePolicy::Expanding, from->sizePolicy().verticalPolicy());
  to->setSizePolicy(QSizePolicy::Expanding, to->sizePolicy().verticalPolicy());
  row->addWidget(from, 1);
  row->addWidget(to, 1);
  column->addWidget(range);

  column->addWidget(reportsSection(t.text(tx::coreReportsViewLabel)));
  auto* view = new HalvixSegmented(m_controller->view(),
                                   {{QStringLiteral("actions"), t.text(tx::coreReportsSocketActions)},
                                    {QStringLiteral("connections"), t.text(tx::coreNavConnections)}},
                                   [this](const QString& key) { m_controller->setView(key); });
  view->setObjectName(QStringLiteral("reports-view"));
  column->addWidget(view);

  // Loads with whatever the controller holds at the click, through the same load() that the first
  // load and the retry use.
  auto* apply = new HalvixButton(t.text(tx::coreReportsApplyFilters), [this] {
    fireAndForget(m_controller->load(), QStringLiteral("reports.apply"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::md);
  apply->setIcon(HalvixGlyphs::icon(HalvixGlyph::restart));
  apply->setObjectName(QStringLiteral("reports-apply"));
  apply->setSizePolicy(QSizePolicy::Expanding, apply->sizePolicy().verticalPolicy());
  column->addWidget(apply);

  auto* card = new HvSurface(inner);
  card->setObjectName(QStringLiteral("reports-filter-card"));
  card->setPadding(QMargins(16, 16, 16, 16));
  return card;
}

// Chooses the widget from the controller's chart kind. "bar" and "pie" are matched by name and
// every other kind ends in the series chart.
QWidget* ReportsScreen::energyChart() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const QList<EnergyLog>& energy = m_controller->filteredEnergyLogs();
  const QString kind = m_controller->chart();
  // The height depends on the kind and not on the data, so the "no data" message takes as much
  // room as the chart would and the page does not jump.
  const int height = kind == QLatin1String("bar") ? 240 : kind == QLatin1String("pie") ? 260 : 280;
  QWidget* chart = nullptr;
  if (energy.isEmpty()) {
    chart = reportsCentredText(t.text(tx::coreReportsNoEnergyData), "reports-no-energy");
  } else if (kind == QLatin1String("bar")) {
    auto* bars = new UsageBarChart;
    bars->setItems(m_controller->dailyTotals());
    chart = bars;
  } else if (kind == QLatin1String("pie")) {
    auto* pie = new UsagePie;
    QPointer<ReportsController> c(m_controller);
    // A key is shown as it is if the controller is gone by the time the label is asked for.
    pie->setSlices(m_controller->socketShares(), [c](const QString& key) { return c ? c->socketLabel(key) : key; },
                   t.text(tx::coreReportsOthers));
    chart = pie;
  } else {
    auto* series = new UsageSeriesChart;
    // The chart gets a QList of its own, which shares its data with the source until one of them
    // changes, so no readings are copied here. Points are joined by a line for every kind but
    // "scatter".
    series->setReadings(std::make_shared<const QList<EnergyLog>>(energy), kind != QLatin1String("scatter"));
    chart = series;
  }
  // The message label keeps the name it was given, so a chart name is present only when there is a
  // chart.
  if (!energy.isEmpty()) chart->setObjectName(QStringLiteral("reports-chart-%1").arg(kind));
  chart->setFixedHeight(height);
  return chart;
}

// Both scroll bars are off because the page around the list does the scrolling. The height set
// here is provisional, as the list has no rows to measure yet; chartsTab() sets it again after
// filling it.
DeviceLogList* ReportsScreen::fixedList(const char* name, int count) {
  auto* list = new DeviceLogList(false);
  list->setObjectName(QLatin1String(name));
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const int rowHeight = count > 0 ? std::max(1, list->sizeHintForRow(0)) : 0;
  // Three rows of 40 pixels in a frame of 1 give 3 * 40 + 2 * 1 = 122. No rows give 0, so an empty
  // list leaves no gap.
  list->setFixedHeight(count > 0 ? rowHeight * count + 2 * list->frameWidth() : 0);
  return list;
}

// The energy part is the same for both views; below the divider the view decides between socket
// switching with schedule runs and the connection list. Rows are made at once here, which is
// affordable because their number is capped by listLimit.
QWidget* ReportsScreen::chartsTab() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* tab = new QWidget;
  auto* column = new QVBoxLayout(tab);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(reportsHeading(t.text(tx::coreReportsEnergyUsage)));
  auto* kinds = new HalvixSegmented(m_controller->chart(),
                                    {{QStringLiteral("line"), t.text(tx::coreReportsChartLine)},
                                     {QStringLiteral("bar"), t.text(tx::coreReportsChartBar)},
                                     {QStringLiteral("scatter"), t.text(tx::coreReportsChartScatter)},
                                     {QStringLiteral("pie"), t.text(tx::coreReportsChartPie)}},
                                    [this](const QString& key) { m_controller->setChart(key); });
  kinds->setObjectName(QStringLiteral("reports-chart-kind"));
  column->addWidget(HalvixSegmented::scrollable(kinds));
  const QString kind = m_controller->chart();
  QLabel* caption = reportsCaption(kind == QLatin1String("bar")       ? t.text(tx::coreReportsUsageDailyTotal)
                                   : kind == QLatin1String("pie")     ? t.text(tx::coreReportsUsageShareBySocket)
                                   : kind == QLatin1String("scatter") ? t.text(tx::coreReportsUsageReadingsOverTime)
                                                                      : t.text(tx::coreReportsUsageOverTime));
  caption->setObjectName(QStringLiteral("reports-chart-caption"));
  column->addWidget(caption);
  column->addWidget(energyChart());
  column->addWidget(reportsDivider());

  if (m_controller->view() == QLatin1String("actions")) {
    column->addWidget(reportsHeading(t.text(tx::coreReportsSocketOnOff)));
    const QList<const SocketEvent*>& events = m_controller->filteredSocketLogs();
    QWidget* onOff = nullptr;
    if (events.isEmpty()) {
      onOff = reportsCentredText(t.text(tx::coreReportsNoData), "reports-no-socket-data");
    } else {
      auto* chart = new ScatterOnOffChart;
      chart->setObjectName(QStringLiteral("reports-chart-onoff"));
      chart->setEvents(events, t.text(tx::coreReportsOn), t.text(tx::coreReportsOff), t.text(tx::coreReportsDisconnected));
      onOff = chart;
    }
    // Set on whichever widget was chosen, so the message and the chart take the same room.
    onOff->setFixedHeight(300);
    column->addWidget(onOff);
    const auto [on, off] = m_controller->onOffCount();
    QLabel* summary = reportsCaption(HalvixTexts::digits(
        t.text(tx::coreReportsOnOffDisconnections, on, off, int(m_controller->gaps().size()))));
    summary->setAlignment(Qt::AlignCenter);
    summary->setObjectName(QStringLiteral("reports-summary"));
    column->addWidget(summary);
    column->addWidget(reportsDivider());
    column->addWidget(reportsHeading(t.text(tx::coreReportsScheduleRuns)));
    const QList<ScheduleLog>& runs = m_controller->scheduleLogs();
    const int count = int(std::min<qsizetype>(runs.size(), ReportsController::listLimit));
    DeviceLogList* list = fixedList("reports-schedule-runs", count);
    list->setAccessibleName(t.text(tx::coreReportsScheduleRuns));
    QList<DeviceLogRow> rows;
    for (int i = 0; i < count; ++i) rows.append(reportsScheduleRow(t, runs[i]));
    list->setRows(std::move(rows));
    // Must follow setRows(), since the height of row 0 can be measured only once that row exists.
    // Multiplying it by the count relies on all rows being equally high.
    list->setFixedHeight(count > 0 ? list->sizeHintForRow(0) * count + 2 * list->frameWidth() : 0);
    column->addWidget(list);
    return tab;
  }
  column->addWidget(reportsHeading(t.text(tx::coreNavConnections)));
  const QList<const ConnectionEvent*>& beats = m_controller->filteredHeartbeats();
  const int count = int(std::min<qsizetype>(beats.size(), ReportsController::listLimit));
  DeviceLogList* list = fixedList("reports-connections", count);
  list->setAccessibleName(t.text(tx::coreNavConnections));
  QList<DeviceLogRow> rows;
  // Each event is turned into a finished row here, so this list keeps no pointers into the
  // controller's data.
  for (int i = 0; i < count; ++i) rows.append(reportsConnectionRow(t, *beats[i]));
  list->setRows(std::move(rows));
  list->setFixedHeight(count > 0 ? list->sizeHintForRow(0) * count + 2 * list->frameWidth() : 0);
  column->addWidget(list);
  return tab;
}

// Unlike the charts tab this has no cap: the model is given a count and a function, and builds a
// row when asked for it.
QWidget* ReportsScreen::logsTab() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* tab = new QWidget;
  auto* column = new QVBoxLayout(tab);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* list = new DeviceLogList(false);
  QPointer<QWidget> self(this);
  if (m_controller->view() == QLatin1String("actions")) {
    column->addWidget(reportsHeading(t.text(tx::coreReportsSocketActions)));
    column->addWidget(reportsDivider());
    list->setObjectName(QStringLiteral("reports-socket-log"));
    list->setAccessibleName(t.text(tx::coreReportsSocketActions));
    // The shared pointer lets copies of the callback use one list. That list fixes which events
    // are shown and in what order, but holds only pointers, so the events must live for as long as
    // rows can be asked for.
    auto events = std::make_shared<const QList<const SocketEvent*>>(m_controller->filteredSocketLogs());
    list->rowsModel()->setSource(int(events->size()), [self, events](int i) {
      // The localization is looked up for each row and not captured, so no reference to it is kept
      // in the model.
      return reportsSocketRow(AppLocalizations::of(self), *events->at(i));
    });
  } else {
    column->addWidget(reportsDivider());
    column->addWidget(reportsHeading(t.text(tx::coreNavConnections)));
    list->setObjectName(QStringLiteral("reports-connection-log"));
    list->setAccessibleName(t.text(tx::coreNavConnections));
    auto beats = std::make_shared<const QList<const ConnectionEvent*>>(m_controller->filteredHeartbeats());
    list->rowsModel()->setSource(int(beats->size()), [self, beats](int i) {
      return reportsConnectionRow(AppLocalizations::of(self), *beats->at(i));
    });
  }
  // The stretch gives the list all the height that is left under the heading.
  column->addWidget(list, 1);
  return tab;
}
