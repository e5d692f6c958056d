/*
 * Draws the drawer's account row and the sheet of saved accounts that a click on it opens. The
 * header owns an AccountSwitcher and gives it callbacks for the sheet, the drawer and the
 * navigator; the switcher does the work and emits `changed`, on which the header renders again and
 * an open sheet rebuilds its rows. A click goes to the switcher first, which refreshes the
 * accounts and then calls back to open the sheet. Much of this finishes after an await or a queued
 * call, so callbacks hold guarded pointers and test them on arrival.
 */
#include "shell/dashboard/account_header.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "shell/dashboard/account_switcher.h"
#include "shell/dashboard/dashboard_layouts.h"
#include "l10n/keys/core.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Awaits the sheet's task and drops its QVariant, which gives openSheet a task without a result to
// pass to fireAndForget.
QCoro::Task<> headerDiscard(QCoro::Task<QVariant> task) { co_await std::move(task); }

// An empty initial becomes nullopt, so the avatar is told that there is none instead of being
// given empty text.
std::optional<QString> headerInitial(const QString& name) {
  const QString initial = AccountSwitcher::initialOf(name);
  return initial.isEmpty() ? std::nullopt : std::optional<QString>(initial);
}

// Removing an account signs it out and forgets it here: asked first.
QCoro::Task<> confirmRemoval(QPointer<QWidget> context, QPointer<AccountSwitcher> switcher, SavedAccount account) {
  // The guarded pointers and the account are parameters by value, so the coroutine keeps its own
  // copies while the dialog is open; references could dangle once the click handler has returned.
  if (!context) co_return;
  const AppLocalizations& t = AppLocalizations::of(context);
  const QString title = t.text(tx::coreRemoveAccountTitle);
  const QString confirm = t.text(tx::coreRemoveAccountConfirm);
  auto* body = new HalvixTextLabel;
  body->setObjectName(QStringLiteral("account-remove-body"));
  body->setTextFormat(Qt::PlainText);
  body->setWordWrap(true);
  body->setText(t.text(tx::coreRemoveAccountBody, account.label()));
  HalvixPaint::styleLabel(body, HalvixPaint::font(QStringLiteral("Inter"), 400, 14), hv(context).text);
  HalvixDialogOptions options;
  options.confirmVariant = HalvixButtonVariant::danger;
  const std::optional<bool> answer = co_await HalvixDialog::show<bool>(context, title, body, confirm, std::move(options));
  // No answer counts as a refusal, the same as false. The switcher is tested again because the
  // header that owns it may have been destroyed while the dialog was waiting.
  if (!answer.value_or(false) || !switcher) co_return;
  co_await switcher->removeAccount(std::move(account));
}

QLabel* headerLabel(const char* name, QWidget* parent) {
  auto* l = new HalvixTextLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  // Names and e-mails come from account data; as plain text, a name such as "<b>Al</b>" shows its
  // characters and is not taken as markup.
  l->setTextFormat(Qt::PlainText);
  return l;
}

