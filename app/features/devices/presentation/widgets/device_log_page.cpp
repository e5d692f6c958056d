/*
 * Builds the shell the log screens share and keeps it in step with a `DeviceLogFrame`. `begin`
 * ties the frame's signals to `render`, which picks the spinner, the replacement or the main view,
 * rebuilds the controls if their state changed and then calls the subclass's `renderContent`. The
 * choosers and buttons start tasks on the frame, whose `changed` signal leads back to `render`.
 * The subclass must call `begin` first, as `render` uses the frame without a check.
 */
#include "features/devices/presentation/widgets/device_log_page.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/halvix_texts.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/design_system/widgets/halvix_pickers.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/device_log_list.h"
#include "core/shared/widgets/device_screen_parts.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/devices/presentation/widgets/device_log_busy_bar.h"
#include "l10n/keys/common.h"
#include "l10n/keys/devices.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <optional>

namespace {

// One prompt for all pages, empty until `setDayPrompt` fills it. While it is empty the pages use
// the design's own picker.
DeviceLogDayPrompt& installedPrompt() {
  static DeviceLogDayPrompt prompt;
  return prompt;
}

// The design's day picker, in the page's texts.
QCoro::Task<std::optional<QDate>> pickDay(QPointer<QWidget> context, QDate initial, QDate first, QDate last) {
  // The page may be gone by the time the task runs; the answer is then no day.
  if (!context) co_return std::nullopt;
  const AppLocalizations& t = AppLocalizations::of(context);
  const HalvixPickers::DayPick pick{QString(), t.text(tx::commonOk), initial, first, last,
                                    QStringLiteral("device-logs-calendar")};
  const std::optional<QDate> day = co_await HalvixPickers::pickDay(context, pick);
  co_return day;
}

// The days behind the preset chooser's entries, in the order of its texts: index 2 is 30 days. The
// lookup and the `activated` handler both go by position, so a new preset needs its text at the
// same place and a higher index bound in the handler.
constexpr int kPresetDays[] = {1, 7, 30, 90};

}  // namespace

void DeviceLogPage::setDayPrompt(DeviceLogDayPrompt prompt) { installedPrompt() = std::move(prompt); }
DeviceLogDayPrompt DeviceLogPage::dayPrompt() { return installedPrompt(); }

// Only builds the widgets. No virtual method is called here, because the subclass does not exist
// yet and there is no frame to read; the first `render` waits for `begin`.
DeviceLogPage::DeviceLogPage(QString route, QWidget* parent) : QWidget(parent), m_route(std::move(route)) {
  auto* body = new QWidget;
  m_stack = new QStackedLayout(body);
  m_spinner = DeviceScreenParts::centered(new HalvixSpinner(28));
  // The first widget added to a stacked layout becomes the current one, so the spinner shows until
  // `render` chooses.
  m_stack->addWidget(m_spinner);
  m_main = new QWidget;
  auto* column = new QVBoxLayout(m_main);
  column->setContentsMargins(16, 12, 16, 0);
  column->setSpacing(10);
  m_busy = new DeviceLogBusyBar;
  // The busy bar and the content are the fixed end of this column. `buildControls` inserts the
  // controls at index 0 and the tabs at index 1, above both.
  column->addWidget(m_busy);
  auto* content = new QWidget;
  m_content = new QVBoxLayout(content);
  m_content->setContentsMargins(0, 0, 0, 0);
  m_content->setSpacing(8);
  column->addWidget(content, 1);
  m_stack->addWidget(m_main);

  DashboardScaffoldOptions options;
  options.currentRoute = m_route;
  options.body = body;
  // Looks up `m_onRefresh` when called, so a subclass can set it after the scaffold was made.
  options.onRefresh = [this] {
    if (m_onRefresh) m_onRefresh();
  };
  m_scaffold = new DashboardScaffold(std::move(options));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_scaffold);
}

QString DeviceLogPage::loadFailureText(const AppLocalizations& t) const { return t.text(tx::devicesLogsLoadFailed); }

QWidget* DeviceLogPage::legend(const QList<std::pair<QColor, QString>>& entries) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("device-logs-legend"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addStretch(1);
  for (int i = 0; i < entries.size(); ++i) {
    if (i > 0) layout->addSpacing(16);
    auto* swatch = new QLabel;
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(entries[i].first);
    p.drawRoundedRect(QRectF(0, 0, 12, 12), 2, 2);
    // Ends the painting before the label takes the pixmap, which must not be shared while a
    // painter is still active on it.
    p.end();
    swatch->setPixmap(pixmap);
    layout->addWidget(swatch);
    layout->addSpacing(4);
    layout->addWidget(DeviceScreenParts::label(entries[i].second, [](const HalvixColors& c) { return c.textMuted; }, 12));
  }
  layout->addStretch(1);
  return row;
}

