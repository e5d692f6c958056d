/*
 * Shows the signed-in user's account on three tabs: the profile form, the password, and links to
 * security pages. AccountController holds the state and does the work; its signals bring the page
 * back to showState, which redraws the widgets, or to fillForm, which also overwrites the input
 * fields. Typed text goes the other way, from each field's callback to the controller, unless
 * m_filling says that the page itself is writing. The widgets are made late, in ensureBuilt and
 * buildTab, so the methods that signals reach must cope with widgets that do not exist yet. Work
 * that waits runs in coroutines that hold the screen through a QPointer and check it again after
 * waiting.
 */
#include "features/settings/presentation/screens/account_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/network_image.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/settings/presentation/controller/account_controller.h"
#include "features/settings/presentation/widgets/account_ui.h"
#include "features/settings/presentation/widgets/phone_verify_sheet.h"
#include "l10n/keys/common.h"
#include "l10n/keys/settings.h"

#include <QEvent>
#include <QFileDialog>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// The limit for the form itself, in pixels; the side margins and stretches of AccountColumn come
// on top.
constexpr int kFormWidth = 640;

// A column as wide as the page allows, up to the form's width, in the
// middle: the sides take what the form cannot.
class AccountColumn final : public QWidget {
public:
  // Takes a finished widget into the column. content() stays null for a column made this way,
  // since m_content is set by the other constructor.
  explicit AccountColumn(QWidget* content, int top = 12) {
    row(top)->addWidget(content, 40);
    finish(content);
  }
  // With a content of its own, for parts made in place.
  AccountColumn(int top, QWidget* parent) : QWidget(parent) {
    // Made as a child of the column before anything is put in it, so the caller's widgets are born
    // in their final tree.
    m_content = new QWidget(this);
    row(top)->addWidget(m_content, 40);
    finish(m_content);
  }
  QWidget* content() const { return m_content; }

private:
  // Opens the layout with the left stretch. The content then gets a stretch of 40 against 1 on
  // each side. On a page 400 wide, 368 remain inside the margins and the content gets about 350.
  // On a page 1000 wide, 968 remain, the content stops at 640 and each side gets 164.
  QHBoxLayout* row(int top) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, top, 16, 16);
    row->setSpacing(0);
    row->addStretch(1);
    return row;
  }
  // Needs the layout that row() installed, as it casts layout() to add the right stretch. Without
  // that stretch the form would not be centred.
  void finish(QWidget* content) {
    content->setMaximumWidth(kFormWidth);
    static_cast<QHBoxLayout*>(layout())->addStretch(1);
  }

  QWidget* m_content = nullptr;
};

QScrollArea* accountScrollArea(const QString& name, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(name);
  scroll->setFrameShape(QFrame::NoFrame);
  // Makes the column follow the viewport's width, which its stretches need in order to centre the
  // form. With the horizontal bar off, content that is too wide is cut and not scrolled.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lets the page's own background show through behind the form.
  scroll->viewport()->setAutoFillBackground(false);
  return scroll;
}

// For content that was built in full before it came here; accountScrollingForm below is for
// content made in place.
QWidget* accountScrolling(QWidget* content, const QString& name) {
  QScrollArea* scroll = accountScrollArea(name, nullptr);
  scroll->setWidget(new AccountColumn(content));
  return scroll;
}

// A scroll area made inside `parent`, and the form column in it that the
// caller fills: a tree put into a page is styled again, widget by widget,
// at each level it is put into.
QScrollArea* accountScrollingForm(const QString& name, QWidget* parent, QWidget*& form) {
  QScrollArea* scroll = accountScrollArea(name, parent);
  auto* column = new AccountColumn(12, nullptr);
  scroll->setWidget(column);
  form = column->content();
  return scroll;
}

// The "@" before the handle.
QIcon accountAtSign(const QColor& color) {
  QPixmap pm(QSize(20, 20));
  // A new pixmap holds undefined pixels, so it must be cleared before the sign is drawn.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f = p.font();
  f.setPixelSize(16);
  f.setBold(true);
  p.setFont(f);
  p.setPen(color);
  p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("@"));
  return QIcon(pm);
}

// Adds the suffix of the outlined glyph set, so "shield" is looked up as "shield_outlined".
QIcon accountRowIcon(const QWidget* context, const char* glyph) {
  return NavGlyphs::icon(QString::fromLatin1(glyph) + QStringLiteral("_outlined"), 20, hv(context).primary);
}

// The picture, scaled to fit, that the wheel zooms and a drag pans.
class AccountPictureView final : public QGraphicsView {
public:
  explicit AccountPictureView(const QImage& image) {
    setObjectName(QStringLiteral("account-picture-view"));
    setScene(&m_scene);
    m_scene.addPixmap(QPixmap::fromImage(image));
    setDragMode(QGraphicsView::ScrollHandDrag);
    setFrameShape(QFrame::NoFrame);
    setMinimumSize(320, 320);
  }

protected:
  void showEvent(QShowEvent* event) override {
    QGraphicsView::showEvent(event);
    // The fit depends on the viewport's size, so it is done on showing and not in the constructor.
    // Showing the view again brings back the fitted scale and drops any zoom.
    fitInView(m_scene.sceneRect(), Qt::KeepAspectRatio);
  }
  // Replaces the base handling, so the wheel zooms and does not scroll. The two factors are
  // inverses: three steps up give about 1.52 times the size, and three steps down return to where
  // it was.
  void wheelEvent(QWheelEvent* event) override {
    const qreal factor = event->angleDelta().y() > 0 ? 1.15 : 1 / 1.15;
    scale(factor, factor);
  }

private:
  QGraphicsScene m_scene;
};

}  // namespace

