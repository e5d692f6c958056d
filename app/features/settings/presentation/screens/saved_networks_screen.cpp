/*
 * Lists the stored Wi-Fi networks and lets the user add, edit, reveal and remove them. The
 * controller owns the networks, the loading flag and which passwords are revealed; the screen
 * turns that into widgets and passes clicks back. Each change signal leads to rebuild(), which
 * shows the spinner or makes the list anew, so tiles carry no state of their own. The editor and
 * the questions are ports of the controller, with dialog versions supplied by the constructor when
 * the caller gives none.
 */
#include "features/settings/presentation/screens/saved_networks_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/elided_label.h"
#include "core/widgets/pages/kept_scroll.h"
#include "l10n/keys/common.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Writes the colour as #AARRGGBB, which Qt style sheets accept, so a translucent theme colour
// keeps its alpha. Opaque black becomes "#ff000000".
QString networksCss(const QColor& c) { return c.name(QColor::HexArgb); }

// Takes the bare file name: "eye" is read from assets/icons/eye.svg and tinted to the given
// colour.
QIcon networksIcon(const char* asset, int size, const QColor& tint) {
  return QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/") + QLatin1String(asset) + QStringLiteral(".svg"),
                                       size, tint));
}

// The tip is also the accessible name, as the button shows nothing but an icon. Callers that pass
// an empty icon and tip fill in both later, and must then set the accessible name along with the
// tip.
QToolButton* networksToolButton(const QIcon& icon, const QString& tip, const QString& name) {
  auto* b = new QToolButton;
  b->setObjectName(name);
  b->setAutoRaise(true);
  b->setIcon(icon);
  b->setIconSize(QSize(20, 20));
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  return b;
}

QLabel* networksText(const QString& text, const QColor& color, qreal points = 0, bool semiBold = false) {
  auto* label = new QLabel(text);
  // Some of these texts contain a network's name, which may hold any characters. As plain text, a
  // name such as "<b>Home</b>" appears literally instead of being read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  QFont f = label->font();
  // A size of 0, the default, keeps the font size the label already has.
  if (points > 0) f.setPointSizeF(points);
  if (semiBold) f.setWeight(QFont::DemiBold);
  label->setFont(f);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(networksCss(color)));
  return label;
}

}  // namespace

void SavedNetworksScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("SavedNetworksScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new SavedNetworksScreen; });
}

// Builds the dialog's content and reports through the shared answer: each keystroke is written
// into it, so it holds the current input at every moment and there is no separate step to collect
// the fields. Whether the input counts is up to the caller, who reads the answer only after a
// confirmed dialog. Nothing is checked or trimmed here.
QWidget* SavedNetworksScreen::buildEditor(const std::optional<SavedNetwork>& existing,
                                          std::shared_ptr<SavedNetworkEntry> answer, const QWidget* context) {
  const AppLocalizations& t = AppLocalizations::of(context);
  const HalvixColors c = hv(context);
  // Filled before the fields exist, so a field the user does not touch still returns its value.
  // Editing a network and changing only its password gives back the old name with the new
  // password.
  answer->ssid = existing ? existing->ssid : QString();
  answer->password = existing ? existing->password : QString();
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("saved-network-editor"));
  // A hidden password shows as "•" (the fields' own sheets leave this to their parent).
  content->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  HalvixTextFieldOptions ssidOptions;
  ssidOptions.label = t.text(tx::settingsSavedNetworksSsidLabel);
  auto* ssid = new HalvixTextField(ssidOptions);
  ssid->setObjectName(QStringLiteral("saved-network-ssid"));
  ssid->setText(answer->ssid);
  // The name of a saved network stays as it is.
  ssid->setEnabled(!existing);
  // The handler shares ownership of the answer, so it stays valid for as long as the field can
  // still report a change.
  ssid->setOnChanged([answer](const QString& text) { answer->ssid = text; });
  column->addWidget(ssid);

  HalvixTextFieldOptions passwordOptions;
  passwordOptions.label = t.text(tx::settingsSavedNetworksPasswordLabel);
  passwordOptions.autocorrect = false;
  passwordOptions.enableSuggestions = false;
  passwordOptions.obscure = true;
  auto* password = new HalvixTextField(passwordOptions);
  password->setObjectName(QStringLiteral("saved-network-password"));
  password->setText(answer->password);
  password->setOnChanged([answer](const QString& text) { answer->password = text; });
  // A new network's password is visible while it is typed; the stored one of an existing network
  // starts hidden.
  const bool startsVisible = !existing;
  auto* eye = networksToolButton(QIcon(), QString(), QStringLiteral("saved-network-eye"));
  // The only place that changes the visibility, so that field, icon, tip and accessible name stay
  // in step. The icon shows what a click would do: "eye-off" while the password is visible. The
  // current state is kept as a property on the button, where the click handler reads it: with the
  // property true, a click calls this with false, which hides the text and stores false.
  auto showVisibility = [eye, password, t = &t, muted = c.textMuted](bool visible) {
    password->setRevealed(visible);
    eye->setIcon(networksIcon(visible ? "eye-off" : "eye", 20, muted));
    eye->setToolTip(visible ? t->text(tx::commonHidePassword) : t->text(tx::commonShowPassword));
    eye->setAccessibleName(eye->toolTip());
    eye->setProperty("visiblePassword", visible);
  };
  // The button was made without icon or tip; this first call supplies them and sets the property
  // the click handler depends on.
  showVisibility(startsVisible);
  // With the button as context object, the connection ends together with it.
  QObject::connect(eye, &QToolButton::clicked, eye, [eye, showVisibility] {
    showVisibility(!eye->property("visiblePassword").toBool());
  });
  password->setSuffix(eye);
  column->addWidget(password);
  return content;
}

