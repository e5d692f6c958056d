/*
 * Shows a card for each wallet balance and lets the user start a wallet in a further currency or
 * go to the transfer page. WalletState holds the data, and its `changed` signal, a theme change or
 * a language change runs render(), which puts a freshly built page into the body: spinner, error
 * text or list. A tap on a card and a pick in the currency sheet both end in openDetail(). Async
 * work is started through fireAndForget, and callbacks that can outlive the screen hold a QPointer
 * and test it before use.
 */
#include "features/wallet/presentation/screens/wallet_screen.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_wallet_card.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/while_shown.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/wallet/domain/wallet_format.h"
#include "features/wallet/presentation/widgets/wallet_page_parts.h"
#include "l10n/keys/common.h"
#include "l10n/keys/wallet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace {

// Runs `onTap` when the watched widget is clicked.
class WalletCardTap final : public QObject {
public:
  // The filter is a child of the widget it watches, so Qt deletes it together with the card and
  // buildList() need not keep the pointer.
  WalletCardTap(QWidget* target, std::function<void()> onTap) : QObject(target), m_onTap(std::move(onTap)) {
    target->installEventFilter(this);
    target->setCursor(Qt::PointingHandCursor);
    HalvixAccessibility::pressedByClick(target);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The tap fires on release of the left button, and returning true keeps that release from the
    // card itself. Presses, other buttons and all other events go on to the base class.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      if (m_onTap) m_onTap();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<void()> m_onTap;
};

// The colour is drawn into the icon, so an icon follows a theme change only because render()
// builds the buttons again.
QIcon walletIcon(const char* asset, const QColor& color) {
  return QIcon(HalvixGlyphs::cachedSvg(QString::fromLatin1(asset), 18, color, 2.0));
}

}  // namespace

