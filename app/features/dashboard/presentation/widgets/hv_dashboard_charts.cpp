/*
 * Shows a dashboard card that turns between two charts, the last day's energy use and its
 * temperature and humidity, and opens the matching route on a tap or key. The constructor builds
 * the widgets and then starts fetch, which fills the data members and ends in refresh. Refresh
 * derives the header, chips, hint and both pages from those members and the current page, so it
 * can run again after a theme, language, page or data change. A released drag and a click on a dot
 * both go through setPage, which keeps pager, dots and m_page in step. The pager and the dots
 * animate positions of their own, while m_page holds the chosen page.
 */
#include "features/dashboard/presentation/widgets/hv_dashboard_charts.h"

#include "core/observability/app_errors.h"
#include "core/design_system/halvix_context.h"
#include "core/i18n/app_localization_scope.h"
#include "core/design_system/halvix_paint.h"
#include "core/i18n/message_format.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/charts/chart_painters.h"
#include "features/dashboard/data/dashboard_api.h"
#include "features/dashboard/domain/dashboard_chart_data.h"
#include "features/energy/data/energy_repository.h"
#include "features/energy/data/energy_usage_rows.h"
#include "features/energy/domain/energy_models.h"
#include "l10n/keys/dashboard.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {
// Movement beyond this many pixels makes a press a drag, never a tap.
constexpr qreal dragSlop = 10;
// A drag over this share of the width turns the page.
constexpr qreal turnShare = 0.2;
}  // namespace

// A rounded pill with an icon and a text, in one colour over a 12 % fill.
class ChartChip final : public QWidget {
public:
  // Mouse events pass through the chip, so a tap or drag that starts on it belongs to the card.
  ChartChip(QString glyph, QWidget* parent) : QWidget(parent), m_glyph(std::move(glyph)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void set(const QString& text, const QColor& color) {
    m_text = text;
    m_color = color;
    // The size hint depends on the text, so the layout has to be asked again before the repaint.
    updateGeometry();
    update();
  }
  QString text() const { return m_text; }
  QSize sizeHint() const override {
    const QFontMetrics fm(font());
    // Padding, icon, gap, text and padding: a text 40 px wide gives 8 + 13 + 4 + 40 + 8 = 73 px.
    // The painting repeats these numbers, so both must change together.
    return {8 + 13 + 4 + fm.horizontalAdvance(m_text) + 8, 22};
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The fade is applied to a copy, since the icon and the text still need the full colour.
    QColor fill = m_color;
    fill.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int iconX = rtl ? width() - 8 - 13 : 8;
    p.drawPixmap(iconX, (height() - 13) / 2, NavGlyphs::pixmap(m_glyph, 13, m_color, devicePixelRatioF()));
    p.setPen(m_color);
    // Right to left swaps icon and text. In a chip 73 px wide the text spans 25 to 65 with the
    // icon at 8, or, mirrored, 8 to 48 with the icon at 52.
    const QRect textRect = rtl ? QRect(8, 0, width() - 8 - 13 - 4 - 8, height())
                               : QRect(8 + 13 + 4, 0, width() - 8 - 13 - 4 - 8, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignHCenter, m_text);
  }

private:
  QString m_glyph;
  QString m_text;
  QColor m_color;
};

// The two chart pages side by side; the offset follows a drag and settles
// on a page with a short slide.
class ChartPager final : public QWidget {
public:
  struct Page {
    QString emptyText;  // shown instead of a chart when not empty
    QList<ChartSeries> series;
  };

