/*
 * Samples the computer's memory while the chip is shown and draws the latest sample. showEvent()
 * starts a timer and reads at once; each refresh() launches an asynchronous probe whose answer
 * goes through apply() to render(). An answer is applied only if the chip still exists and its
 * timer is active, which hideEvent() ends. render() sets texts, colours and height, while the
 * tinted panel of the full form is drawn in paintEvent() from the same sample.
 */
#include "features/local_ai/presentation/widgets/device_memory_chip.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/utils/number_text.h"
#include "features/local_ai/services/memory_source.h"
#include "l10n/keys/local.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace localai {
namespace {

const QColor kPressureColour(0xC6, 0x28, 0x28);
const QColor kCalmColour(0x0E, 0x4A, 0xC0);

// A free coroutine that may outlive the chip, so it holds a QPointer by value and looks at it
// again after the wait.
QCoro::Task<> readChipSample(QPointer<DeviceMemoryChip> chip, quint64 generation,
                             std::function<void(std::optional<DeviceMemoryChip::Sample>)> apply) {
  const DeviceRamBytes bytes = co_await probeDeviceRamBytes();
  if (!chip || generation == 0) co_return;
  // Without a usable total there is no reading at all, while a missing free figure counts as 0
  // bytes free.
  if (!bytes.total || *bytes.total < 1) {
    apply(std::nullopt);
    co_return;
  }
  apply(DeviceMemoryChip::Sample{*bytes.total, bytes.free.value_or(0)});
}

}  // namespace

DeviceMemoryChip::DeviceMemoryChip(bool compact, QWidget* parent) : QWidget(parent), m_compact(compact) {
  setObjectName(QStringLiteral("device-memory-chip"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(compact ? QMargins(0, 2, 0, 2) : QMargins(12, 10, 12, 10));
  outer->setSpacing(4);
  auto* line = new QHBoxLayout;
  line->setSpacing(6);
  m_icon = new QLabel;
  line->addWidget(m_icon);
  m_title = new QLabel;
  m_title->setObjectName(QStringLiteral("device-memory-chip-title"));
  m_text = new QLabel;
  m_text->setObjectName(QStringLiteral("device-memory-chip-text"));
  m_text->setTextFormat(Qt::PlainText);
  if (compact) {
    line->addWidget(m_text);
    m_title->hide();
  } else {
    line->addWidget(m_title);
  }
  line->addStretch(1);
  outer->addLayout(line);
  // The bar and the warning exist only in the full form; in compact form both pointers stay null.
  if (!compact) {
    outer->addWidget(m_text);
    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("device-memory-chip-bar"));
    // A thousand steps let the bar move by a tenth of a percent.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(4);
    outer->addWidget(m_bar);
    m_warning = new QLabel;
    m_warning->setObjectName(QStringLiteral("device-memory-chip-warning"));
    m_warning->setWordWrap(true);
    QFont italic = m_warning->font();
    italic.setItalic(true);
    m_warning->setFont(italic);
    outer->addWidget(m_warning);
  }
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { render(); });
  render();
}

DeviceMemoryChip::~DeviceMemoryChip() = default;

// With 16 GB in total and 4 GB free this gives (16 - 4) / 16 = 0.75. Without a reading it gives 0,
// which also means no pressure. A free figure above the total would make it negative.
double DeviceMemoryChip::usedFraction() const {
  if (!m_sample || m_sample->totalBytes < 1) return 0;
  return static_cast<double>(m_sample->totalBytes - m_sample->freeBytes) / static_cast<double>(m_sample->totalBytes);
}

// The limit itself is still calm: 17 of 20 GB used is 0.85 and gives no warning.
bool DeviceMemoryChip::underPressure() const { return usedFraction() > 0.85; }

// Units are powers of 1024: 536870912 bytes are 512 MB, and 1610612736 bytes are 1536 MB, shown as
// 1.5 GB with the locale's decimal sign. The unit is chosen before rounding, so 1023.6 MB rounds
// to 1024 and stays in MB.
QString DeviceMemoryChip::formatBytes(qint64 bytes) {
  const double mb = static_cast<double>(bytes) / 1048576.0;
  const QString locale = QLocale().name();
  if (mb < 1024) return NumberText::decimal(locale, double(std::llround(mb)), 0) + QStringLiteral(" MB");
  const double gb = mb / 1024.0;
  if (gb >= 10) return NumberText::decimal(locale, double(std::llround(gb)), 0) + QStringLiteral(" GB");
  return NumberText::decimal(locale, gb, 1) + QStringLiteral(" GB");
}