// Completes the ports first, because the controller takes them over; then builds the stack and the
// scaffold, which the handlers use; then connects the signals, and starts loading last, so that
// the first change is not missed.
SavedNetworksScreen::SavedNetworksScreen(SavedNetworksPorts ports, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("saved-networks-screen"));
  QPointer<SavedNetworksScreen> self(this);
  // The default ports are coroutines kept by the controller, so they hold the screen weakly. With
  // the screen gone, editing gives no entry and the removal is not confirmed.
  if (!ports.edit)
    ports.edit = [self](std::optional<SavedNetwork> existing) -> QCoro::Task<std::optional<SavedNetworkEntry>> {
      if (!self) co_return std::nullopt;
      const AppLocalizations& t = AppLocalizations::of(self);
      // Held both here and by the editor's fields, so it can be read after the dialog has closed,
      // whatever has become of the widgets.
      auto answer = std::make_shared<SavedNetworkEntry>();
      QWidget* content = buildEditor(existing, answer, self);
      const QString title = existing ? t.text(tx::settingsSavedNetworksEditNetwork) : t.text(tx::settingsSavedNetworksAddNetwork);
      const QString save = t.text(tx::commonSave);
      HalvixDialogOptions options;
      options.cancelLabel = t.text(tx::commonCancel);
      const std::optional<bool> saved = co_await HalvixDialog::show<bool>(self, title, content, save, options);
      // Cancelling, or closing the dialog without an answer, drops what was typed. An empty result
      // tells the controller there is no entry to store.
      if (!saved.value_or(false)) co_return std::nullopt;
      co_return *answer;
    };
  if (!ports.confirmRemove)
    ports.confirmRemove = [self](QString ssid) -> QCoro::Task<bool> {
      if (!self) co_return false;
      const AppLocalizations& t = AppLocalizations::of(self);
      auto* text = networksText(t.text(tx::settingsSavedNetworksRemoveConfirm, ssid), hv(self).textMuted);
      const QString title = t.text(tx::settingsSavedNetworksRemoveTitle);
      const QString remove = t.text(tx::settingsSavedNetworksRemove);
      HalvixDialogOptions options;
      options.confirmVariant = HalvixButtonVariant::danger;
      options.cancelLabel = t.text(tx::commonCancel);
      const std::optional<bool> answer = co_await HalvixDialog::show<bool>(self, title, text, remove, options);
      // A dialog closed without an answer counts as no.
      co_return answer.value_or(false);
    };
  if (!ports.showMessage)
    ports.showMessage = [self](const QString& text) {
      if (self) HalvixSnackbar::show(self, text);
    };
  m_controller = new SavedNetworksController(std::move(ports), this);

  // The first widget added to a QStackedWidget becomes its current page, so the spinner is what
  // shows until rebuild() switches to the list.
  m_body = new QStackedWidget;
  m_spinner = new QWidget;
  auto* spin = new QVBoxLayout(m_spinner);
  spin->addStretch(1);
  spin->addWidget(new HalvixSpinner(28, m_spinner), 0, Qt::AlignCenter);
  spin->addStretch(1);
  m_body->addWidget(m_spinner);
  m_list = new QScrollArea;
  m_list->setObjectName(QStringLiteral("saved-networks-list"));
  m_list->setFrameShape(QFrame::NoFrame);
  // The content follows the width of the viewport, so the information text wraps; the horizontal
  // scroll bar can therefore stay off.
  m_list->setWidgetResizable(true);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list->viewport()->setAutoFillBackground(false);
  m_body->addWidget(m_list);

  // Created blank: icon, tip and accessible name are set in restyle below, since they depend on
  // the theme and the language.
  auto* add = networksToolButton(QIcon(), QString(), QStringLiteral("saved-networks-add"));
  connect(add, &QToolButton::clicked, this, [self] {
    if (self) fireAndForget(self->m_controller->addOrEdit(), QStringLiteral("savedNetworks.add"));
  });

  DashboardScaffoldOptions options;
  options.titleText = tx::settingsSavedNetworksTitle;
  options.currentRoute = QString::fromLatin1(route);
  options.body = m_body;
  options.actions = {add};
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);

  // Serves both theme and language changes. The tiles take their colours and texts when they are
  // built, so they cannot be adjusted in place and the list is made anew as well.
  auto restyle = [this, add] {
    const AppLocalizations& t = AppLocalizations::of(this);
    m_scaffold->setTitle(t.text(tx::settingsSavedNetworksTitle));
    add->setIcon(networksIcon("plus", 20, hv(this).text));
    add->setToolTip(t.text(tx::settingsSavedNetworksAddTooltip));
    add->setAccessibleName(add->toolTip());
    rebuild();
  };
  connect(m_controller, &SavedNetworksController::changed, this, [this] { rebuild(); });
  HalvixContext::onThemeChanged(this, restyle);
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, restyle);
  fireAndForget(m_controller->load(), QStringLiteral("savedNetworks.load"));
}

