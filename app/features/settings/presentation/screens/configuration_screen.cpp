#include "features/settings/presentation/screens/configuration_screen.h"

#include "core/design_system/device_reach_style.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/di/page_sections.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/kept_scroll.h"
#include "features/settings/presentation/widgets/configuration_device_row.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/common.h"
#include "l10n/keys/nav.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString configCss(const QColor& c) { return c.name(QColor::HexArgb); }

QLabel* configText(const QString& text, const QColor& color, qreal points = 0, bool bold = false) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  QFont f = label->font();
  if (points > 0) f.setPointSizeF(points);
  f.setBold(bold);
  label->setFont(f);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(configCss(color)));
  return label;
}

struct ConfigTypeEntry {
  const char16_t* type;
  tx::Key<> label;
  const char* icon;
};

const ConfigTypeEntry* configTypeEntry(const QString& type) {
  static const ConfigTypeEntry entries[] = {
      {u"temperature", tx::settingsDeviceTypeTemperature, "temperature"},
      {u"hub", tx::settingsDeviceTypeHub, "hub"},
      {u"voicehub", tx::settingsDeviceTypeVoiceHub, "mic"},
      {u"camera", tx::settingsDeviceTypeCamera, "camera"},
      {u"flamedetector", tx::settingsDeviceTypeFlame, "flame"},
      {u"gasdetector", tx::settingsDeviceTypeGas, "gas"},
      {u"smokedetector", tx::settingsDeviceTypeSmoke, "smoke"},
      {u"curtain", tx::settingsDeviceTypeCurtain, "curtain"},
      {u"garagedoor", tx::settingsDeviceTypeGarage, "garage"},
      {u"window", tx::settingsDeviceTypeWindow, "window"},
      {u"doorrail", tx::settingsDeviceTypeDoorRail, "doorrail"},
      {u"blind", tx::settingsDeviceTypeBlind, "blind"},
  };
  const QString lower = type.toLower();
  for (const ConfigTypeEntry& e : entries)
    if (lower == QStringView(e.type)) return &e;
  return nullptr;
}

QPixmap configAsset(const QString& name, int size, const QColor& tint) {
  return HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/") + name + QStringLiteral(".svg"), size, tint);
}

}  // namespace

void ConfigurationScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("ConfigurationScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new ConfigurationScreen; });
}

QString ConfigurationScreen::typeLabel(const ConfigDevice& device, const AppLocalizations& t) {
  if (const ConfigTypeEntry* e = configTypeEntry(device.type)) return t.text(e->label);
  if (device.socketCount) return t.text(tx::settingsSmartPlugSockets, *device.socketCount);
  return t.text(tx::settingsDeviceTypeSmartPlug);
}

QString ConfigurationScreen::typeIcon(const QString& type) {
  const ConfigTypeEntry* e = configTypeEntry(type);
  return QStringLiteral("assets/icons/") + QString::fromLatin1(e ? e->icon : "socket") + QStringLiteral(".svg");
}

