/*
 * Shows a loading state and, after a frame, hands over to the products page, through the Navigator
 * found from this widget or else through the app-wide one.
 */
#include "features/products/presentation/screens/my_product_screen.h"

#include "core/design_system/widgets/halvix_feedback.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/frame_callbacks.h"
#include "core/shared/navigation/navigator.h"
#include "features/products/presentation/screens/products_screens.h"
#include "l10n/keys/comm.h"

#include <QPointer>
#include <QVBoxLayout>

MyProductScreen::MyProductScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("my-product-screen"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new HalvixLoadingState(AppLocalizations::of(this).text(tx::commAuthLoading)));
  QPointer<MyProductScreen> self(this);
  // The route builder creates this page without a parent, so looking up a Navigator from it has to
  // wait until it has been placed.
  FrameCallbacks::instance().addPostFrameCallback(this, [self] {
    if (!self) return;
    const QString route = QString::fromLatin1(ProductsScreen::route);
    if (Navigator* nav = Navigator::of(self)) {
      // The replacement may delete this page while the coroutine waits, so it holds its own
      // navigator pointer and route name and uses nothing of the page.
      fireAndForget([](QPointer<Navigator> navigator, QString name) -> QCoro::Task<> {
        if (!navigator) co_return;
        const QVariant result = co_await navigator->pushReplacement(name);
        Q_UNUSED(result);
      }(QPointer<Navigator>(nav), route), QStringLiteral("products.forward"));
    } else if (AppNavigator* app = AppNavigator::key()) {
      app->pushNamed(route);
    }
  });
}