// To be called once: each call adds its connections again, and a second would render twice for
// every change.
void DeviceLogPage::begin(DeviceLogFrame* frame, std::function<QCoro::Task<>()> start) {
  m_frame = frame;
  connect(m_frame, &DeviceLogFrame::changed, this, [this] { render(); });
  connect(m_frame, &DeviceLogFrame::loadFailed, this, [this] {
    // The records on screen stay; the user is told they are not the new range's.
    MessageService::show(loadFailureText(AppLocalizations::of(this)));
  });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] {
    // The state string built in `render` always holds separators, so it never equals the cleared
    // one and the controls are rebuilt in the new language even if no choice changed. The new
    // revision does the same for the rows, through the key in `showRows`.
    m_controlsShown.clear();
    ++m_textsRevision;
    render();
  });
  render();
  // Start-up begins once the page stands on its route.
  QTimer::singleShot(0, this, [start = std::move(start)] { fireAndForget(start(), QStringLiteral("devices.logs.start")); });
}

// Calls `make` only when the key changed, since building the rows of a long range is costly. `key`
// must therefore cover everything `make` reads, or the list keeps its old rows.
void DeviceLogPage::showRows(DeviceLogList* list, const QString& key,
                             const std::function<QList<DeviceLogRow>()>& make, const QString& emptyMessage) {
  // The notice is made anew whenever the list is empty, so the one from the last call goes first,
  // whichever way this call ends.
  if (m_rowsEmpty) {
    m_rowsEmpty->deleteLater();
    m_rowsEmpty = nullptr;
  }
  // The list is read by the page's title.
  list->setAccessibleName(m_scaffold->pageTitle());
  // Key "a" at revision 2 gives "a|2", and "a|3" after a language change. The separator also makes
  // the first call differ from the empty stored key, even when `key` is empty.
  const QString fullKey = key + QLatin1Char('|') + QString::number(m_textsRevision);
  if (fullKey != m_shownRowsKey) {
    m_shownRowsKey = fullKey;
    list->setRows(make());
  }
  // Asks the model, not `make`, so the choice between list and notice is also right when the rows
  // were kept.
  if (list->rowsModel()->rowCount() == 0) {
    list->hide();
    m_rowsEmpty = emptyText(emptyMessage);
    m_content->addWidget(m_rowsEmpty, 1);
    return;
  }
  list->show();
}