// Has to run before a route asks for this screen by name. The screen is made without a parent, so
// its widgets wait until it is put into the window.
void AccountScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("AccountScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new AccountScreen; });
}

// Empty ports mean that the constructor below fills in the real phone sheet, file dialog and
// navigation.
AccountScreen::AccountScreen(QWidget* parent) : AccountScreen(AccountPorts(), parent) {}

// Each port that the caller set is kept, and just the empty ones get a default. This lets a caller
// replace one of them, such as the file dialog, and leave the others.
AccountScreen::AccountScreen(AccountPorts ports, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("account-screen"));
  // The defaults are handed to the controller and may be called or resumed when the page is
  // closing, so they hold a pointer that turns null with the page.
  QPointer<AccountScreen> self(this);
  if (!ports.verifyPhone)
    ports.verifyPhone = [self](QString phone) -> QCoro::Task<bool> {
      if (!self) co_return false;
      const bool verified = co_await showPhoneVerifySheet(self, phone);
      co_return verified;
    };
  if (!ports.pickPicture)
    ports.pickPicture = [self]() -> QCoro::Task<std::optional<QString>> {
      if (!self) co_return std::nullopt;
      const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
      const QString path = QFileDialog::getOpenFileName(self, AppLocalizations::of(self).text(tx::settingsChangePicture), folder,
                                                        QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"));
      // An empty path means the dialog was cancelled; it becomes nullopt so that the controller is
      // not handed an empty file name.
      if (path.isEmpty()) co_return std::nullopt;
      co_return path;
    };
  if (!ports.pushRoute)
    ports.pushRoute = [self](const QString& route) {
      if (!self) return;
      // The coroutine lambda captures nothing and gets its values as parameters. Parameters are
      // copied into the coroutine's frame, while captures live in the lambda object, which is gone
      // once this statement ends. A capture read after a wait would dangle. The other coroutines
      // started in this way follow the same rule.
      if (Navigator* nav = Navigator::of(self)) fireAndForget([](QPointer<Navigator> n, QString r) -> QCoro::Task<> {
          if (n) (void)co_await n->push(r);
        }(nav, route), QStringLiteral("account.push"));
    };
  // The ports are moved away here, so all defaults must be set above this line.
  m_controller = new AccountController(std::move(ports), this);
  connect(m_controller, &AccountController::changed, this, [this] { showState(); });
  connect(m_controller, &AccountController::formLoaded, this, [this] { fillForm(); });
  connect(m_controller, &AccountController::handleReplaced, this, [this] {
    // Before the build there is no field to write to; ensureBuilt copies the handle later if the
    // form has loaded.
    if (!m_built) return;
    // Marks the write as the page's own, so that a change callback from the field does not reach
    // the controller as typing.
    m_filling = true;
    m_handle->setText(m_controller->handle());
    m_filling = false;
  });
  connect(m_controller, &AccountController::passwordCleared, this, [this] {
    // The three fields are null until the Password tab has been opened.
    for (HalvixTextField* f : {m_current, m_new, m_confirm})
      if (f) f->setText(QString());
  });
  // Icons and label colours are worked out from the theme in showState, so a new theme needs a
  // fresh pass.
  HalvixContext::onThemeChanged(this, [this] { showState(); });
  // With a parent already given the page stands in its place and can be built now; otherwise
  // event() does it later.
  if (parentWidget()) ensureBuilt();
  // Started after the signals are connected, so that none of them is missed. The answer may come
  // before the widgets exist, which ensureBuilt allows for.
  fireAndForget(m_controller->load(), QStringLiteral("account.load"));
}

AccountScreen::~AccountScreen() = default;

// Waits for one of two moments: getting a parent, or being polished, which Qt does before a widget
// is first shown and which also covers a page shown as its own window. ParentChange is sent on
// losing a parent too, hence the parentWidget() check.
bool AccountScreen::event(QEvent* event) {
  // Made once the page stands where it is shown: a page made on its own and
  // then put into the window is styled again, widget by widget, as it moves.
  if (!m_built && (event->type() == QEvent::Polish || (event->type() == QEvent::ParentChange && parentWidget())))
    ensureBuilt();
  return QWidget::event(event);
}

void AccountScreen::ensureBuilt() {
  if (m_built) return;
  // Set before build(), because adding children can bring events back into event(), which would
  // otherwise start a second build. The methods that test m_built also rely on it.
  m_built = true;
  build();
  // If the load finished before the build, fillForm returned early and the fields were left out,
  // so it is repeated here. It ends in showState itself, so one call is enough on either path.
  if (m_controller->hasLoaded()) fillForm();
  else showState();
}

// Serves the tab bar's callback and can also be called directly, which is why it builds the page
// first and sets the bar's selection itself.
void AccountScreen::selectTab(int index) {
  ensureBuilt();
  m_tab = index;
  // Done before the page is switched, so the tab already has its content when it comes into view.
  buildTab(index);
  m_tabs->setSelected(QString::number(index));
  m_pages->setCurrentIndex(index);
}