// The sheet: the saved accounts, then "Add account".
class AccountSheet final : public QWidget {
public:
  AccountSheet(AccountSwitcher* switcher, std::function<void()> closeDrawer)
      : m_switcher(switcher), m_closeDrawer(std::move(closeDrawer)) {
    setObjectName(QStringLiteral("account-switcher-sheet"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 8);
    m_column->setSpacing(2);
    // The connection has the sheet as its context, so it ends with the sheet; until then a removal
    // or a refresh shows up in the open sheet without reopening it.
    connect(switcher, &AccountSwitcher::changed, this, [this] { rebuild(); });
    rebuild();
  }

private:
  void rebuild() {
    // Runs again on each `changed`, so the old rows must go first or the accounts would be listed
    // twice. If the switcher has gone, the column stays empty.
    DashboardLayouts::clear(m_column);
    if (!m_switcher) return;
    const AppLocalizations& t = AppLocalizations::of(this);
    const HalvixColors c = hv(this);
    if (m_switcher->accounts().isEmpty()) {
      auto* empty = headerLabel("account-switcher-empty", this);
      empty->setText(t.text(tx::coreAccountsEmpty));
      empty->setWordWrap(true);
      HalvixPaint::styleLabel(empty, HalvixPaint::font(QStringLiteral("Inter"), 400, 14), c.textMuted);
      m_column->addWidget(empty);
    }
    for (const auto& account : m_switcher->accounts()) m_column->addWidget(row(account, t, c));
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette pal = divider->palette();
    pal.setColor(QPalette::Window, c.border);
    divider->setPalette(pal);
    m_column->addWidget(divider);
    auto* add = new QToolButton(this);
    add->setObjectName(QStringLiteral("account-add"));
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add->setAutoRaise(true);
    add->setIcon(NavGlyphs::icon(QStringLiteral("add"), 20, c.text));
    add->setText(t.text(tx::coreAddAccount));
    add->setCursor(Qt::PointingHandCursor);
    // The handler holds its own guarded pointer to the switcher and tests it at the click, since
    // the switcher belongs to the header and not to this sheet.
    QPointer<AccountSwitcher> switcher(m_switcher.data());
    connect(add, &QToolButton::clicked, this, [switcher] {
      if (switcher) fireAndForget(switcher->addAccount(), QStringLiteral("account_switcher.add"));
    });
    m_column->addWidget(add);
  }

  // Builds one account's row as a button with an avatar, one or two lines of text and a trailing
  // part. The active account ends in a check mark and gets no handlers; another account gets a
  // remove button inside the row and a click on the row that switches to it. Needs a live
  // m_switcher, which rebuild has tested.
  QWidget* row(const SavedAccount& account, const AppLocalizations& t, const HalvixColors& c) {
    const bool active = m_switcher->isActive(account);
    auto* row = new QToolButton(this);
    // The user id makes the name differ between accounts, so a single row can be found by it.
    row->setObjectName(QStringLiteral("account-row:") + account.userId);
    row->setAutoRaise(true);
    row->setMinimumHeight(56);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->setCursor(active ? Qt::ArrowCursor : Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 6, 8, 6);
    layout->setSpacing(12);
    layout->addWidget(new HalvixAvatar(headerInitial(account.label()), QImage(), 36, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = headerLabel("account-row-title", row);
    title->setText(account.label());
    HalvixPaint::styleLabel(title, HalvixPaint::font(QStringLiteral("Inter"), active ? 700 : 500, 14), c.text);
    texts->addWidget(title);
    // The label may itself be the e-mail; the second line is left out then, so the same address is
    // not shown twice.
    if (!account.email.isEmpty() && account.email != account.label()) {
      auto* email = headerLabel("account-row-email", row);
      email->setText(account.email);
      HalvixPaint::styleLabel(email, HalvixPaint::font(QStringLiteral("Inter"), 400, 12), c.textMuted);
      texts->addWidget(email);
    }
    layout->addLayout(texts, 1);
    QPointer<AccountSwitcher> switcher(m_switcher.data());
    if (active) {
      auto* check = new QLabel(row);
      check->setObjectName(QStringLiteral("account-row-active"));
      check->setPixmap(NavGlyphs::pixmap(QStringLiteral("check"), 20, c.primary, devicePixelRatioF()));
      layout->addWidget(check);
      // Returning before the connections below is what keeps the active account from being
      // switched to or removed from this sheet.
      return row;
    }
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("account-remove:") + account.userId);
    remove->setAutoRaise(true);
    remove->setIcon(NavGlyphs::icon(QStringLiteral("close"), 18, c.textMuted));
    remove->setToolTip(t.text(tx::coreRemoveFromDevice));
    remove->setAccessibleName(t.text(tx::coreRemoveFromDevice));
    layout->addWidget(remove);
    QPointer<QWidget> self(this);
    // The account is captured by value, because the switcher replaces its list on a refresh and a
    // reference into the old one would dangle. Clicks during a switch are ignored, so that a
    // removal doesn't start in the middle of it.
    connect(remove, &QToolButton::clicked, this, [self, switcher, account] {
      if (switcher && !switcher->isSwitching())
        fireAndForget(confirmRemoval(self, switcher, account), QStringLiteral("account_switcher.remove"));
    });
    auto closeDrawer = m_closeDrawer;
    QPointer<QWidget> sheet(this);
    connect(row, &QToolButton::clicked, this, [sheet, switcher, account, closeDrawer] {
      if (!switcher || switcher->isSwitching()) return;
      // Later, outside this row's own click: closing the sheet deletes it.
      QMetaObject::invokeMethod(
          qApp,
          [sheet, switcher, account, closeDrawer] {
            // The sheet may already be gone when this queued call runs. There is nothing to pop
            // then, but the drawer still closes and the switch still goes ahead.
            if (Navigator* nav = sheet ? Navigator::of(sheet) : nullptr) {
              // Pops only while the sheet is the current route; otherwise this would close
              // whatever page or dialog lies on top of it.
              if (nav->currentName() == QLatin1String(AccountHeader::sheetName)) nav->pop();
            }
            if (closeDrawer) closeDrawer();
            // Tested a second time, since the click's own test was made before the event loop came
            // round.
            if (switcher) fireAndForget(switcher->switchTo(account), QStringLiteral("account_switcher.switch"));
          },
          Qt::QueuedConnection);
    });
    return row;
  }

  QPointer<AccountSwitcher> m_switcher;
  std::function<void()> m_closeDrawer;
  QVBoxLayout* m_column = nullptr;
};
}  // namespace

AccountHeader::AccountHeader(AccountHeaderPorts ports, QWidget* parent) : QWidget(parent), m_ports(std::move(ports)) {
  setObjectName(QStringLiteral("drawer-account-header"));
  setCursor(Qt::PointingHandCursor);
  HalvixAccessibility::pressedByClick(this);
  // The switcher's coroutines can resume after this widget is destroyed, so its callbacks go
  // through a guarded pointer and do nothing, or return null, once the header is gone.
  QPointer<AccountHeader> self(this);
  AccountSwitcherPorts switcherPorts;
  switcherPorts.openSheet = [self] {
    if (self) self->openSheet();
  };
  switcherPorts.closeSheet = [self] {
    if (self) self->closeSheet();
  };
  switcherPorts.closeDrawer = [self] {
    if (self && self->m_ports.closeDrawer) self->m_ports.closeDrawer();
  };
  switcherPorts.ownNavigator = [self]() -> AppNavigator* { return self ? Navigator::of(self) : nullptr; };
  // The showMessage and rebuildSheet ports stay unset: messages then go to MessageService, and the
  // sheet refreshes through `changed`. As a child, the switcher is deleted with the header.
  m_switcher = new AccountSwitcher(std::move(switcherPorts), this);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 18, 12, 14);
  row->setSpacing(12);
  m_avatarSlot = new QVBoxLayout;
  m_avatarSlot->setContentsMargins(0, 0, 0, 0);
  row->addLayout(m_avatarSlot);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  m_name = headerLabel("drawer-account-name", this);
  m_email = headerLabel("drawer-account-email", this);
  // With an ignored width hint, a long name or e-mail can't widen the drawer; the labels take the
  // width that the layout has left.
  m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  m_email->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  texts->addWidget(m_name);
  texts->addWidget(m_email);
  row->addLayout(texts, 1);
  m_expand = new QLabel(this);
  m_expand->setFixedSize(18, 18);
  row->addWidget(m_expand);
  connect(m_switcher, &AccountSwitcher::changed, this, [this] { render(); });
  HalvixContext::onThemeChanged(this, [this] { render(); });
  // Started last, when the labels exist and `changed` is connected, because load reports what it
  // finds only through that signal.
  fireAndForget(m_switcher->load(), QStringLiteral("account_header.load"));
}