QWidget* DeviceLogPage::emptyText(const QString& text, bool muted) {
  auto* label = DeviceScreenParts::label(
      text, muted ? [](const HalvixColors& c) { return c.textMuted; } : [](const HalvixColors& c) { return c.text; }, 14);
  label->setObjectName(QStringLiteral("device-logs-empty"));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

void DeviceLogPage::buildControls(const AppLocalizations& t) {
  auto* column = static_cast<QVBoxLayout*>(m_main->layout());
  // Deleted at once, so the old widgets have left the column before the new ones are inserted by
  // index. This is why the two choosers put off their work: a rebuild inside their signal would
  // destroy the sender.
  delete m_controls;
  delete m_tabs;
  // Cleared because a page without tabs does not assign it again, and the next rebuild deletes it
  // once more.
  m_tabs = nullptr;
  m_controls = new QWidget;
  m_controls->setObjectName(QStringLiteral("device-logs-controls"));
  auto* flow = new HalvixFlowLayout(8, 8, m_controls);
  QList<QWidget*> widgets;
  leadingControls(t, widgets);

  QStringList names;
  // Stays at the first entry when the selected device is not in the list.
  int selected = 0;
  const QList<DeviceLogChoice>& devices = m_frame->devices();
  for (int i = 0; i < devices.size(); ++i) {
    names << (devices[i].id == QLatin1String("all") ? t.text(tx::devicesLogsAll) : devices[i].name);
    if (devices[i].id == m_frame->selectedDevice()) selected = i;
  }
  QPointer<DeviceLogPage> self(this);
  // Captures its own copy of the devices, so an index still means the entry the user saw if the
  // frame's list has changed since.
  auto* device = new HalvixDropdown(names, selected, [this, devices](int index) {
    if (index < 0 || index >= devices.size()) return;
    // The choice rebuilds the controls, this chooser among them: it is made
    // once the chooser's own signal has returned.
    const QString id = devices[index].id;
    QTimer::singleShot(0, this, [this, id] {
      fireAndForget(m_frame->selectDevice(id), QStringLiteral("devices.logs.device"));
    });
  });
  device->setObjectName(QStringLiteral("device-logs-device"));
  widgets << device;

  // The preset chooser shows the preset the range came from; none once a
  // day was picked for either end.
  std::optional<int> shownPreset;
  // A range of 30 days shows entry 2. A number of days that is not in the table shows no preset,
  // as does a range without one.
  if (const std::optional<int> days = m_frame->presetDays()) {
    const auto at = std::find(std::begin(kPresetDays), std::end(kPresetDays), *days);
    if (at != std::end(kPresetDays)) shownPreset = int(at - std::begin(kPresetDays));
  }
  auto* preset = new HalvixDropdown(
      {t.text(tx::devicesLogsLastDay), t.text(tx::devicesLogsLastWeek), t.text(tx::devicesLogsLastMonth), t.text(tx::devicesLogsLast3Months)},
      shownPreset, {});
  // `activated` comes only from the user and also when the entry already shown is picked again, so
  // the same preset can be asked for twice. The dropdown's own callback is left empty, and the
  // choice is handled here alone.
  connect(preset->combo(), qOverload<int>(&QComboBox::activated), this, [this](int index) {
    if (index < 0 || index > 3) return;
    const int days = kPresetDays[index];
    // Put off for the same reason as the device choice: the new range rebuilds this chooser.
    QTimer::singleShot(0, this, [this, days] {
      fireAndForget(m_frame->preset(days), QStringLiteral("devices.logs.preset"));
    });
  });
  preset->setObjectName(QStringLiteral("device-logs-preset"));
  preset->combo()->setAccessibleName(t.text(tx::devicesLogsPeriod));
  widgets << preset;

  // Evaluated at each click, so a prompt installed after the buttons were built is still used.
  const auto prompt = [this]() -> DeviceLogDayPrompt {
    if (installedPrompt()) return installedPrompt();
    QPointer<QWidget> context(this);
    return [context](QDate initial, QDate first, QDate last) { return pickDay(context, initial, first, last); };
  };
  auto* from = new HalvixButton(t.text(tx::devicesLogsFrom, isolatedText(HalvixTexts::digits(LogTimeText::day(m_frame->from())))), [this, prompt] {
    fireAndForget(m_frame->pickFrom(prompt()), QStringLiteral("devices.logs.from"));
  }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  from->setObjectName(QStringLiteral("device-logs-from"));
  widgets << from;
  auto* to = new HalvixButton(t.text(tx::devicesLogsTo, isolatedText(HalvixTexts::digits(LogTimeText::day(m_frame->to())))), [this, prompt] {
    fireAndForget(m_frame->pickTo(prompt(), pickToEndsDay()), QStringLiteral("devices.logs.to"));
  }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  to->setObjectName(QStringLiteral("device-logs-to"));
  widgets << to;
  auto* apply = new HalvixButton(t.text(tx::devicesLogsApply), [this] {
    fireAndForget(m_frame->reload(), QStringLiteral("devices.logs.apply"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
  apply->setObjectName(QStringLiteral("device-logs-apply"));
  widgets << apply;
  trailingControls(t, widgets);
  // Added in list order, which lets the subclass put its controls before the device chooser and
  // after Apply.
  for (QWidget* w : widgets) flow->addWidget(w);
  column->insertWidget(0, m_controls);

  if (hasTabs()) {
    // The keys are the tab numbers as text, so `tab` and `setTab` must use 0 for the charts and 1
    // for the logs.
    m_tabs = new HalvixSegmented(QString::number(tab()),
                                 {{QStringLiteral("0"), t.text(tx::devicesLogsCharts)}, {QStringLiteral("1"), t.text(tx::devicesLogsTab)}},
                                 [this](const QString& key) { setTab(key.toInt()); });
    m_tabs->setObjectName(QStringLiteral("device-logs-tabs"));
    column->insertWidget(1, m_tabs, 0, Qt::AlignLeading);
  }
}

QString DeviceLogPage::spanText(const QString& from, const QString& to) const {
  const QString arrow = layoutDirection() == Qt::RightToLeft ? QStringLiteral("  \u2190  ") : QStringLiteral("  \u2192  ");
  return isolatedText(from + arrow + to);
}

void DeviceLogPage::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  // Set before the early returns, so the page has its title while it starts or shows a
  // replacement. `showRows` reads it later as the list's name.
  m_scaffold->setTitle(title(t));
  if (m_frame->starting()) {
    m_stack->setCurrentWidget(m_spinner);
    return;
  }
  // The page takes over the widget it is given. An override may return the same one at each call,
  // but once it has returned another or null, the old one is due for deletion and must not be
  // returned again.
  if (QWidget* other = replacement(t)) {
    if (m_replacement != other) {
      if (m_replacement) m_replacement->deleteLater();
      m_replacement = other;
      m_stack->addWidget(other);
    }
    m_stack->setCurrentWidget(other);
    return;
  }
  if (m_replacement) {
    m_replacement->deleteLater();
    m_replacement = nullptr;
  }
  m_stack->setCurrentWidget(m_main);
  // The controls are rebuilt only when what they show changed, so a
  // chooser that is open or focused is not pulled away by a load.
  QString state = m_frame->selectedDevice() + QLatin1Char('|') + LogTimeText::day(m_frame->from()) + QLatin1Char('|') +
                  LogTimeText::day(m_frame->to()) + QLatin1Char('|') + QString::number(m_frame->presetDays().value_or(0)) +
                  QLatin1Char('|') + QString::number(tab()) + QLatin1Char('|') + controlsState();
  // Names count as well as ids, so a renamed device also rebuilds the chooser. What a subclass's
  // own controls show has to be in `controlsState`, or they go stale.
  for (const DeviceLogChoice& c : m_frame->devices()) state += QLatin1Char('|') + c.id + QLatin1Char('=') + c.name;
  if (state != m_controlsShown) {
    m_controlsShown = state;
    buildControls(t);
  }
  // Showing and hiding the bar also starts and stops its timer, through its show and hide events.
  m_busy->setVisible(showsBusyBar() && m_frame->busy());
  renderContent(t);
}