void AccountScreen::buildTab(int index) {
  // The Password and Security & AI tabs are made when first opened.
  QWidget* slot = m_pages->widget(index);
  // An empty layout marks a slot still to be filled. The profile page has a layout with three
  // pages in it, so index 0 stops here, as does a tab that was built before. An index with no page
  // gives a null slot and stops here too.
  if (!slot || !slot->layout() || slot->layout()->count() > 0) return;
  QWidget* tab = index == 1 ? buildPasswordTab() : index == 2 ? buildSecurityTab() : nullptr;
  if (!tab) return;
  slot->layout()->addWidget(tab);
  // Earlier showState passes skipped the password widgets because they did not exist, so their
  // labels and the visible page are set now. The security tab shows no state from the controller
  // and needs no such pass.
  if (index == 1) showState();
}

// Builds the frame, the header with the tab bar, and the profile page. The widgets come out
// without names, picture or state; ensureBuilt fills those in right afterwards.
void AccountScreen::build() {
  const AppLocalizations& t = AppLocalizations::of(this);
  // The frame first, then each part inside the part that holds it: a tree
  // put into a page is styled again at each level it is put into.
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  DashboardScaffoldOptions options;
  options.titleText = tx::settingsAccountTitle;
  options.currentRoute = QString::fromLatin1(route);
  options.body = body;
  // The scaffold keeps the refresh callback, so it holds the controller through a pointer that
  // turns null with it.
  QPointer<AccountController> controller(m_controller);
  options.onRefresh = [controller] {
    if (controller) fireAndForget(controller->load(), QStringLiteral("account.refresh"));
  };
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_scaffold);

  // The column gets no top margin because the box inside it adds 12 of its own.
  auto* topColumn = new AccountColumn(0, body);
  QWidget* top = topColumn->content();
  auto* topBox = new QVBoxLayout(top);
  topBox->setContentsMargins(0, 12, 0, 0);
  topBox->setSpacing(12);
  topBox->addWidget(buildHeader(top));
  // The keys are the page indexes as text: "1" becomes 1 in selectTab and picks the second page of
  // m_pages. Tabs and pages must therefore stay in the same order.
  m_tabs = new HalvixSegmented(QStringLiteral("0"),
                               {{QStringLiteral("0"), t.text(tx::settingsTabProfile)},
                                {QStringLiteral("1"), t.text(tx::settingsTabPassword)},
                                {QStringLiteral("2"), t.text(tx::settingsTabSecurityAi)}},
                               [this](const QString& key) { selectTab(key.toInt()); });
  m_tabs->setObjectName(QStringLiteral("account-tabs"));
  topBox->addWidget(m_tabs);
  column->addWidget(topColumn);
  m_pages = new QStackedWidget(body);
  // The page open at the start is built at once and must go in first, as index 0.
  m_pages->addWidget(buildProfileTab(m_pages));
  // Adds a blank page for each of the other two tabs, so their indexes exist from the start. The
  // layout must stay empty here, since buildTab takes an item in it as a sign that the tab is
  // done.
  for (int later = 1; later <= 2; ++later) {
    auto* slot = new QWidget(m_pages);
    auto* box = new QVBoxLayout(slot);
    box->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(slot);
  }
  column->addWidget(m_pages, 1);
}

// Makes the card with the picture, the name and the line below it. The labels start empty and the
// avatar starts without initials; showState and loadPicture supply them.
QWidget* AccountScreen::buildHeader(QWidget* parent) {
  const HalvixColors c = hv(this);
  auto* content = new QWidget;
  auto* card = new HvSurface(content, parent);
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  m_avatar = new HalvixAvatar(std::nullopt, QImage(), 48);
  m_avatar->setObjectName(QStringLiteral("account-avatar"));
  row->addWidget(m_avatar);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  m_name = AccountUi::label(QString(), c.text, 16, true);
  m_name->setObjectName(QStringLiteral("account-name"));
  m_subline = AccountUi::label(QString(), c.textMuted, 13);
  m_subline->setObjectName(QStringLiteral("account-subline"));
  words->addWidget(m_name);
  words->addWidget(m_subline);
  row->addLayout(words, 1);
  HalvixIconButtonOptions options;
  options.icon = HalvixGlyphs::icon(HalvixGlyph::person);
  options.size = 44;
  options.tooltip = AppLocalizations::of(this).text(tx::settingsChangePicture);
  options.onPressed = [this] { openPictureOptions(); };
  m_pictureButton = new HalvixIconButton(options);
  m_pictureButton->setObjectName(QStringLiteral("account-picture-button"));
  row->addWidget(m_pictureButton);
  // Stands beside the picture button in the row, but showState shows one or the other, depending
  // on whether a picture change is in progress.
  m_pictureSpinner = new HalvixSpinner(24);
  m_pictureSpinner->setObjectName(QStringLiteral("account-picture-busy"));
  row->addWidget(m_pictureSpinner);
  card->setObjectName(QStringLiteral("account-header"));
  // The whole card opens the same choices as the button. It can still be tapped while the button
  // is hidden, so openPictureOptions checks for a busy picture itself.
  card->setOnTap([this] { openPictureOptions(); });
  return card;
}