ConfigurationScreen::ConfigurationScreen(ConfigurationPorts ports, bool startLoad, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("configuration-screen"));
  QPointer<ConfigurationScreen> self(this);
  if (!ports.confirmReset)
    ports.confirmReset = [self]() -> QCoro::Task<bool> {
      if (!self) co_return false;
      const AppLocalizations& t = AppLocalizations::of(self);
      const QString title = t.text(tx::settingsDeleteConnectedTitle);
      const QString body = t.text(tx::settingsDeleteConnectedBody);
      const QString confirm = t.text(tx::commonDelete);
      HalvixDialogOptions options;
      options.confirmVariant = HalvixButtonVariant::danger;
      options.cancelLabel = t.text(tx::commonCancel);
      const QColor muted = hv(self).textMuted;
      HalvixOverlayPresenter::Request request;
      request.kind = HalvixOverlayPresenter::Kind::dialog;
      request.name = QStringLiteral("configuration-reset-dialog");
      // A tap outside must not close it: only Cancel or Delete answer.
      request.dismissible = false;
      request.build = [=](const HalvixOverlayPresenter::Close& close) {
        auto* text = configText(body, muted);
        text->setWordWrap(true);
        return HalvixDialog::buildPanel(title, text, confirm, options, [close](bool answer) { close(QVariant(answer)); });
      };
      const QVariant answer = co_await HalvixOverlayPresenter::instance().present(self, std::move(request));
      co_return answer.typeId() == QMetaType::Bool && answer.toBool();
    };
  if (!ports.showMessage)
    ports.showMessage = [self](const QString& text) {
      if (self) HalvixSnackbar::show(self, text);
    };
  if (!ports.pushRoute)
    ports.pushRoute = [self](QString name, QVariantMap arguments) -> QCoro::Task<> {
      QPointer<Navigator> nav(self ? Navigator::of(self) : nullptr);
      if (!nav) co_return;
      (void)co_await nav->push(name, QVariant(arguments));
    };
  m_controller = new ConfigurationController(std::move(ports), this);

  m_body = new QStackedWidget;
  m_spinner = new QWidget;
  auto* spin = new QVBoxLayout(m_spinner);
  spin->addStretch(1);
  spin->addWidget(new HalvixSpinner(28, m_spinner), 0, Qt::AlignCenter);
  spin->addStretch(1);
  m_body->addWidget(m_spinner);
  m_list = new QScrollArea;
  m_list->setObjectName(QStringLiteral("configuration-list"));
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setWidgetResizable(true);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list->viewport()->setAutoFillBackground(false);
  m_body->addWidget(m_list);

  m_menuButton = new QToolButton;
  m_menuButton->setObjectName(QStringLiteral("configuration-menu"));
  m_menuButton->setAutoRaise(true);
  m_menuButton->setPopupMode(QToolButton::InstantPopup);
  m_menuButton->setAccessibleName(AppLocalizations::of(this).text(tx::a11yOpenMenu));
  m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
  m_menu = new QMenu(m_menuButton);
  m_menu->setObjectName(QStringLiteral("configuration-menu-items"));
  QAction* reset = m_menu->addAction(QString());
  reset->setObjectName(QStringLiteral("delete_connected"));
  reset->setData(QStringLiteral("delete_connected"));
  connect(reset, &QAction::triggered, this, [self] {
    // Chosen while a reset runs: nothing happens.
    if (self && !self->m_controller->isDeleting())
      fireAndForget(self->m_controller->deleteConnectedDeviceViaWifi(), QStringLiteral("configuration.reset"));
  });
  m_menuButton->setMenu(m_menu);

  auto* add = new HalvixButton(QString(), [self] {
    if (self) fireAndForget(self->m_controller->openAddDevice(), QStringLiteral("configuration.addDevice"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::md);
  add->setObjectName(QStringLiteral("configuration-add-device"));

  DashboardScaffoldOptions options;
  options.titleText = tx::settingsConfigurationTitle;
  options.currentRoute = QString::fromLatin1(route);
  options.body = m_body;
  options.actions = {m_menuButton};
  options.floatingActionButton = add;
  options.onRefresh = [self] {
    if (self) fireAndForget(self->m_controller->load(), QStringLiteral("configuration.load"));
  };
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);

  QPointer<HalvixButton> addButton(add);
  auto restyle = [this, addButton] {
    const AppLocalizations& t = AppLocalizations::of(this);
    m_scaffold->setTitle(t.text(tx::settingsConfigurationTitle));
    if (addButton) {
      addButton->setLabel(t.text(tx::settingsAddDevice));
      addButton->setIcon(QIcon(configAsset(QStringLiteral("plus"), 18, hv(this).onPrimary)));
    }
    m_menuButton->setIcon(QIcon(HalvixGlyphs::pixmap(HalvixGlyph::moreVert, 20, hv(this).text)));
    rebuild();
  };
  connect(m_controller, &ConfigurationController::changed, this, [this] { rebuild(); });
  // A finished ping pass only changes the marks, a reset only the menu.
  connect(m_controller, &ConfigurationController::pingsChanged, this,
          [this] { applyPingResults(m_controller->pingResults()); });
  connect(m_controller, &ConfigurationController::deletingChanged, this, [this] { updateMenu(); });
  HalvixContext::onThemeChanged(this, restyle);
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, restyle);
  if (startLoad) fireAndForget(m_controller->load(), QStringLiteral("configuration.load"));
}

ConfigurationScreen::~ConfigurationScreen() = default;

void ConfigurationScreen::updateMenu() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const bool deleting = m_controller->isDeleting();
  const QColor tone = deleting ? c.textMuted : c.alert;
  QAction* reset = m_menu->actions().value(0);
  if (!reset) return;
  reset->setText(deleting ? t.text(tx::settingsDeletingConnected) : t.text(tx::settingsDeleteConnectedTitle));
  reset->setIcon(QIcon(HalvixGlyphs::pixmap(HalvixGlyph::bin, 18, tone)));
  m_menu->setStyleSheet(QStringLiteral("QMenu::item { color: %1; }").arg(configCss(tone)));
}

void ConfigurationScreen::rebuild() {
  updateMenu();
  if (m_controller->isLoading()) {
    m_body->setCurrentWidget(m_spinner);
    return;
  }
  if (m_error) {
    m_body->removeWidget(m_error);
    m_error->deleteLater();
  }
  if (const auto error = m_controller->error()) {
    m_error = buildError(*error);
    m_body->addWidget(m_error);
    m_body->setCurrentWidget(m_error);
    return;
  }
  m_rows.clear();
  KeptScroll::setWidget(m_list, buildList());
  m_list->widget()->setAutoFillBackground(false);
  m_body->setCurrentWidget(m_list);
  applyPingResults(m_controller->pingResults());
}

