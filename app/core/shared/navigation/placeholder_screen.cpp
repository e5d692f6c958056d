#include "core/shared/navigation/placeholder_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_texts.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/navigator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

PlaceholderScreen::PlaceholderScreen(const QString& screen, const QString& route, const QVariant& input,
                                     QWidget* parent)
    : QWidget(parent), m_screen(screen), m_route(route), m_input(input) {
  setObjectName(QStringLiteral("placeholder-screen"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch();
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
  layout->addStretch();
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
}

void PlaceholderScreen::addAppBar() {
  if (m_bar) return;
  // Its own back arrow: a page opened from the bottom bar is the only one on
  // the stack, and there back leads home instead of doing nothing.
  HalvixIconButtonOptions back;
  back.icon = HalvixGlyphs::icon(HalvixGlyph::arrowBack);
  back.followsReading = true;
  back.size = 40;
  back.tooltip = HalvixTexts::current().commonBack();
  back.onPressed = [this] { goBack(); };
  m_back = new HalvixIconButton(back);
  m_back->setObjectName(QStringLiteral("halvix-app-bar-back"));
  m_bar = new HalvixAppBar(QString(), m_back, {}, this);
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_bar);
  // The keyboard goes to its bar's controls; the page itself is no stop.
  setFocusPolicy(Qt::NoFocus);
}

void PlaceholderScreen::goBack() {
  const QPointer<Navigator> nav = Navigator::of(this);
  if (nav && nav->canPop()) {
    fireAndForget([](QPointer<Navigator> n) -> QCoro::Task<> {
      if (n) co_await n->maybePop();
    }(nav), QStringLiteral("PlaceholderScreen.back"));
    return;
  }
  AppNavigator* target = nav ? static_cast<AppNavigator*>(nav.data()) : AppNavigator::key();
  if (target) target->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
}

void PlaceholderScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Keys reach the page once it is shown, so Escape works without a click.
  if (m_bar && !isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
}

void PlaceholderScreen::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && m_bar) {
    event->accept();
    goBack();
    return;
  }
  QWidget::keyPressEvent(event);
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
