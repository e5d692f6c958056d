/*
 * Turns the connectivity mode into an icon, a tone and a text, all decided in render(). It runs
 * when the controller changes, when the theme does, and when the banner is placed in a parent. The
 * icon name doubles as the state: while it is empty the banner is hidden, reports no text and
 * paints nothing.
 */
#include "core/shared/widgets/hv_connection_banner.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "l10n/keys/core.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

HvConnectionBanner::HvConnectionBanner(bool showReconnecting, QString reconnectingText,
                                       ConnectivityController* controller, QWidget* parent)
    : QWidget(parent),
      m_showReconnecting(showReconnecting),
      m_reconnectingText(std::move(reconnectingText)),
      m_controller(controller ? controller : &ConnectivityController::instance()) {
  setObjectName(QStringLiteral("connection-banner"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 10, 14, 10);
  row->setSpacing(10);
  m_iconLabel = new QLabel(this);
  m_iconLabel->setFixedSize(18, 18);
  row->addWidget(m_iconLabel, 0, Qt::AlignTop);
  m_text = new HalvixTextLabel(this);
  m_text->setObjectName(QStringLiteral("connection-banner-text"));
  // The reconnect text comes from the caller and is shown literally, not read as markup.
  m_text->setTextFormat(Qt::PlainText);
  m_text->setWordWrap(true);
  row->addWidget(m_text, 1);
  if (m_controller) connect(m_controller, &ChangeNotifier::changed, this, [this] { render(); });
  HalvixContext::onThemeChanged(this, [this] { render(); });
}

bool HvConnectionBanner::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // A banner rendered before it had a parent was kept from showing, so placing it in a page must
  // render again.
  if (event->type() == QEvent::ParentChange && parentWidget()) render();
  return handled;
}

// The label keeps its last words while the banner is hidden, so the icon decides, not the label.
QString HvConnectionBanner::shownText() const { return m_icon.isEmpty() ? QString() : m_text->text(); }

void HvConnectionBanner::render() {
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  // The controller is held weakly; once it is gone the mode counts as online.
  const ConnMode mode = m_controller ? m_controller->mode() : ConnMode::online;
  QString text;
  // Local-only and offline come before the reconnect notice: a screen that asks for it while
  // offline still shows the offline text.
  if (mode == ConnMode::localOnly) {
    m_tone = c.warning;
    m_icon = QStringLiteral("wifi_tethering");
    text = t.text(tx::coreBannerLocalMode);
  } else if (mode == ConnMode::offline) {
    m_tone = c.textMuted;
    m_icon = QStringLiteral("cloud_off");
    text = t.text(tx::coreBannerOffline);
  } else if (m_showReconnecting) {
    m_tone = c.warning;
    m_icon = QStringLiteral("sync_problem");
    text = m_reconnectingText.isEmpty() ? t.text(tx::coreBannerReconnecting) : m_reconnectingText;
  } else {
    m_icon.clear();
  }
  // Shown only inside a page: without a parent yet it would open as a
  // window of its own (and take the keyboard's window away).
  if (m_icon.isEmpty() || parentWidget()) setVisible(!m_icon.isEmpty());
  if (m_icon.isEmpty()) return;
  m_iconLabel->setPixmap(NavGlyphs::pixmap(m_icon, 18, m_tone, devicePixelRatioF()));
  HalvixPaint::styleLabel(m_text, HalvixPaint::font(QStringLiteral("Inter"), 600, 13), c.text);
  m_text->setText(text);
  // Frame and ground are painted from the tone, which may have changed without any change in size.
  update();
}

void HvConnectionBanner::paintEvent(QPaintEvent*) {
  if (m_icon.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(HalvixPaint::withAlpha(m_tone, 0.5), 1));
  p.setBrush(HalvixPaint::withAlpha(m_tone, 0.12));
  // Moved in by half a pixel, so the one pixel frame is not cut at the widget's edge.
  p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