QWidget* ConfigurationScreen::buildError(const QString& message) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("configuration-error"));
  auto* column = new QVBoxLayout(page);
  column->addStretch(1);
  auto* icon = new QLabel;
  icon->setPixmap(configAsset(QStringLiteral("cloud-off"), 48, c.textMuted));
  column->addWidget(icon, 0, Qt::AlignHCenter);
  auto* text = configText(message, c.text);
  text->setObjectName(QStringLiteral("configuration-error-text"));
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  column->addWidget(text);
  QPointer<ConfigurationScreen> self(this);
  auto* retry = new HalvixButton(t.text(tx::settingsRetry), [self] {
    if (self) fireAndForget(self->m_controller->load(), QStringLiteral("configuration.load"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::md);
  retry->setObjectName(QStringLiteral("configuration-retry"));
  retry->setIcon(QIcon(configAsset(QStringLiteral("refresh"), 18, c.onPrimary)));
  column->addWidget(retry, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return page;
}

QWidget* ConfigurationScreen::buildList() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("configuration-content"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(8);
  if (QWidget* groups = PageSections::make(PageSections::configurationDeviceGroups, content)) {
    groups->setObjectName(QStringLiteral("configuration-device-groups"));
    column->addWidget(groups);
  }

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  auto* headerIcon = new QLabel;
  headerIcon->setPixmap(NavGlyphs::pixmap(QStringLiteral("devices"), 20, c.text));
  header->addWidget(headerIcon);
  auto* headerText = configText(t.text(tx::navDevices), c.text, 0, true);
  headerText->setObjectName(QStringLiteral("configuration-devices-header"));
  header->addWidget(headerText, 1);
  column->addSpacing(8);
  column->addLayout(header);

  const QList<ConfigDevice>& devices = m_controller->devices();
  if (devices.isEmpty()) {
    auto* empty = new HalvixEmptyState(t.text(tx::settingsNoDevicesTitle), t.text(tx::settingsNoDevicesMessage),
                                       NavGlyphs::icon(QStringLiteral("devices"), 48, c.textMuted));
    empty->setObjectName(QStringLiteral("configuration-empty"));
    column->addWidget(empty);
  } else {
    for (int i = 0; i < devices.size(); ++i) column->addWidget(deviceRow(devices[i], i));
  }

  // Device pages that only this page opens.
  const QList<ComingSoonEntry> entries = PlaceholderScreen::entriesFor(QString::fromLatin1(route));
  if (!entries.isEmpty()) column->addSpacing(12);
  for (const ComingSoonEntry& entry : entries) {
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    auto* glyph = new QLabel;
    glyph->setPixmap(NavGlyphs::pixmap(entry.icon, 20, c.primary));
    row->addWidget(glyph);
    row->addWidget(configText(entry.title ? entry.title(t) : entry.key, c.text), 1);
    auto* chevron = new QLabel;
    chevron->setPixmap(configAsset(QStringLiteral("chevron-right"), 18, c.textMuted));
    row->addWidget(chevron);
    auto* surface = new HvSurface(line);
    surface->setObjectName(QStringLiteral("configuration-entry-") + entry.key);
    surface->setPadding(QMargins(12, 10, 12, 10));
    QPointer<QWidget> from(surface);
    const auto open = entry.open;
    surface->setOnTap([from, open] {
      if (from && open) open(from);
    });
    column->addWidget(surface);
  }
  column->addStretch(1);
  return content;
}

QWidget* ConfigurationScreen::deviceRow(const ConfigDevice& device, int index) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const DeviceReach reach = m_controller->reachOf(device);
  ConfigurationDeviceRow::Look look;
  look.name = device.name.isEmpty() ? device.id : device.name;
  look.typeLabel = typeLabel(device, t);
  look.reachLabel = reach == DeviceReach::offline ? t.text(tx::settingsDeviceOffline) : DeviceReachStyle::label(reach, t);
  look.tone = DeviceReachStyle::color(reach, c);
  look.icon = HalvixGlyphs::cachedSvg(typeIcon(device.type), 22, look.tone, devicePixelRatioF());
  look.borderAlpha = reach == DeviceReach::offline ? 0.24 : 0.40;
  look.surface = c.surface;
  look.text = c.text;
  look.muted = c.textMuted;
  look.lanMark = DeviceReachStyle::color(DeviceReach::local, c);
  look.radius = c.s().cardRadius;
  QPointer<ConfigurationScreen> self(this);
  auto* row = new ConfigurationDeviceRow(std::move(look), [self, device] {
    if (self) fireAndForget(self->m_controller->openDevice(device), QStringLiteral("configuration.openDevice"));
  });
  row->setObjectName(QStringLiteral("configuration-row-%1").arg(index));
  if (!device.id.isEmpty()) m_rows.insert(device.id, row);
  return row;
}

void ConfigurationScreen::applyPingResults(const QHash<QString, bool>& results) {
  for (auto it = m_rows.begin(); it != m_rows.end(); ++it) it.value()->setLanAnswered(results.value(it.key(), false));
}