void DeviceMemoryChip::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A running timer means the chip is sampling already, so a repeated show event starts no second
  // one.
  if (m_timer.isActive()) return;
  // The timer must be active before refresh() runs, because answers are dropped without it.
  m_timer = Clock::instance().startTimer(refreshInterval, true, this, [this] { refresh(); });
  refresh();
}

void DeviceMemoryChip::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A chip that stops being shown stops reading; late answers change nothing.
  if (!isVisible()) {
    m_timer.cancel();
    ++m_generation;
  }
}

void DeviceMemoryChip::refresh() {
  const quint64 generation = ++m_generation;
  QPointer<DeviceMemoryChip> self(this);
  fireAndForget(readChipSample(self, generation,
                               [self, generation](std::optional<Sample> sample) {
                                 if (self && self->m_timer.isActive() && generation <= self->m_generation)
                                   self->apply(sample);
                               }),
                QStringLiteral("localAi.memoryChip"));
}

void DeviceMemoryChip::apply(std::optional<Sample> sample) {
  m_sample = sample;
  render();
}

void DeviceMemoryChip::render() {
  // No reading: the chip takes no space, but keeps reading while shown.
  const bool has = m_sample.has_value();
  // The height goes to 0 instead of hiding the chip itself: that would run hideEvent(), stop the
  // timer and leave no later reading to bring it back.
  setMaximumHeight(has ? QWIDGETSIZE_MAX : 0);
  m_icon->setVisible(has);
  m_text->setVisible(has);
  if (!m_compact) {
    m_title->setVisible(has);
    m_bar->setVisible(has);
  }
  if (!has) {
    if (m_warning) m_warning->hide();
    update();
    return;
  }
  const AppLocalizations& t = AppLocalizations::of(this);
  const QColor colour = underPressure() ? kPressureColour : kCalmColour;
  const QString style = QStringLiteral("color: %1;").arg(colour.name());
  m_icon->setPixmap(HalvixGlyphs::pixmap(HalvixGlyph::memory, m_compact ? 14 : 16, colour, devicePixelRatioF()));
  const QString freeText = formatBytes(m_sample->freeBytes);
  const QString totalText = formatBytes(m_sample->totalBytes);
  m_text->setStyleSheet(style + (m_compact ? QStringLiteral("font-size: 12px;") : QString()));
  if (m_compact) {
    m_text->setText(t.text(tx::localAiRamCompact, freeText, totalText));
  } else {
    m_title->setText(t.text(tx::localAiDeviceRam));
    m_title->setStyleSheet(style + QStringLiteral("font-weight: 700;"));
    m_text->setText(t.text(tx::localAiRamFreeOf, freeText, totalText));
    // A used share of 0.75 becomes 750 of 1000. The clamp keeps the value in the bar's range when
    // more is reported free than in total.
    m_bar->setValue(static_cast<int>(std::clamp(usedFraction(), 0.0, 1.0) * 1000));
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                                        "QProgressBar::chunk { background: %2; border-radius: 2px; }")
                             .arg(QColor(colour.red(), colour.green(), colour.blue(), 40).name(QColor::HexArgb),
                                  colour.name()));
    m_warning->setText(t.text(tx::localAiMemoryPressure));
    m_warning->setStyleSheet(style);
    m_warning->setVisible(underPressure());
  }
  // The labels repaint themselves, but the panel in paintEvent() also depends on the sample.
  update();
}

void DeviceMemoryChip::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (m_compact || !m_sample) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor colour = underPressure() ? kPressureColour : kCalmColour;
  QPainterPath panel;
  // The half pixel inset puts the 1 pixel outline inside the widget, so its edges are not cut off.
  panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(panel, QColor(colour.red(), colour.green(), colour.blue(), 22));
  p.setPen(QPen(QColor(colour.red(), colour.green(), colour.blue(), 60), 1));
  p.drawPath(panel);
}

}  // namespace localai