// Makes three pages in a fixed order: 0 the spinner, 1 the failed load with its Retry button, 2
// the form. showState picks one by number, so a page added in between would shift the others.
QWidget* AccountScreen::buildProfileTab(QWidget* parent) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  m_profileStates = new QStackedWidget(parent);
  m_profileStates->setObjectName(QStringLiteral("account-profile"));

  auto* loading = new QWidget(m_profileStates);
  auto* spin = new QVBoxLayout(loading);
  // One part of the free height goes above the spinner and two parts below, which puts it higher
  // than the middle: with 300 pixels free it has 100 above and 200 below. The failure page does
  // the same.
  spin->addStretch(1);
  spin->addWidget(new HalvixSpinner(28), 0, Qt::AlignCenter);
  spin->addStretch(2);
  m_profileStates->addWidget(loading);

  auto* failed = new QWidget(m_profileStates);
  failed->setObjectName(QStringLiteral("account-load-failed"));
  auto* failedBox = new QVBoxLayout(failed);
  failedBox->addStretch(1);
  auto* cloud = new QLabel;
  cloud->setPixmap(HalvixGlyphs::pixmap(HalvixGlyph::error, 40, c.textMuted, devicePixelRatioF()));
  failedBox->addWidget(cloud, 0, Qt::AlignHCenter);
  failedBox->addWidget(AccountUi::label(t.text(tx::settingsProfileLoadFailedLabel), c.textMuted, 14), 0, Qt::AlignHCenter);
  auto* retry = new HalvixButton(t.text(tx::settingsRetry), [this] { fireAndForget(m_controller->load(), QStringLiteral("account.retry")); },
                                 HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  retry->setObjectName(QStringLiteral("account-retry"));
  failedBox->addWidget(retry, 0, Qt::AlignHCenter);
  failedBox->addStretch(2);
  m_profileStates->addWidget(failed);

  QWidget* form = nullptr;
  QScrollArea* formScroll = accountScrollingForm(QStringLiteral("account-profile-form"), m_profileStates, form);
  auto* box = new QVBoxLayout(form);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(12);
  HalvixTextFieldOptions first;
  first.label = t.text(tx::settingsFirstName);
  first.autofillHints = {QStringLiteral("givenName")};
  m_first = new HalvixTextField(first, form);
  m_first->setObjectName(QStringLiteral("account-first-name"));
  // Typing goes to the controller, while text written by fillForm does not, since it came from
  // there.
  m_first->setOnChanged([this](const QString& text) {
    if (!m_filling) m_controller->setFirstName(text);
  });
  box->addWidget(m_first);
  HalvixTextFieldOptions last;
  last.label = t.text(tx::settingsLastName);
  last.autofillHints = {QStringLiteral("familyName")};
  m_last = new HalvixTextField(last, form);
  m_last->setObjectName(QStringLiteral("account-last-name"));
  m_last->setOnChanged([this](const QString& text) {
    if (!m_filling) m_controller->setLastName(text);
  });
  box->addWidget(m_last);

  HalvixTextFieldOptions handle;
  handle.label = t.text(tx::settingsAccountName);
  handle.hint = t.text(tx::settingsAccountNameHint);
  handle.caption = t.text(tx::settingsAccountNameHelper);
  handle.autocorrect = false;
  handle.enableSuggestions = false;
  handle.prefixIcon = accountAtSign(c.textMuted);
  m_handle = new HalvixTextField(handle, form);
  m_handle->setObjectName(QStringLiteral("account-handle"));
  // Holds the result mark and the checking spinner at the end of the field. The status decides
  // which of them is visible, and for some statuses neither is.
  auto* trailing = new QWidget;
  auto* marks = new QHBoxLayout(trailing);
  marks->setContentsMargins(0, 0, 0, 0);
  m_handleMark = new QLabel;
  m_handleMark->setObjectName(QStringLiteral("account-handle-mark"));
  m_handleMark->setFixedSize(20, 20);
  marks->addWidget(m_handleMark);
  m_handleSpinner = new HalvixSpinner(16);
  m_handleSpinner->setObjectName(QStringLiteral("account-handle-checking"));
  marks->addWidget(m_handleSpinner);
  m_handle->setSuffix(trailing);
  m_handle->setOnChanged([this](const QString& text) {
    if (!m_filling) m_controller->handleEdited(text);
  });
  box->addWidget(m_handle);
  m_handleMessage = AccountUi::label(QString(), c.textMuted, 13, false, form);
  m_handleMessage->setObjectName(QStringLiteral("account-handle-message"));
  box->addWidget(m_handleMessage);
  // The handle is saved by itself, apart from the names and the phone number, which have their own
  // button at the end of the form.
  m_saveHandle = new HalvixButton(t.text(tx::settingsSaveAccountName), [this] {
    fireAndForget(m_controller->saveHandle(), QStringLiteral("account.save_handle"));
  }, HalvixButtonVariant::secondary, HalvixButtonSize::md, form);
  m_saveHandle->setObjectName(QStringLiteral("account-save-handle"));
  box->addWidget(m_saveHandle, 0, Qt::AlignLeading);

  HalvixPhoneField::Options phone;
  phone.label = t.text(tx::settingsPhone);
  phone.mobileRequired = true;
  // Passed on during fillForm as well, unlike the text below, so the controller also learns
  // whether a loaded number is valid.
  phone.onValidityChanged = [this](bool valid) { m_controller->setPhoneValid(valid); };
  phone.onChanged = [this](const QString& text) {
    if (!m_filling) m_controller->setPhone(text);
  };
  // The field works on m_phoneValue, and fillForm sets the number through that object and not
  // through the widget.
  m_phone = new HalvixPhoneField(&m_phoneValue, phone, form);
  m_phone->setObjectName(QStringLiteral("account-phone"));
  box->addWidget(m_phone);
  m_phoneRow = new QWidget(form);
  m_phoneRow->setObjectName(QStringLiteral("account-phone-state"));
  auto* phoneRow = new QHBoxLayout(m_phoneRow);
  phoneRow->setContentsMargins(0, 0, 0, 0);
  m_phoneIcon = new QLabel(m_phoneRow);
  phoneRow->addWidget(m_phoneIcon);
  m_phoneState = new QLabel(m_phoneRow);
  m_phoneState->setTextFormat(Qt::PlainText);
  m_phoneState->setObjectName(QStringLiteral("account-phone-state-text"));
  phoneRow->addWidget(m_phoneState, 1);
  // Checks the number that was saved, not one that is still being typed. The row around this
  // button is hidden while no number is saved.
  m_verify = new HalvixButton(t.text(tx::settingsVerify), [this] {
    fireAndForget(m_controller->verifySavedPhone(), QStringLiteral("account.verify_phone"));
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm, m_phoneRow);
  m_verify->setObjectName(QStringLiteral("account-verify"));
  phoneRow->addWidget(m_verify);
  box->addWidget(m_phoneRow);
  m_saveProfile = new HalvixButton(t.text(tx::settingsSaveProfile), [this] {
    fireAndForget(m_controller->saveProfile(), QStringLiteral("account.save_profile"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::md, form);
  m_saveProfile->setObjectName(QStringLiteral("account-save-profile"));
  m_saveProfile->setFullWidth(true);
  box->addWidget(m_saveProfile);
  box->addStretch(1);
  m_profileStates->addWidget(formScroll);
  return m_profileStates;
}

// Makes two pages: 0 changes an existing password, 1 is for an account without one and offers to
// set it by e-mail. showState picks between them by hasPassword(). The result has no parent yet;
// buildTab puts it into its slot.
QWidget* AccountScreen::buildPasswordTab() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  m_passwordStates = new QStackedWidget;
  m_passwordStates->setObjectName(QStringLiteral("account-password"));
  auto* change = new QWidget;
  auto* box = new QVBoxLayout(change);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(12);
  // Builds one hidden-text field with its show button, adds it to the form and returns it. It
  // captures by reference, which holds because it is used within this method alone. The toggle's
  // name comes from the field's: "account-new-password" gives "account-new-password-toggle".
  const auto passwordField = [&](const QString& label, const char* name) {
    HalvixTextFieldOptions options;
    options.label = label;
    options.obscure = true;
    options.autocorrect = false;
    options.enableSuggestions = false;
    auto* field = new HalvixTextField(options);
    field->setObjectName(QString::fromLatin1(name));
    AccountUi::addPasswordToggle(field, QString::fromLatin1(name) + QStringLiteral("-toggle"));
    box->addWidget(field);
    return field;
  };
  m_current = passwordField(t.text(tx::settingsCurrentPassword), "account-current-password");
  m_new = passwordField(t.text(tx::settingsNewPassword), "account-new-password");
  m_confirm = passwordField(t.text(tx::settingsConfirmNewPassword), "account-confirm-password");
  // The three texts are read at the moment of the press and handed over together; the page does
  // not compare them.
  m_changePassword = new HalvixButton(t.text(tx::settingsChangePassword), [this] {
    fireAndForget(m_controller->changePassword(m_current->text(), m_new->text(), m_confirm->text()),
                  QStringLiteral("account.change_password"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::md);
  m_changePassword->setObjectName(QStringLiteral("account-change-password"));
  m_changePassword->setFullWidth(true);
  box->addWidget(m_changePassword);
  box->addStretch(1);
  m_passwordStates->addWidget(accountScrolling(change, QStringLiteral("account-password-form")));

  auto* social = new QWidget;
  auto* socialBox = new QVBoxLayout(social);
  socialBox->setContentsMargins(0, 0, 0, 0);
  socialBox->setSpacing(12);
  auto* panelContent = new QWidget;
  auto* panelRow = new QHBoxLayout(panelContent);
  panelRow->setContentsMargins(0, 0, 0, 0);
  auto* info = new QLabel;
  info->setPixmap(HalvixGlyphs::pixmap(HalvixGlyph::info, 20, c.primary, devicePixelRatioF()));
  panelRow->addWidget(info, 0, Qt::AlignTop);
  panelRow->addWidget(AccountUi::label(t.text(tx::settingsSocialNoPassword), c.text, 14), 1);
  auto* panel = new HvSurface(panelContent);
  panel->setObjectName(QStringLiteral("account-social-panel"));
  socialBox->addWidget(panel);
  // Left empty because the text contains the user's e-mail address, which showState puts in once
  // it is known.
  m_setPasswordPrompt = AccountUi::label(QString(), c.textMuted, 13);
  m_setPasswordPrompt->setObjectName(QStringLiteral("account-set-password-prompt"));
  socialBox->addWidget(m_setPasswordPrompt);
  m_setPassword = new HalvixButton(t.text(tx::settingsSetAPassword), [this] {
    fireAndForget(m_controller->setPasswordViaEmail(), QStringLiteral("account.set_password"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::md);
  m_setPassword->setObjectName(QStringLiteral("account-set-password"));
  m_setPassword->setFullWidth(true);
  socialBox->addWidget(m_setPassword);
  socialBox->addStretch(1);
  m_passwordStates->addWidget(accountScrolling(social, QStringLiteral("account-social-form")));
  return m_passwordStates;
}

QWidget* AccountScreen::buildSecurityTab() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* content = new QWidget;
  auto* box = new QVBoxLayout(content);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(16);
  QPointer<AccountScreen> self(this);
  // Opens a screen by name on top of this page. The rows keep copies of this lambda, so it holds
  // the page through a QPointer, and it does nothing when no navigator is found.
  const auto open = [self](const QString& screen) {
    if (!self) return;
    QPointer<Navigator> nav(Navigator::of(self));
    if (!nav) return;
    RouteTarget target;
    target.screen = screen;
    // The target carries the same route name that build() gives the scaffold as the current route.
    target.settings.name = QString::fromLatin1(route);
    fireAndForget([](QPointer<Navigator> n, RouteTarget tgt) -> QCoro::Task<> {
      if (!n) co_return;
      // The route is built inside the coroutine, after the navigator has been checked, and its
      // ownership moves to the navigator with the push.
      std::unique_ptr<Route> built = AppRoutes::build(tgt);
      (void)co_await n->pushRoute(std::move(built));
    }(nav, target), QStringLiteral("account.open"));
  };
  // Adds one row to a section. The screen is given by name, the way registerRoute names this page,
  // and the tap callback keeps its own copies of that name and of `open`, since both locals end
  // with this method.
  const auto row = [&](HalvixSettingsSection* section, const char* name, const QString& title, const QString& subtitle,
                       const char* glyph, const char* screen) {
    auto* r = new HalvixSettingsRow(title, accountRowIcon(this, glyph));
    r->setObjectName(QString::fromLatin1(name));
    r->setSubtitle(subtitle);
    const QString target = QString::fromLatin1(screen);
    r->setOnTap([open, target] { open(target); });
    section->addRow(r);
  };
  auto* security = new HalvixSettingsSection(t.text(tx::settingsTabSecurityAi));
  row(security, "account-row-two-step", t.text(tx::settingsTwoStepVerification), t.text(tx::settingsTwoStepVerificationSubtitle),
      "shield", "TwoFactorScreen");
  row(security, "account-row-ai-access", t.text(tx::settingsAiAssistantAccess), t.text(tx::settingsAiAssistantAccessSubtitle),
      "sparkle", "McpAccessScreen");
  row(security, "account-row-sessions", t.text(tx::settingsActiveSessions), t.text(tx::settingsActiveSessionsSubtitle), "hub",
      "ActiveSessionsScreen");
  box->addWidget(security);
  auto* account = new HalvixSettingsSection(t.text(tx::settingsAccountTitle));
  row(account, "account-row-delete", t.text(tx::settingsDeleteAccount), t.text(tx::settingsDeleteAccountSubtitle), "person",
      "DeleteAccountScreen");
  box->addWidget(account);
  box->addStretch(1);
  return accountScrolling(content, QStringLiteral("account-security"));
}

// Copies the controller's values into the inputs, replacing whatever was typed there. It is
// therefore tied to a load and not to ordinary state changes, which go to showState and leave the
// inputs alone.
void AccountScreen::fillForm() {
  if (!m_built) return;
  m_filling = true;
  m_first->setText(m_controller->firstName());
  m_last->setText(m_controller->lastName());
  m_handle->setText(m_controller->handle());
  m_phoneValue.setValue(m_controller->phone());
  // Has to be cleared again before the user can type, or their edits would be taken for the page's
  // own and dropped.
  m_filling = false;
  showState();
}

// Called on each showState pass, so it first compares addresses and returns if nothing changed. No
// picture counts as an empty address, which clears the avatar and stops there.
void AccountScreen::loadPicture() {
  const QString url = m_controller->pictureUrl().value_or(QString());
  if (url == m_shownPicture) return;
  // Noted before the load starts, for two reasons: later passes do not start the same load again,
  // and the reply can tell whether it is still wanted.
  m_shownPicture = url;
  m_pictureImage = QImage();
  m_avatar->setImage(QImage());
  if (url.isEmpty()) return;
  QPointer<AccountScreen> self(this);
  fireAndForget([](QPointer<AccountScreen> screen, QString address) -> QCoro::Task<> {
    const QImage image = co_await NetworkImage::load(address);
    // Drops a late reply. If the address changed from A to B while A was loading, m_shownPicture
    // holds B when A arrives, and A is ignored.
    if (!screen || screen->m_shownPicture != address) co_return;
    screen->m_pictureImage = image;
    screen->m_avatar->setImage(image);
  }(self, url), QStringLiteral("account.picture"));
}

// Draws everything but the input texts from the controller's present state. It reads the
// controller and does not change it, so it can be called at any time and as often as needed;
// before the build it does nothing.
void AccountScreen::showState() {
  if (!m_built) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const AccountController& s = *m_controller;
  // Header.
  m_name->setText(s.displayName());
  // Uses the saved handle and not the one being typed. A saved "sample" shows as "@sample" in the
  // accent colour; without one the e-mail takes its place, muted, and the line is hidden if that
  // is empty too.
  if (!s.savedHandle().isEmpty()) {
    m_subline->setText(QStringLiteral("@") + s.savedHandle());
    AccountUi::setLabelColor(m_subline, c.primary);
  } else {
    m_subline->setText(s.email());
    AccountUi::setLabelColor(m_subline, c.textMuted);
  }
  m_subline->setVisible(!m_subline->text().isEmpty());
  const std::optional<QString> initials = s.initials();
  if (initials != m_avatarInitials) {
    // The letters follow the typed names; the picture stays.
    m_avatarInitials = initials;
    // Initials are given to the avatar in its constructor, so new letters mean a new avatar. It
    // gets the picture already loaded, because loadPicture would not fetch the same address again.
    auto* replacement = new HalvixAvatar(initials, m_pictureImage, 48);
    replacement->setObjectName(m_avatar->objectName());
    // replaceWidget hands back the old layout item, which the caller must delete. That does not
    // delete the old avatar itself, so it is removed separately in the next step.
    if (QLayout* box = m_avatar->parentWidget()->layout()) delete box->replaceWidget(m_avatar, replacement);
    m_avatar->deleteLater();
    m_avatar = replacement;
  }
  loadPicture();
  m_pictureButton->setVisible(!s.isPictureBusy());
  m_pictureSpinner->setVisible(s.isPictureBusy());

  // Profile.
  m_profileStates->setCurrentIndex(s.isLoading() ? 0 : s.loadFailed() ? 1 : 2);
  const auto status = s.handleStatus();
  // Stays null for statuses other than available, taken and invalid, and a null mark hides the
  // label. During a check the spinner is therefore alone at the end of the field.
  QPixmap mark;
  if (status == AccountController::HandleStatus::available)
    mark = HalvixGlyphs::pixmap(HalvixGlyph::checkCircle, 16, c.success, devicePixelRatioF());
  else if (status == AccountController::HandleStatus::taken || status == AccountController::HandleStatus::invalid)
    mark = HalvixGlyphs::pixmap(HalvixGlyph::error, 16, c.warning, devicePixelRatioF());
  m_handleMark->setPixmap(mark);
  m_handleMark->setVisible(!mark.isNull());
  m_handleSpinner->setVisible(status == AccountController::HandleStatus::checking);
  // Leaves the status on the label as a number, where it can be read without looking at the
  // pixmap.
  m_handleMark->setProperty("status", int(status));
  const std::optional<QString> message = s.handleStatusMessage(t);
  m_handleMessage->setVisible(message.has_value());
  m_handleMessage->setText(message.value_or(QString()));
  AccountUi::setLabelColor(m_handleMessage, status == AccountController::HandleStatus::available ? c.success : c.warning);
  // Saving is tested as well, so the button stays visible with its progress even if the handle no
  // longer counts as one that can be saved. It is disabled during that time.
  m_saveHandle->setVisible(s.canSaveHandle() || s.isSavingHandle());
  m_saveHandle->setLabel(s.isSavingHandle() ? t.text(tx::settingsSaving) : t.text(tx::settingsSaveAccountName));
  m_saveHandle->setLoading(s.isSavingHandle());
  m_saveHandle->setEnabled(s.canSaveHandle() && !s.isSavingHandle());
  m_phoneRow->setVisible(!s.savedPhone().isEmpty());
  m_phoneState->setText(s.isPhoneConfirmed() ? t.text(tx::settingsPhoneVerified) : t.text(tx::settingsPhoneNotVerified));
  AccountUi::setLabelColor(m_phoneState, s.isPhoneConfirmed() ? c.success : c.warning);
  m_phoneIcon->setPixmap(HalvixGlyphs::pixmap(s.isPhoneConfirmed() ? HalvixGlyph::checkCircle : HalvixGlyph::error, 16,
                                              s.isPhoneConfirmed() ? c.success : c.warning, devicePixelRatioF()));
  m_verify->setVisible(!s.isPhoneConfirmed());
  m_saveProfile->setLabel(s.isSavingProfile() ? t.text(tx::settingsSaving) : t.text(tx::settingsSaveProfile));
  m_saveProfile->setLoading(s.isSavingProfile());
  m_saveProfile->setEnabled(s.canSaveProfile());

  // Password, once its tab was opened.
  if (!m_passwordStates) return;
  // The widgets below are made together in buildPasswordTab, so the one null check above covers
  // them all. State that belongs to another tab has to be drawn before that check, or it would be
  // skipped until the Password tab is opened.
  m_passwordStates->setCurrentIndex(s.hasPassword() ? 0 : 1);
  m_changePassword->setLabel(s.isPasswordBusy() ? t.text(tx::settingsChanging) : t.text(tx::settingsChangePassword));
  m_changePassword->setLoading(s.isPasswordBusy());
  m_changePassword->setEnabled(!s.isPasswordBusy());
  const QString email = s.email().trimmed();
  // With no e-mail known, a general phrase takes the place of the address in the sentence.
  m_setPasswordPrompt->setText(t.text(tx::settingsSetPasswordEmailPrompt, email.isEmpty() ? t.text(tx::settingsYourEmailAddress) : email));
  // Both password pages share one busy flag. Each button has its own progress label, and just one
  // of the pages is visible.
  m_setPassword->setLabel(s.isPasswordBusy() ? t.text(tx::settingsSending) : t.text(tx::settingsSetAPassword));
  m_setPassword->setLoading(s.isPasswordBusy());
  m_setPassword->setEnabled(!s.isPasswordBusy());
}

// Shows a sheet of choices, waits for one and carries it out. The waits follow one another in a
// single coroutine: the sheet, then perhaps a confirmation, then the controller's work.
void AccountScreen::openPictureOptions() {
  if (m_controller->isPictureBusy()) return;
  QPointer<AccountScreen> self(this);
  fireAndForget([](QPointer<AccountScreen> screen) -> QCoro::Task<> {
    if (!screen) co_return;
    const AppLocalizations& t = AppLocalizations::of(screen);
    // Read once before the sheet opens; it decides whether the Remove tile is offered.
    const bool hasPicture = screen->m_controller->pictureUrl().has_value();
    const QColor danger = hv(screen).alert;
    const QColor text = hv(screen).text;
    auto build = [hasPicture, danger, text, &t](const HalvixOverlayPresenter::Close& close) -> QWidget* {
      auto* list = new QWidget;
      auto* box = new QVBoxLayout(list);
      box->setContentsMargins(0, 0, 0, 0);
      const auto tile = [&](const char* name, const QString& title, HalvixGlyph glyph, const QColor& color) {
        auto* row = new HalvixSettingsRow(title, QIcon(HalvixGlyphs::pixmap(glyph, 20, color)));
        row->setObjectName(QString::fromLatin1(name));
        row->setShowChevron(false);
        // The tile's object name is also the answer the sheet closes with, so the names here must
        // match those compared after the wait.
        const QString answer = QString::fromLatin1(name);
        row->setOnTap([close, answer] { close(answer); });
        box->addWidget(row);
      };
      tile("account-picture-view-tile", t.text(tx::settingsViewPicture), HalvixGlyph::person, text);
      tile("account-picture-change-tile", t.text(tx::settingsChangePicture), HalvixGlyph::edit, text);
      if (hasPicture) tile("account-picture-remove-tile", t.text(tx::settingsRemovePicture), HalvixGlyph::bin, danger);
      return list;
    };
    const QString noTitle;
    const HalvixBottomSheet::ContentBuilder builder = build;
    const std::optional<QVariant> picked = co_await HalvixBottomSheet::show<QVariant>(screen, builder, noTitle);
    // The page may have closed while the sheet was open, and a sheet dismissed without a choice
    // gives no value. Either one ends the matter.
    if (!screen || !picked) co_return;
    const QString choice = picked->toString();
    if (choice == u"account-picture-view-tile") {
      screen->viewPicture();
    } else if (choice == u"account-picture-change-tile") {
      co_await screen->m_controller->pickAndUploadPicture();
    } else if (choice == u"account-picture-remove-tile") {
      // Looked up afresh after the wait, when the screen is known to be still there.
      const AppLocalizations& tt = AppLocalizations::of(screen);
      auto* body = AccountUi::label(tt.text(tx::settingsRemovePictureConfirm), hv(screen).textMuted, 14);
      HalvixDialogOptions options;
      options.confirmVariant = HalvixButtonVariant::danger;
      options.cancelLabel = tt.text(tx::commonCancel);
      const QString title = tt.text(tx::settingsRemovePictureTitle);
      const QString confirm = tt.text(tx::settingsRemove);
      const std::optional<bool> yes = co_await HalvixDialog::show<bool>(screen, title, body, confirm, options);
      // Deletes on a clear yes. A cancelled dialog gives false or no value, and both count as no;
      // the screen is checked again because this was another wait.
      if (screen && yes.value_or(false)) co_await screen->m_controller->deletePicture();
    }
  }(self), QStringLiteral("account.picture_options"));
}

// Loads the picture by its address and does not use the small avatar's copy, so it works even if
// that one has not arrived. Without an address nothing opens.
void AccountScreen::viewPicture() {
  const std::optional<QString> url = m_controller->pictureUrl();
  if (!url) return;
  QPointer<AccountScreen> self(this);
  fireAndForget([](QPointer<AccountScreen> screen, QString address) -> QCoro::Task<> {
    const QImage image = co_await NetworkImage::load(address);
    if (!screen) co_return;
    const AppLocalizations& t = AppLocalizations::of(screen);
    QWidget* content = nullptr;
    // A null image means the load gave no picture, and the dialog then opens with a message in its
    // place.
    if (image.isNull()) {
      content = new QWidget;
      auto* box = new QVBoxLayout(content);
      auto* icon = new QLabel;
      icon->setPixmap(HalvixGlyphs::pixmap(HalvixGlyph::error, 48, hv(screen).textMuted));
      box->addWidget(icon, 0, Qt::AlignHCenter);
      box->addWidget(AccountUi::label(t.text(tx::settingsUnableToLoadPicture), hv(screen).textMuted, 14), 0, Qt::AlignHCenter);
    } else {
      content = new AccountPictureView(image);
    }
    HalvixDialogOptions options;
    options.cancelLabel = t.text(tx::commonCancel);
    const QString title = t.text(tx::settingsViewPicture);
    const QString close = t.text(tx::commonOk);
    (void)co_await HalvixDialog::show(screen, title, content, close, options);
  }(self, *url), QStringLiteral("account.view_picture"));
}
