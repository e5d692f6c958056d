/*
 * Provides a scrolling page body that is made again from a callback, and two helpers for its text.
 * rebuild() queues a single buildNow() for the next turn of the event loop; buildNow() fills a new
 * column, swaps it in and restores the scroll position. Language and theme changes take the same
 * path as a state change.
 */
#include "features/devices/presentation/widgets/add_device_parts.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_control_glyphs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/widgets/pages/kept_scroll.h"
#include "features/devices/presentation/widgets/device_config_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

// Sets up the empty scroll area alone; nothing is shown until rebuild() or buildNow() has run.
AddDeviceBody::AddDeviceBody(std::function<void(QVBoxLayout* column)> build, QWidget* parent)
    : QWidget(parent), m_build(std::move(build)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  m_scroll = new QScrollArea(this);
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(m_scroll);
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { rebuild(); });
  HalvixContext::onThemeChanged(this, [this] { rebuild(); });
}

void AddDeviceBody::rebuild() {
  if (m_pending) return;
  m_pending = true;
  // Waiting for the event loop lets a button inside the content ask for a rebuild and finish its
  // handler before its widget is replaced.
  QTimer::singleShot(0, this, [this] { buildNow(); });
}

void AddDeviceBody::buildNow() {
  // Cleared before the callback runs, so a rebuild() asked for during the build is queued and not
  // lost.
  m_pending = false;
  // Read before the swap, since the new content resets the range of the scroll bar.
  const int scrolled = KeptScroll::value(m_scroll->verticalScrollBar());
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 16, 20, 24);
  column->setSpacing(12);
  m_build(column);
  column->addStretch(1);
  // takeWidget() gives up ownership of the old content. Without it setWidget() would delete that
  // content on the spot, perhaps while one of its handlers is running.
  QWidget* old = m_scroll->takeWidget();
  m_scroll->setWidget(content);
  m_content = content;
  if (old) old->deleteLater();
  KeptScroll::restore(m_scroll->verticalScrollBar(), scrolled);
}

namespace AddDeviceParts {

QWidget* warningBox(const QString& message, QWidget* parent) {
  const HalvixColors c = hv();
  auto* box = new QWidget(parent);
  box->setAttribute(Qt::WA_StyledBackground, true);
  // By a property, not the name: the page names the box for tests.
  box->setProperty("warningBox", true);
  // The selector matches the property, so the frame and fill apply to the box and not to the
  // labels inside it.
  box->setStyleSheet(QStringLiteral("*[warningBox=\"true\"] { background: %1; border: 1px solid %2; border-radius: 12px; }")
                         .arg(DeviceConfigParts::faint(c.alert, 0.10).name(QColor::HexArgb), c.alert.name()));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(10);
  auto* mark = new QLabel(box);
  mark->setPixmap(HalvixControlGlyphs::pixmap(HalvixControlGlyph::warning, 20, c.alert, box->devicePixelRatioF()));
  mark->setAlignment(Qt::AlignTop);
  row->addWidget(mark, 0, Qt::AlignTop);
  auto* label = DeviceConfigParts::label(message, 13, 500, c.alert, box);
  label->setWordWrap(true);
  // Plain text shows characters such as < as they are instead of reading them as markup.
  label->setTextFormat(Qt::PlainText);
  row->addWidget(label, 1);
  return box;
}

QWidget* text(const QString& message, int pixelSize, const QColor& color, QWidget* parent) {
  auto* label = DeviceConfigParts::label(message, pixelSize, 400, color, parent);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace AddDeviceParts