  explicit ChartPager(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(HvDashboardCharts::chartHeight);
    m_slide.setDuration(250);
    m_slide.setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      m_position = v.toReal();
      update();
    });
  }
  void setPages(Page first, Page second, const QColor& grid, const QColor& label) {
    // Only the content is replaced; m_position stays, so a refresh in the middle of a drag or
    // slide does not make the pages jump.
    m_pages = {std::move(first), std::move(second)};
    m_grid = grid;
    m_label = label;
    update();
  }
  // The page position while dragging: 0 shows the first page, 1 the second.
  void dragTo(qreal position) {
    // A slide still running would overwrite the dragged position on its next step.
    m_slide.stop();
    // There is nothing beyond either page, so a drag past the edge stops there: -0.2 becomes 0.
    m_position = std::clamp(position, 0.0, 1.0);
    update();
  }
  void settle(int page) {
    m_slide.stop();
    // The slide starts where the drag left the pages, for example from 0.3 to 1, and takes the
    // same time whatever the distance.
    m_slide.setStartValue(m_position);
    m_slide.setEndValue(qreal(page));
    m_slide.start();
  }
  qreal position() const { return m_position; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setClipRect(rect());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_pages.size(); ++i) {
      // At a width of 300 and a position of 0.25 the first page is shifted by -75 and the second
      // by 225. Right to left negates both, so the second page comes in from the left.
      const qreal shift = (i - m_position) * width() * (rtl ? -1 : 1);
      // A page shifted by a full width is out of sight, so at rest just one page is painted.
      if (std::abs(shift) >= width()) continue;
      p.save();
      p.translate(shift, 0);
      const Page& page = m_pages[i];
      if (!page.emptyText.isEmpty()) {
        p.setFont(HalvixPaint::font(QStringLiteral("Inter"), 400, 12));
        p.setPen(m_label);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, page.emptyText);
      } else {
        ChartPainters::lineChart(p, size(), page.series, m_grid, m_label, AppLocalizations::of(this).localeName());
      }
      p.restore();
    }
  }

private:
  QList<Page> m_pages;
  QColor m_grid;
  QColor m_label;
  // Takes fractions during a drag or slide: 0.5 shows half of each page.
  qreal m_position = 0;
  QVariantAnimation m_slide;
};

// Two dots; the current page's is long. A click on a dot turns to its page.
class ChartPageDots final : public QWidget {
public:
  ChartPageDots(std::function<void(int)> onPick, QWidget* parent) : QWidget(parent), m_onPick(std::move(onPick)) {
    // Room for the long dot, the gap and the short dot, 28 px together, with 4 px left on either
    // side.
    setFixedSize(16 + 6 + 6 + 8, 14);
    setCursor(Qt::PointingHandCursor);
    m_anim.setDuration(200);
    QObject::connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      m_progress = v.toReal();
      update();
    });
  }
  void setPage(int page) {
    m_anim.stop();
    // Starting from the present progress lets a second pick during the animation carry on without
    // a jump.
    m_anim.setStartValue(m_progress);
    m_anim.setEndValue(qreal(page));
    m_anim.start();
  }
  void setColors(const QColor& on, const QColor& off) {
    m_on = on;
    m_off = off;
    update();
  }
  // The dot under a point of this widget, if any.
  int dotAt(const QPoint& at) const { return (at.x() < width() / 2) != (layoutDirection() == Qt::RightToLeft) ? 0 : 1; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The widths trade the same 10 px: 16 and 6 on the first page, 11 and 11 halfway, 6 and 16 on
    // the second. Their sum stays 22, so the pair keeps its place while it changes.
    const qreal w0 = 6 + 10 * (1 - m_progress);
    const qreal w1 = 6 + 10 * m_progress;
    const qreal y = (height() - 6) / 2.0;
    const qreal left = (width() - (w0 + w1 + 6)) / 2.0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF first(rtl ? width() - left - w0 : left, y, w0, 6);
    const QRectF second(rtl ? width() - left - w0 - 6 - w1 : left + w0 + 6, y, w1, 6);
    // Mixes the two colours channel by channel: 0 gives the off colour, 1 the on colour. The dots
    // get opposite shares, so one fades in as the other fades out.
    auto blend = [this](qreal t) {
      return QColor::fromRgbF(m_off.redF() + (m_on.redF() - m_off.redF()) * t,
                              m_off.greenF() + (m_on.greenF() - m_off.greenF()) * t,
                              m_off.blueF() + (m_on.blueF() - m_off.blueF()) * t);
    };
    p.setBrush(blend(1 - m_progress));
    p.drawRoundedRect(first, 3, 3);
    p.setBrush(blend(m_progress));
    p.drawRoundedRect(second, 3, 3);
  }
  // The press is kept here; if it reached the card, the card would take the click as a tap and
  // open the route.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    // Each half of the widget stands for its dot, so a click beside a dot counts too. At a width
    // of 36, x = 10 picks page 0, or page 1 right to left. A release outside picks nothing.
    if (rect().contains(event->position().toPoint())) m_onPick(dotAt(event->position().toPoint()));
  }