void WalletScreen::registerRoute() {
  // The builder uses neither the target nor the route. A screen opened this way gets the
  // constructor's defaults and so loads its own balances.
  AppRoutes::setScreenBuilder(QStringLiteral("WalletScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new WalletScreen; });
}

WalletScreen::WalletScreen(bool loadNow, QWidget* parent) : QWidget(parent), m_state(new WalletState(this)) {
  setObjectName(QStringLiteral("wallet-screen"));
  m_body = new WalletFade;
  m_body->setObjectName(QStringLiteral("wallet-body"));
  QPointer<WalletScreen> self(this);
  DashboardScaffoldOptions options;
  options.titleText = tx::walletTitle;
  options.currentRoute = QString::fromLatin1(route);
  options.body = m_body;
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);
  // All three sources of change are connected before the first render and before load(), so a
  // change signalled early in loading is still drawn. With `this` as the context, the connections
  // end with the screen.
  connect(m_state, &WalletState::changed, this, [this] { render(); });
  HalvixContext::onThemeChanged(this, [this] { render(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { render(); });
  render();
  // With `loadNow` false neither the first load nor the refresh on return is set up, so balances
  // handed in through the state are not replaced by fetched ones.
  if (!loadNow) return;
  fireAndForget(m_state->load(), QStringLiteral("wallet.load"));
  // Back from a transfer, a top-up or a currency's page: the balances there
  // may have moved, so the cards are read again rather than kept.
  WhileShown::attach(this, [self, first = true](bool shown) mutable {
    if (!shown || !self) return;
    // The first "shown" report is the opening of the screen, which load() above already serves.
    // Hidden reports return earlier and leave `first` alone, so the sequence shown, hidden, shown
    // gives one skip and then one refresh.
    if (first) {
      first = false;
      return;
    }
    fireAndForget(self->m_state->refresh(), QStringLiteral("wallet.refresh"));
  });
}

void WalletScreen::render() {
  const HalvixColors c = hv(this);
  // The order of the tests sets what wins: loading hides an earlier error, and an error hides the
  // cards.
  if (m_state->isLoading()) {
    auto* spinner = new HalvixSpinner(28);
    spinner->setObjectName(QStringLiteral("wallet-loading"));
    m_body->showPage(walletCentered({spinner}));
    return;
  }
  if (const auto& error = m_state->error()) {
    m_body->showPage(walletCentered({walletText(*error, c.alert, 13, 400, "wallet-error")}));
    return;
  }
  m_body->showPage(buildList());
}

// Builds the whole list page anew from the current state and returns the scroll area around it.
// Nothing in it is updated in place, so text, colours and balances stay right only through another
// render().
QWidget* WalletScreen::buildList() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QPointer<WalletScreen> self(this);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("wallet-list"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 24);
  column->setSpacing(14);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(10);
  if (m_state->canAddWallet()) {
    auto* add = new HalvixButton(t.text(tx::walletAddWalletButton), [self] {
      if (self) fireAndForget(self->addWallet(), QStringLiteral("wallet.add"));
    }, HalvixButtonVariant::primary, HalvixButtonSize::md);
    add->setObjectName(QStringLiteral("wallet-add"));
    add->setIcon(walletIcon("assets/icons/plus.svg", c.onPrimary));
    actions->addWidget(add);
  }
  auto* send = new HalvixButton(t.text(tx::walletSendMoneyButton), [self] {
    // One test covers both a screen that is gone and a screen without a navigator; in either case
    // the click does nothing.
    if (auto* nav = self ? Navigator::of(self) : nullptr) nav->pushNamed(QStringLiteral("/dashboard/wallet/transfer"));
  }, HalvixButtonVariant::ghost, HalvixButtonSize::md);
  send->setObjectName(QStringLiteral("wallet-send"));
  send->setIcon(walletIcon("assets/icons/send.svg", c.primary));
  actions->addWidget(send);
  actions->addStretch(1);
  column->addLayout(actions);
  const QString locale = t.localeName();
  for (const WalletBalance& w : m_state->wallets()) {
    // The upper-case form is used throughout: "usd" gives the card name "wallet-card-USD", selects
    // the number format and symbol, and is what the detail page receives.
    const QString code = w.currencyIso.toUpper();
    // A balance has no card number: the card shows none rather than a made-up one.
    auto* card = new HalvixWalletCard(WalletFormat::number(w.amountMinor, code, locale), code, QString(),
                                      WalletFormat::cardSymbol(code));
    card->setObjectName(QStringLiteral("wallet-card-") + code);
    card->setAccessibleName(WalletFormat::number(w.amountMinor, code, locale));
    card->setMaximumWidth(520);
    // The size hint as minimum height keeps many cards from being squeezed into a short window;
    // the page scrolls instead.
    card->setMinimumHeight(card->sizeHint().height());
    // `code` is captured by value because the loop variable is gone by the time of a tap.
    new WalletCardTap(card, [self, code] {
      if (self) self->openDetail(code);
    });
    column->addWidget(card);
  }
  column->addStretch(1);
  QScrollArea* scroll = clearScrollArea(content);
  scroll->setObjectName(QStringLiteral("wallet-scroll"));
  return scroll;
}

void WalletScreen::openDetail(const QString& code) {
  if (auto* nav = Navigator::of(this)) nav->pushNamedWith(QStringLiteral("/dashboard/wallet/detail"), QVariant(code));
}

// Nothing is created here: a pick only opens the detail page for that currency. The method
// suspends twice, at the currency request and while the sheet is open, and the screen may be
// destroyed during either wait, so `self` is tested after each one before any member is touched.
QCoro::Task<> WalletScreen::addWallet() {
  QPointer<WalletScreen> self(this);
  const QString country = WalletFormat::deviceCountry();
  const QStringList available = co_await BillingService::availableCurrencies(country);
  if (!self) co_return;
  // The state narrows the currencies offered for the device's country to those that can still be
  // added. When none is left the method ends without opening a sheet.
  const QStringList codes = m_state->addableFrom(available);
  if (codes.isEmpty()) co_return;
  // `codes` is copied into the builder, so the rows do not depend on later changes in the state.
  HalvixBottomSheet::ContentBuilder build = [self, codes](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    const AppLocalizations& t = AppLocalizations::of(self);
    const HalvixColors c = hv(self);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("wallet-add-sheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 0, 8, 8);
    column->setSpacing(4);
    for (const QString& code : codes) {
      auto* row = new QWidget;
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(12);
      auto* icon = new QLabel;
      icon->setPixmap(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/wallet.svg"), 20, c.primary, 2.0));
      line->addWidget(icon);
      line->addWidget(walletText(code, c.text, 12, 600), 1);
      auto* tile = new HvSurface(row);
      tile->setObjectName(QStringLiteral("wallet-add-") + code);
      tile->setPadding(QMargins(12, 10, 12, 10));
      // Closing with a value is what resumes addWallet(): a tap on the USD tile closes with "USD",
      // which becomes `picked` below.
      tile->setOnTap([close, code] { close(QVariant(code)); });
      column->addWidget(tile);
    }
    // Cancel closes with an empty string, which is a value too, so it passes the `picked` test and
    // is stopped by the isEmpty() test at the end.
    auto* cancel = new HalvixButton(t.text(tx::commonCancel), [close] { close(QVariant(QString())); },
                                    HalvixButtonVariant::ghost, HalvixButtonSize::sm);
    cancel->setObjectName(QStringLiteral("wallet-add-cancel"));
    cancel->setFullWidth(true);
    column->addWidget(cancel);
    return content;
  };
  const std::optional<QVariant> picked =
      co_await HalvixBottomSheet::show<QVariant>(this, std::move(build), AppLocalizations::of(this).text(tx::walletAddWalletButton));
  // Three outcomes are told apart: no value at all ends here, "" from Cancel opens nothing, and a
  // code such as "EUR" goes to openDetail().
  if (!self || !picked) co_return;
  const QString code = picked->toString();
  if (!code.isEmpty()) openDetail(code);
}
