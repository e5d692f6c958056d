#include "shell/navigation/shell_design_ports.h"

#include "core/design_system/halvix_texts.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "core/services/app_lock/app_lock.h"
#include "core/shared/navigation/app_layer.h"
#include "core/shared/navigation/navigator.h"

#include <QPointer>

namespace {

// Dialogs and sheets are routes of the navigator that holds the caller: the
// back action, the barrier and the route observers treat them like any route.
// Outside a navigator, and for snack bars, the in-window layers.
class NavigatorOverlayPresenter final : public HalvixOverlayPresenter {
public:
  QCoro::Task<QVariant> present(QWidget* context, Request request) override {
    // Nothing opens above the lock: a panel asked for meanwhile waits for
    // the unlock, and goes with the account when it signs out instead.
    if (AppLock::instance().holdsTheApp()) {
      QPointer<QWidget> alive(context);
      Completer<bool> opened;
      AppLock::instance().whenOpen(
          nullptr, [opened]() mutable { opened.complete(true); }, [opened]() mutable { opened.complete(false); });
      const bool open = co_await opened.future();
      if (!open || !alive) co_return QVariant();
    }
    Navigator* navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) co_return co_await HalvixOverlayPresenter::inWindow().present(context, std::move(request));
    QPointer<Navigator> nav(navigator);
    Route::Builder builder = [nav, build = std::move(request.build)](Route& route) -> QWidget* {
      const Route* self = &route;
      return build([nav, self](const QVariant& result) {
        // Only the route that is on top leaves; a late close does nothing.
        if (nav && nav->currentRoute() == self) nav->pop(result);
      });
    };
    if (request.kind == Kind::dialog)
      co_return co_await navigator->showDialog(std::move(builder), request.name, request.dismissible);
    co_return co_await navigator->showSheet(std::move(builder), request.name, request.dismissible);
  }

  void showSnackBar(QWidget* context, QWidget* bar, Millis duration) override {
    if (AppLock::instance().holdsTheApp()) {
      bar->hide();
      QPointer<QWidget> where(context);
      QPointer<QWidget> held(bar);
      AppLock::instance().whenOpen(
          bar,
          [where, held, duration] {
            if (where) HalvixOverlayPresenter::inWindow().showSnackBar(where, held, duration);
            else delete held.data();
          },
          [held] { delete held.data(); });
      return;
    }
    HalvixOverlayPresenter::inWindow().showSnackBar(context, bar, duration);
  }
};

HalvixAppBar::Navigation navigatorBackNavigation() {
  HalvixAppBar::Navigation navigation;
  navigation.canPop = [](const QWidget* bar) {
    const Navigator* nav = Navigator::of(bar);
    return nav && nav->canPop();
  };
  navigation.maybePop = [](QWidget* bar) {
    QPointer<Navigator> nav = Navigator::of(bar);
    if (!nav) return;
    fireAndForget([](QPointer<Navigator> n) -> QCoro::Task<> {
      if (n) co_await n->maybePop();
    }(nav), QStringLiteral("HalvixAppBar.back"));
  };
  return navigation;
}

}  // namespace

// What the shell handed the design system in this root.
class ShellDesignPortsState {
public:
  bool installed = false;
  NavigatorOverlayPresenter presenter;
};

void ShellDesignPorts::install() {
  auto& state = AppRoot::current().get<ShellDesignPortsState>();
  if (state.installed) return;
  state.installed = true;

  AppLocalizationScope& scope = AppLocalizationScope::instance();
  HalvixTexts::instance().setSource({[]() -> const AppLocalizations& { return AppLocalizationScope::instance().current(); },
                                     [] { return AppLocalizationScope::instance().locale().toQLocale(); }});
  QObject::connect(&scope, &AppLocalizationScope::changed, &HalvixTexts::instance(),
                   [] { HalvixTexts::instance().notifyChanged(); });

  HalvixOverlayPresenter::setDefault(&state.presenter);
  HalvixAppBar::setDefaultNavigation(navigatorBackNavigation());
  // A message floats at the foot of its layer, which holds the pages (and
  // ends above a screened call's card).
  HalvixSnackbar::setDockFinder([](QWidget* within) -> HalvixSnackbar::Dock {
    AppLayer* layer = AppLayer::named(QStringLiteral("snack-bar-band"));
    if (!layer || !within->isAncestorOf(layer)) return {};
    return {layer};
  });
}
