#include "core/shared/navigation/placeholder_screen.h"

#include "core/design_system/halvix_context.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

PlaceholderScreen::PlaceholderScreen(const QString& screen, const QString& route, const QVariant& input,
                                     QWidget* parent)
    : QWidget(parent), m_screen(screen), m_route(route), m_input(input) {
  setObjectName(QStringLiteral("placeholder-screen"));
  auto* layout = new QVBoxLayout(this);
  layout->setAlignment(Qt::AlignCenter);
  m_title = new QLabel(this);
  m_title->setObjectName(QStringLiteral("placeholder-route"));
  m_title->setTextFormat(Qt::PlainText);
  m_title->setAlignment(Qt::AlignCenter);
  m_title->setText(route.isEmpty() ? screen : route);
  m_detail = new QLabel(this);
  m_detail->setObjectName(QStringLiteral("placeholder-screen-name"));
  m_detail->setTextFormat(Qt::PlainText);
  m_detail->setAlignment(Qt::AlignCenter);
  m_detail->setText(screen);
  layout->addWidget(m_title);
  layout->addWidget(m_detail);
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
}

void PlaceholderScreen::restyle() {
  const auto colors = hv(this);
  QPalette p = m_title->palette();
  p.setColor(QPalette::WindowText, colors.text);
  m_title->setPalette(p);
  p.setColor(QPalette::WindowText, colors.textMuted);
  m_detail->setPalette(p);
  m_title->setFont(HalvixContext::textTheme().titleLarge.font());
  m_detail->setFont(HalvixContext::textTheme().bodyMedium.font());
  update();
}

void PlaceholderScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), hv(this).bg);
}