private:
  std::function<void(int)> m_onPick;
  QVariantAnimation m_anim;
  qreal m_progress = 0;
  QColor m_on;
  QColor m_off;
};

HvDashboardCharts::HvDashboardCharts(QString userId, QWidget* parent)
    : HvSurface(nullptr, parent), m_userId(std::move(userId)) {
  setObjectName(QStringLiteral("dashboard-charts"));
  setCursor(Qt::PointingHandCursor);
  // The card must be able to take the keyboard focus for its key handling to be reached.
  setFocusPolicy(Qt::StrongFocus);
  setPadding(QMargins(14, 14, 14, 10));

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  m_icon = new QLabel;
  m_icon->setFixedSize(18, 18);
  m_title = new QLabel;
  m_title->setObjectName(QStringLiteral("dashboard-charts-title"));
  m_title->setTextFormat(Qt::PlainText);
  m_watts = new QLabel;
  m_watts->setObjectName(QStringLiteral("dashboard-charts-watts"));
  m_tempChip = new ChartChip(QStringLiteral("thermostat"), content);
  m_tempChip->setObjectName(QStringLiteral("dashboard-charts-temp"));
  m_humChip = new ChartChip(QStringLiteral("water_drop"), content);
  m_humChip->setObjectName(QStringLiteral("dashboard-charts-hum"));
  m_chevron = new QLabel;
  m_chevron->setFixedSize(18, 18);
  header->addWidget(m_icon);
  header->addWidget(m_title, 1);
  header->addWidget(m_watts);
  header->addWidget(m_tempChip);
  header->addWidget(m_humChip);
  header->addWidget(m_chevron);
  column->addLayout(header);

  m_pager = new ChartPager(content);
  m_pager->setObjectName(QStringLiteral("dashboard-charts-pager"));
  column->addWidget(m_pager);

  // Refresh tests only m_pager but also uses the dots and the hint, so nothing between the pager's
  // creation and theirs may cause a refresh.
  auto* foot = new QHBoxLayout;
  foot->setSpacing(8);
  foot->addStretch(1);
  QPointer<HvDashboardCharts> self(this);
  m_dots = new ChartPageDots([self](int page) {
    if (self) self->setPage(page);
  }, content);
  m_dots->setObjectName(QStringLiteral("dashboard-charts-dots"));
  m_hint = new QLabel;
  m_hint->setTextFormat(Qt::PlainText);
  foot->addWidget(m_dots);
  foot->addWidget(m_hint);
  foot->addStretch(1);
  column->addLayout(foot);
  // As with the chips, a press on a label has to reach the card.
  for (QLabel* label : {m_icon, m_title, m_watts, m_chevron, m_hint})
    label->setAttribute(Qt::WA_TransparentForMouseEvents);

  setChild(content);
  HalvixContext::onThemeChanged(this, [this] { refresh(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { refresh(); });
  // Started last, because fetch ends in refresh, which uses the widgets made above.
  fireAndForget(fetch(), QStringLiteral("dashboard.charts"));
}

HvDashboardCharts::~HvDashboardCharts() = default;

// Takes the last sample as the present one, so the series has to run from oldest to newest. No
// samples give no value, which hides the chip.
std::optional<double> HvDashboardCharts::nowTemp() const {
  return m_temps.isEmpty() ? std::nullopt : std::optional<double>(m_temps.last());
}

std::optional<double> HvDashboardCharts::nowHum() const {
  return m_hums.isEmpty() ? std::nullopt : std::optional<double>(m_hums.last());
}

QString HvDashboardCharts::currentRoute() const {
  return m_page == 0 ? QStringLiteral("/dashboard/energy") : QStringLiteral("/dashboard/temperature-logs");
}

QString HvDashboardCharts::headerReading() const {
  if (m_page == 0) return m_watts->text();
  QStringList parts;
  // Visibility is asked relative to the card, so the reading is also right while the card itself
  // is not on screen.
  if (m_tempChip->isVisibleTo(this)) parts << m_tempChip->text();
  if (m_humChip->isVisibleTo(this)) parts << m_humChip->text();
  return parts.join(QLatin1Char(' '));
}

// An empty result means the page has a chart to draw; refresh relies on this to choose between
// text and series.
QString HvDashboardCharts::placeholderText(int page) const {
  const AppLocalizations& t = AppLocalizations::of(this);
  // Loading comes first, as the energy data may already be set while the second request is still
  // running.
  if (m_loading) return t.text(tx::settingsLoading);
  if (page == 0) return m_hourly.isEmpty() ? t.text(tx::dashboardChartNoEnergyData) : QString();
  // One of the two series is enough for a chart; the text appears only when both are empty.
  return m_temps.isEmpty() && m_hums.isEmpty() ? t.text(tx::dashboardChartNoTempData) : QString();
}

void HvDashboardCharts::setPage(int page) {
  page = std::clamp(page, 0, 1);
  // Settling comes before the check for an unchanged page: after a drag too short to turn, the
  // pager stands between pages and must slide back.
  m_pager->settle(page);
  m_dots->setPage(page);
  if (page == m_page) return;
  m_page = page;
  refresh();
  // Sent after refresh, so a listener already reads the new page's header and route.
  Q_EMIT pageChanged(page);
}

QCoro::Task<> HvDashboardCharts::fetch() {
  // The card can be destroyed while a request is awaited. Results therefore stay in locals, and
  // members are touched only after this pointer has been checked.
  QPointer<HvDashboardCharts> self(this);
  const QDateTime to = Clock::instance().nowUtc();
  const ApiQuery query = EnergyUsageRows::windowQuery(m_userId, to.addSecs(-86'400), to);
  // The two requests stand alone: one failing leaves the other's page intact.
  QList<double> hourly;
  // If the request fails, the list stays empty and this stays 0: the page shows its no-data text
  // and the header a total of zero.
  double dayWh = 0;
  try {
    const QJsonArray rows = co_await EnergyUsageRows::fetch(query);
    const EnergyAnalytics energy(EnergyRepository::readingsFrom(rows));
    hourly = energy.hourlyWh(to, DashboardChartData::hourBuckets);
    dayWh = energy.totalWh();
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("hv_dashboard_charts.fetch"));
  }
  // Checked after the catch, so that it covers a failed request as well as a successful one.
  if (!self) co_return;
  m_hourly = hourly;
  m_dayWh = dayWh;

  DashboardChartData::TempSeries series;
  try {
    const std::optional<QJsonObject> log = co_await DashboardApi::temperatureLog(query);
    // A missing log leaves the series empty, just as a failure does.
    if (log) series = DashboardChartData::temperatureSeries(DashboardChartData::temperatureRows(*log));
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("hv_dashboard_charts.fetch"));
  }
  if (!self) co_return;
  m_temps = series.temps;
  m_hums = series.hums;
  // Cleared only after both requests have ended, so the energy page also keeps its loading text
  // until the temperature request is done.
  m_loading = false;
  refresh();
  // Sent after failures too; it means that loading has ended, not that there is data.
  Q_EMIT loaded();
}

void HvDashboardCharts::openCurrent() {
  const QString route = currentRoute();
  // The navigator found for this card is preferred, then the application's own; with neither,
  // nothing happens.
  if (Navigator* nav = Navigator::of(this))
    nav->pushNamed(route);
  else if (AppNavigator* key = AppNavigator::key())
    key->pushNamed(route);
}

void HvDashboardCharts::restyle() {
  HvSurface::restyle();
  refresh();
}

void HvDashboardCharts::refresh() {
  if (!m_pager) return;  // the surface restyles before the content exists
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  const bool energy = m_page == 0;
  m_icon->setPixmap(NavGlyphs::pixmap(energy ? QStringLiteral("bolt") : QStringLiteral("thermostat"), 18,
                                      energy ? c.warning : c.primary, devicePixelRatioF()));
  HalvixPaint::styleLabel(m_title, HalvixPaint::font(QStringLiteral("Inter"), 600, 14), c.text);
  m_title->setText(energy ? t.text(tx::dashboardChartEnergyUsage) : t.text(tx::dashboardChartTempHumidity));
  HalvixPaint::styleLabel(m_watts, HalvixPaint::font(QStringLiteral("Inter"), 700, 14), c.warning);
  m_watts->setText(formatEnergy(m_dayWh, t.localeName()));
  m_watts->setVisible(energy);
  const QFont chipFont = HalvixPaint::font(QStringLiteral("Inter"), 600, 12);
  m_tempChip->setFont(chipFont);
  m_humChip->setFont(chipFont);
  const QString locale = t.localeName();
  // The locale is captured by value because this formatter is also stored in a chart series and
  // can run after refresh has returned.
  const auto celsius = [locale](double v) { return MessageFormat::formatDecimal(locale, v, true) + QStringLiteral("°C"); };
  // Without a sample the chip keeps its old text, but it is hidden below.
  if (auto temp = nowTemp()) m_tempChip->set(celsius(*temp), c.primary);
  // Humidity is shown in whole percent: 47.6 is passed on as 48.
  if (auto hum = nowHum()) m_humChip->set(MessageFormat::formatPercent(t.localeName(), qint64(std::lround(*hum))), c.info);
  // The chips belong to the second page and the energy total to the first, so the header never
  // shows both.
  m_tempChip->setVisible(!energy && nowTemp().has_value());
  m_humChip->setVisible(!energy && nowHum().has_value());
  m_chevron->setPixmap(
      NavGlyphs::pixmap(QStringLiteral("chevron_right"), 18, c.textMuted, devicePixelRatioF(), layoutDirection()));
  HalvixPaint::styleLabel(m_hint, HalvixPaint::font(QStringLiteral("Inter"), 400, 11), c.textMuted);
  m_hint->setText(t.text(tx::dashboardChartSwipeHint));
  m_dots->setColors(c.primary, c.border);

  ChartPager::Page first{placeholderText(0), {}};
  if (first.emptyText.isEmpty())
    first.series.append({m_hourly, c.warning, true, [locale](double wh) { return formatEnergy(wh, locale); }});
  ChartPager::Page second{placeholderText(1), {}};
  if (second.emptyText.isEmpty()) {
    // An empty series is left out, so the page can hold one line or two.
    if (!m_temps.isEmpty()) second.series.append({m_temps, c.primary, false, celsius});
    if (!m_hums.isEmpty()) second.series.append({m_hums, c.info, false});
  }
  m_pager->setPages(std::move(first), std::move(second), c.border, c.textMuted);
}

void HvDashboardCharts::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return HvSurface::mousePressEvent(event);
  // A set m_pressAt marks a left press in progress; the move and release handlers leave events to
  // the base class without it.
  m_pressAt = event->position();
  m_dragging = false;
  event->accept();
}

void HvDashboardCharts::mouseMoveEvent(QMouseEvent* event) {
  if (!m_pressAt) return HvSurface::mouseMoveEvent(event);
  const qreal dx = event->position().x() - m_pressAt->x();
  // Only sideways movement counts, and once past the limit the press stays a drag until release,
  // even if the pointer returns to its start. It then no longer opens the route.
  if (!m_dragging && std::abs(dx) > dragSlop) m_dragging = true;
  if (m_dragging && m_pager->width() > 0) {
    // Left to right, dragging left leads to the next page: from page 0, -90 px over a width of 300
    // gives position 0.3. Right to left needs +90 px for the same.
    const qreal direction = layoutDirection() == Qt::RightToLeft ? 1 : -1;
    m_pager->dragTo(m_page + direction * dx / m_pager->width());
  }
  event->accept();
}

void HvDashboardCharts::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing another button goes to the base class and leaves the left press going.
  if (!m_pressAt || event->button() != Qt::LeftButton) return HvSurface::mouseReleaseEvent(event);
  const QPointF from = *m_pressAt;
  m_pressAt.reset();
  event->accept();
  if (!m_dragging) {
    // Moving off the card before release cancels the tap.
    if (rect().contains(event->position().toPoint())) openCurrent();
    return;
  }
  m_dragging = false;
  const qreal dx = event->position().x() - from.x();
  const qreal direction = layoutDirection() == Qt::RightToLeft ? 1 : -1;
  int target = m_page;
  // At a width of 300 the drag must exceed 60 px to turn. The target may be -1 or 2 at the ends;
  // setPage clamps it.
  if (std::abs(dx) > m_pager->width() * turnShare) target = direction * dx > 0 ? m_page + 1 : m_page - 1;
  setPage(target);
}

void HvDashboardCharts::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      openCurrent();
      return;
    default:
      HvSurface::keyPressEvent(event);
  }
}