SavedNetworksScreen::~SavedNetworksScreen() = default;

// During a load only the visible page changes, and the previous list stays in the stack behind the
// spinner. Once loading is over, the content is replaced even if the networks are the same,
// because a revealed password, the theme or the language may have changed.
void SavedNetworksScreen::rebuild() {
  if (m_controller->isLoading()) {
    m_body->setCurrentWidget(m_spinner);
    return;
  }
  KeptScroll::setWidget(m_list, m_controller->networks().isEmpty() ? buildEmpty() : buildList());
  // A QScrollArea switches on the background fill of the widget it is given, so this has to come
  // after the swap; set earlier, it would be undone and the content would cover the page's
  // background.
  m_list->widget()->setAutoFillBackground(false);
  m_body->setCurrentWidget(m_list);
}

// Stands in for the list when there are no networks. The equal stretches above and below keep the
// block in the middle of the page. Its button starts the same addOrEdit() as the one in the title
// bar.
QWidget* SavedNetworksScreen::buildEmpty() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("saved-networks-empty"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  column->addStretch(1);
  auto* icon = new QLabel;
  icon->setPixmap(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/wifi.svg"), 48, c.textMuted));
  column->addWidget(icon, 0, Qt::AlignHCenter);
  auto* title = networksText(t.text(tx::settingsSavedNetworksEmptyTitle), c.text, 0, true);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  auto* body = networksText(t.text(tx::settingsSavedNetworksEmptyBody), c.textMuted);
  body->setAlignment(Qt::AlignCenter);
  column->addWidget(body);
  QPointer<SavedNetworksScreen> self(this);
  auto* add = new HalvixButton(t.text(tx::settingsSavedNetworksAddButton), [self] {
    if (self) fireAndForget(self->m_controller->addOrEdit(), QStringLiteral("savedNetworks.add"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::md);
  add->setObjectName(QStringLiteral("saved-networks-add-button"));
  add->setIcon(networksIcon("plus", 18, c.onPrimary));
  column->addWidget(add, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return page;
}

QWidget* SavedNetworksScreen::buildList() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("saved-networks-content"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 24);
  column->setSpacing(10);
  auto* info = networksText(t.text(tx::settingsSavedNetworksInfo), hv(this).textMuted, 11.5);
  info->setObjectName(QStringLiteral("saved-networks-info"));
  column->addWidget(info);
  int i = 0;
  // Tiles are numbered by position, so two networks become "saved-network-tile-0" and
  // "saved-network-tile-1". The number is not tied to a network: after a removal the following
  // ones move up.
  for (const SavedNetwork& n : m_controller->networks()) column->addWidget(networkTile(n, i++));
  column->addStretch(1);
  return content;
}

// Builds one row from a network that is only borrowed for the call. Whatever the buttons need
// later is copied into their handlers, as the controller's list can change before a click comes.
QWidget* SavedNetworksScreen::networkTile(const SavedNetwork& network, int index) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  auto* icon = new QLabel;
  icon->setPixmap(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/wifi.svg"), 22, c.primary));
  line->addWidget(icon);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* ssid = new ElidedLabel(network.ssid);
  ssid->setObjectName(QStringLiteral("saved-network-name"));
  QFont semi = ssid->font();
  semi.setWeight(QFont::DemiBold);
  ssid->setFont(semi);
  ssid->setStyleSheet(QStringLiteral("color: %1;").arg(networksCss(c.text)));
  texts->addWidget(ssid);
  auto* passwordRow = new QHBoxLayout;
  passwordRow->setSpacing(4);
  // The controller decides what this line reads, according to whether the password is revealed;
  // the tile only displays it.
  auto* secret = new ElidedLabel(m_controller->passwordLine(network));
  secret->setObjectName(QStringLiteral("saved-network-secret"));
  // The line is cut when too long; no tool tip repeats the password.
  secret->setToolTip(QString());
  secret->setStyleSheet(QStringLiteral("color: %1;").arg(networksCss(c.textMuted)));
  passwordRow->addWidget(secret);
  // Kept in the controller under the network's name, not in the tile, so a revealed password stays
  // revealed when the list is rebuilt. The icon is fixed at this point and turns over only when a
  // new tile is made.
  const bool revealed = m_controller->isRevealed(network.ssid);
  auto* eye = networksToolButton(networksIcon(revealed ? "eye-off" : "eye", 18, c.textMuted),
                                 revealed ? t.text(tx::commonHidePassword) : t.text(tx::commonShowPassword),
                                 QStringLiteral("saved-network-reveal"));
  QPointer<SavedNetworksScreen> self(this);
  const QString name = network.ssid;
  connect(eye, &QToolButton::clicked, this, [self, name] {
    if (self) self->m_controller->toggleReveal(name);
  });
  passwordRow->addWidget(eye);
  passwordRow->addStretch(1);
  texts->addLayout(passwordRow);
  line->addLayout(texts, 1);

  auto* edit = networksToolButton(QIcon(HalvixGlyphs::pixmap(HalvixGlyph::edit, 20, c.textMuted)),
                                  t.text(tx::settingsSavedNetworksEditTooltip), QStringLiteral("saved-network-edit"));
  // Passing the network along is what makes this an edit: the title bar's button calls the same
  // method without one. The default editor then fills in both fields and locks the name.
  connect(edit, &QToolButton::clicked, this, [self, network] {
    if (self) fireAndForget(self->m_controller->addOrEdit(network), QStringLiteral("savedNetworks.edit"));
  });
  line->addWidget(edit);
  auto* remove = networksToolButton(QIcon(HalvixGlyphs::pixmap(HalvixGlyph::bin, 20, c.alert)), t.text(tx::settingsSavedNetworksRemove),
                                    QStringLiteral("saved-network-remove"));
  // Works on the copy taken when the tile was built, so the network asked about is the one the
  // user saw in this row.
  connect(remove, &QToolButton::clicked, this, [self, network] {
    if (self) fireAndForget(self->m_controller->remove(network), QStringLiteral("savedNetworks.remove"));
  });
  line->addWidget(remove);

  auto* surface = new HvSurface(row);
  surface->setObjectName(QStringLiteral("saved-network-tile-%1").arg(index));
  surface->setPadding(QMargins(12, 10, 12, 10));
  return surface;
}
