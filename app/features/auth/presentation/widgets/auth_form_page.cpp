/*
 * Puts an app bar above a scroll area and centres the form's column inside it. The constructor
 * makes the fixed frame without a bar or any fields and does not call build(), so the first call
 * falls to the subclass. build() is expected to begin with resetColumn(), which swaps the bar and
 * empties the column. Navigation goes out through ports(), whose callbacks look the navigator up
 * when they are called.
 */
#include "features/auth/presentation/widgets/auth_form_page.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/navigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kAuthFormMaxWidth = 460;

// Awaits the route and drops its result, which turns a Task<QVariant> into the Task<> that is
// handed to fireAndForget. The task is taken by value so that the coroutine's frame owns it while
// suspended.
QCoro::Task<> authDiscardRoute(QCoro::Task<QVariant> task) { (void)co_await std::move(task); }
}  // namespace

AuthFormPage::AuthFormPage(const QString& objectName, QWidget* parent) : QWidget(parent) {
  setObjectName(objectName);
  m_outer = new QVBoxLayout(this);
  m_outer->setContentsMargins(0, 0, 0, 0);
  m_outer->setSpacing(0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(objectName + QStringLiteral("-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* page = new QWidget;
  page->setAutoFillBackground(false);
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(24, 16, 24, 24);
  m_content = new QWidget(page);
  m_content->setMaximumWidth(kAuthFormMaxWidth);
  row->addStretch(1);
  // The factor 100 against 1 on each side gives the column nearly all the width until its maximum
  // stops it. In a page 1000 wide, 952 remain inside the margins: the column gets 460 and the two
  // stretches share the other 492.
  row->addWidget(m_content, 100);
  row->addStretch(1);
  scroll->setWidget(page);
  m_outer->addWidget(scroll, 1);
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { build(); });
  // A theme change only repaints, since paintEvent() reads the background colour afresh; build()
  // is not run for it.
  HalvixContext::onThemeChanged(this, [this] { update(); });
}

QVBoxLayout* AuthFormPage::resetColumn(const QString& title, const QString& barName) {
  delete m_bar;
  m_bar = new HalvixAppBar(title, nullptr, {}, this);
  m_bar->setObjectName(barName);
  m_outer->insertWidget(0, m_bar);
  // Children are deleted at once, so pointers a subclass kept to its fields dangle until build()
  // sets them again. Only direct children are listed: deeper ones die with their parents and would
  // otherwise be deleted twice.
  qDeleteAll(m_content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
  // Qt refuses a second layout on a widget that still has one, so the old layout must go before
  // the new column is made.
  delete m_content->layout();
  auto* column = new QVBoxLayout(m_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  return column;
}

AuthScreenPorts AuthFormPage::ports() {
  // The callbacks may outlive the page. The guarded pointer turns null with it, and each callback
  // then does nothing, or reports false for isShown.
  QPointer<AuthFormPage> self(this);
  AuthScreenPorts p;
  p.isShown = [self] { return self && Route::of(self) != nullptr; };
  p.replaceRoute = [self](const QString& route, const QVariant& arguments) {
    if (Navigator* nav = self ? Navigator::of(self) : nullptr)
      fireAndForget(authDiscardRoute(nav->pushReplacement(route, arguments)), QStringLiteral("auth.route"));
  };
  p.pushRoute = [self](const QString& route) {
    if (Navigator* nav = self ? Navigator::of(self) : nullptr)
      fireAndForget(authDiscardRoute(nav->push(route)), QStringLiteral("auth.push"));
  };
  p.popToSignIn = [self] {
    if (Navigator* nav = self ? Navigator::of(self) : nullptr) nav->popUntil(Navigator::withName(QStringLiteral("/login")));
  };
  return p;
}

QToolButton* AuthFormPage::addEye(HalvixTextField* field, const QString& objectName) {
  auto* eye = new QToolButton;
  eye->setObjectName(objectName);
  eye->setAutoRaise(true);
  eye->setIconSize(QSize(20, 20));
  eye->setCursor(Qt::PointingHandCursor);
  field->setSuffix(eye);
  return eye;
}

void AuthFormPage::showText(HalvixTextField* field, bool shown) {
  field->setRevealed(shown);
}

void AuthFormPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), hv(this).bg);
}