QString AccountHeader::shownName() const { return m_switcher->shownName(); }

// Empty when the e-mail already stands in the name's place. With no display name, shownName gives
// the e-mail, the two are equal, and render hides the second line.
QString AccountHeader::shownEmail() const {
  const QString email = m_switcher->email();
  return email.isEmpty() || email == shownName() ? QString() : email;
}

void AccountHeader::render() {
  const HalvixColors c = hv(this);
  // The initial is passed to the avatar's constructor, so each render makes a new avatar. The old
  // one leaves the layout and is deleted at once, which keeps a single avatar in the slot.
  if (m_avatar) {
    m_avatarSlot->removeWidget(m_avatar);
    delete m_avatar;
  }
  m_avatar = new HalvixAvatar(headerInitial(shownName()), QImage(), 40, this);
  m_avatarSlot->addWidget(m_avatar);
  const QFont nameFont = HalvixPaint::font(QStringLiteral("Inter"), 700, 15);
  HalvixPaint::styleLabel(m_name, nameFont, c.text);
  m_name->setText(shownName());
  HalvixPaint::styleLabel(m_email, HalvixPaint::font(QStringLiteral("Inter"), 400, 12), c.textMuted);
  m_email->setText(shownEmail());
  m_email->setVisible(!shownEmail().isEmpty());
  m_expand->setPixmap(NavGlyphs::pixmap(QStringLiteral("expand"), 18, c.textMuted, devicePixelRatioF()));
}

void AccountHeader::mouseReleaseEvent(QMouseEvent* event) {
  // The widget that took the press also gets the release when the pointer has left it; the test
  // lets the user drag off the header to cancel.
  if (rect().contains(event->position().toPoint()))
    fireAndForget(m_switcher->openSwitcher(), QStringLiteral("account_header.open"));
}

void AccountHeader::openSheet() {
  Navigator* nav = Navigator::of(this);
  // m_sheet is set while the sheet's content lives and turns null when it is deleted, so a second
  // click can't stack another sheet on the first.
  if (!nav || m_sheet) return;
  QPointer<AccountHeader> self(this);
  QPointer<AccountSwitcher> switcher(m_switcher);
  auto closeDrawer = m_ports.closeDrawer;
  const QString title = AppLocalizations::of(this).text(tx::coreAccounts);
  const int height = nav->height();
  // The builder works from captured values, the title and height among them, so it can run without
  // the header. The header is needed only to record the content in m_sheet.
  Route::Builder builder = [self, switcher, closeDrawer, title, height](Route&) -> QWidget* {
    auto* content = new AccountSheet(switcher.data(), closeDrawer);
    if (self) self->m_sheet = content;
    return HalvixBottomSheet::buildPanel(content, title, false, height);
  };
  fireAndForget(headerDiscard(nav->showSheet(std::move(builder), QString::fromLatin1(sheetName))),
                QStringLiteral("account_header.sheet"));
}

void AccountHeader::closeSheet() {
  Navigator* nav = Navigator::of(this);
  // A header that finds no navigator above itself falls back to the app-wide one; the cast gives
  // null when that is absent or of another type.
  if (!nav) nav = dynamic_cast<Navigator*>(AppNavigator::key());
  if (nav && nav->currentName() == QLatin1String(sheetName)) nav->pop();
  // Cleared at once, without waiting for the content to be deleted, so that openSheet can open a
  // new sheet straight away.
  m_sheet = nullptr;
}
