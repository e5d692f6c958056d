#include "features/ai_provider/presentation/screens/ai_provider_screen.h"

#include "core/app_root/account_session.h"
#include "core/design_system/halvix_card.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/message_format.h"
#include "core/local_ai/on_device_ai_gate.h"
#include "core/runtime/async.h"
#include "core/services/ai_platform/plan_names.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/shared/navigation/route.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/payment_method_sheet.h"
#include "core/shared/widgets/provider_health_view.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/page_opener.h"
#include "features/ai_host/services/ai_host_service.h"
#include "features/ai_provider/presentation/controller/ai_provider_screen_state.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"
#include "l10n/keys/dashboard.h"
#include "l10n/keys/settings.h"
#include "platform/url_launcher.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QIcon providerIcon(const char* asset, const QColor& color, int size = 20) {
  return QIcon(HalvixGlyphs::cachedSvg(QString::fromLatin1(asset), size, color, 2.0));
}

QIcon providerIcon(const QString& asset, const QColor& color, int size = 20) {
  return QIcon(HalvixGlyphs::cachedSvg(asset, size, color, 2.0));
}

HalvixTextLabel* providerText(const QString& text, const QColor& color, int pointSize = 0, bool bold = false) {
  auto* label = new HalvixTextLabel(text);
  label->setWordWrap(true);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
  QFont f = label->font();
  if (pointSize > 0) f.setPointSize(pointSize);
  f.setBold(bold);
  label->setFont(f);
  return label;
}

QWidget* iconMark(const QIcon& icon, int size = 20) {
  auto* mark = new QLabel;
  mark->setPixmap(icon.pixmap(size, size));
  mark->setFixedSize(size, size);
  return mark;
}

// The mark of an option that is not chosen: an empty ring.
QWidget* ringMark(const QColor& color, int size = 16) {
  static QHash<QRgb, QPixmap> drawn;
  QPixmap& ring = drawn[color.rgba()];
  if (ring.isNull()) {
    ring = QPixmap(size * 2, size * 2);
    ring.setDevicePixelRatio(2.0);
    ring.fill(Qt::transparent);
    QPainter p(&ring);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2));
    p.drawEllipse(QRectF(1.5, 1.5, size - 3, size - 3));
  }
  auto* mark = new QLabel;
  mark->setPixmap(ring);
  mark->setFixedSize(size, size);
  return mark;
}

// A bordered panel; tinted and thicker-edged when `selected`.
HvSurface* providerPanel(QWidget* child, const QWidget* context, bool selected = false,
                         std::optional<QColor> tone = std::nullopt) {
  auto* panel = new HvSurface(child);
  panel->setPadding(QMargins(12, 10, 12, 10));
  const HalvixColors c = hv(context);
  const QColor edge = tone.value_or(selected ? c.primary : c.border);
  QColor fill = tone.value_or(c.primary);
  fill.setAlphaF(0.10);
  if (selected || tone) panel->setBackground(fill);
  panel->setBorderColor(edge);
  panel->setHighlighted(selected);
  return panel;
}

QColor toneColour(AiJobTone tone, const HalvixColors& c) {
  switch (tone) {
    case AiJobTone::danger: return c.alert;
    case AiJobTone::warning: return c.warning;
    case AiJobTone::success: return c.success;
    case AiJobTone::accent: return c.accent;
  }
  return c.accent;
}

QWidget* column(QList<QWidget*> children, int spacing = 8) {
  auto* w = new QWidget;
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(spacing);
  for (QWidget* c : children)
    if (c) l->addWidget(c);
  return w;
}

QWidget* row(QList<QWidget*> children, int spacing = 8, int stretchAt = -1) {
  auto* w = new QWidget;
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(spacing);
  for (int i = 0; i < children.size(); ++i)
    if (children.at(i)) l->addWidget(children.at(i), i == stretchAt ? 1 : 0);
  if (stretchAt < 0) l->addStretch(1);
  return w;
}

HalvixButton* smallButton(const QString& label, std::function<void()> onPressed, HalvixButtonVariant variant,
                          const char* name) {
  auto* b = new HalvixButton(label, std::move(onPressed), variant, HalvixButtonSize::sm);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

}  // namespace

AiProviderScreen::AiProviderScreen(QWidget* parent, bool start)
    : QWidget(parent), m_state(std::make_unique<AiProviderScreenState>()) {
  setObjectName(QStringLiteral("ai-provider-screen"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_scroll = new QScrollArea;
  m_scroll->setObjectName(QStringLiteral("ai-provider-scroll"));
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->viewport()->setAutoFillBackground(false);
  DashboardScaffoldOptions options;
  options.titleText = tx::settingsAiProviderTitle;
  options.currentRoute = QStringLiteral("/dashboard/settings");
  options.body = m_scroll;
  options.showBack = true;
  layout->addWidget(new DashboardScaffold(std::move(options)));

  QPointer<AiProviderScreen> self(this);
  AiProviderScreenState::Ports ports;
  ports.showMessage = [self](const QString& text) {
    if (self) MessageService::show(text);
  };
  ports.confirm = [self](QString title, QString body) -> QCoro::Task<bool> {
    if (!self) co_return false;
    const AppLocalizations& tt = AppLocalizations::of(self);
    HalvixDialogOptions o;
    o.confirmVariant = HalvixButtonVariant::danger;
    auto* content = new HalvixTextLabel(body);
    content->setWordWrap(true);
    const std::optional<bool> yes =
        co_await HalvixDialog::show<bool>(self, title, content, tt.text(tx::settingsAiProviderRemoveButton), o);
    co_return yes.value_or(false);
  };
  ports.openUrl = [](const QString& url) { return UrlLauncher::instance().openExternal(QUrl(url)); };
  ports.choosePayment = [self](QString currency, int minorUnits, std::function<void()> onTopUp, qint64 price,
                               QString title, qint64 balance) -> QCoro::Task<std::optional<PaymentMethodChoice>> {
    if (!self) co_return std::nullopt;
    const std::optional<PaymentMethodChoice> choice = co_await showPaymentMethodSheet(
        self, std::move(currency), minorUnits, std::move(onTopUp), price, std::move(title), balance);
    co_return choice;
  };
  ports.pushRoute = [self](const QString& route, const QVariantMap& arguments) {
    if (Navigator* navigator = self ? Navigator::of(self) : nullptr)
      navigator->pushNamed(route, arguments);
    else if (AppNavigator* app = AppNavigator::key())
      app->pushNamed(route, arguments);
  };
  m_state->setPorts(std::move(ports));
  m_healthParking = new QWidget(this);
  m_healthParking->hide();
  m_health = new ProviderHealthView(m_healthParking);
  connect(m_state.get(), &AiProviderScreenState::changed, this, [this] { scheduleRebuild(); });
  rebuildNow();
  if (start) m_state->start();
}

AiProviderScreen::~AiProviderScreen() {
  // The state's hub connection closes after the page; nothing it answers reaches the page.
  m_state->disconnect(this);
  // The body's controls call into the state: they go while it is still here.
  delete m_scroll->takeWidget();
  std::shared_ptr<AiProviderScreenState> state(std::move(m_state));
  fireAndForget([](std::shared_ptr<AiProviderScreenState> s) -> QCoro::Task<> { co_await s->dispose(); }(state),
                QStringLiteral("ai_provider.dispose"));
}

ProviderHealthView* AiProviderScreen::healthView() const { return static_cast<ProviderHealthView*>(m_health.data()); }

void AiProviderScreen::scheduleRebuild() {
  if (m_rebuildQueued) return;
  m_rebuildQueued = true;
  QTimer::singleShot(0, this, [this] { rebuildNow(); });
}

void AiProviderScreen::rebuildNow() {
  m_rebuildQueued = false;
  // A field being typed in keeps its focus and caret across the rebuild.
  QString focusedName;
  int caret = -1;
  for (QWidget* w = QApplication::focusWidget(); w && w != this; w = w->parentWidget())
    if (qobject_cast<HalvixTextField*>(w)) {
      focusedName = w->objectName();
      if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) caret = edit->cursorPosition();
      break;
    }
  const int scrolled = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
  QWidget* old = m_scroll->takeWidget();
  QWidget* body = buildBody();
  body->setAutoFillBackground(false);
  m_scroll->setWidget(body);
  if (old) old->deleteLater();
  if (m_scroll->verticalScrollBar()) m_scroll->verticalScrollBar()->setValue(scrolled);
  if (!focusedName.isEmpty())
    if (auto* field = body->findChild<HalvixTextField*>(focusedName))
      if (auto* edit = qobject_cast<QLineEdit*>(field->editor())) {
        edit->setFocus();
        if (caret >= 0) edit->setCursorPosition(caret);
      }
}

QWidget* AiProviderScreen::buildBody() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  AiProviderScreenState& s = *m_state;
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("ai-provider-body"));
  auto* list = new QVBoxLayout(body);
  list->setContentsMargins(16, 16, 16, 24);
  list->setSpacing(14);
  // The health view lives on across rebuilds: it leaves the old body before that goes.
  if (m_health && (s.loading() || s.loadError())) m_health->setParent(m_healthParking);
  if (s.loading()) {
    auto* spinner = new HalvixSpinner(28);
    spinner->setObjectName(QStringLiteral("ai-provider-loading"));
    list->addStretch(1);
    list->addWidget(spinner, 0, Qt::AlignCenter);
    list->addStretch(1);
    return body;
  }
  if (s.loadError()) {
    auto* error = providerText(*s.loadError(), c.alert);
    error->setObjectName(QStringLiteral("ai-provider-load-error"));
    error->setAlignment(Qt::AlignCenter);
    list->addStretch(1);
    list->addWidget(error);
    list->addStretch(1);
    // Sharing and this computer's own engines do not depend on the load.
    list->addWidget(moreSection(t));
    return body;
  }
  if (s.showExplainer()) list->addWidget(explainerCard(t));
  if (m_health) {
    list->addWidget(m_health);
    m_health->setVisible(healthView()->hasRows());
  }
  if (s.credits()) list->addWidget(creditsCard(t));
  if (QWidget* buy = buyCreditsCard(t)) list->addWidget(buy);
  if (s.credits()) list->addWidget(customAmountCard(t));
  if (AiProviderScreenState::isByoKeyProvider(s.shownProvider())) list->addWidget(byoUsageCard(s.shownProvider(), t));
  list->addWidget(roleHeader(t));
  auto* choose = new HalvixSettingsSection(t.text(tx::settingsAiProviderChooseYourAi));
  choose->setObjectName(QStringLiteral("ai-provider-choose"));
  for (const AiProviderInfo& info : s.catalog()) choose->addRow(providerTile(info, t));
  list->addWidget(choose);
  list->addWidget(fallbackCard(t));
  list->addWidget(settingsSection(t));
  QPointer<AiProviderScreen> self(this);
  list->addWidget(disclosureCard("ai-provider-voice-card", "assets/icons/mic.svg", t.text(tx::settingsAiProviderVoiceSectionTitle),
                                 s.voiceOpen() ? voiceSection(t) : nullptr, s.voiceOpen(), [self](bool open) {
                                   if (!self) return;
                                   self->m_state->setVoiceOpen(open);
                                   self->scheduleRebuild();
                                 }));
  list->addWidget(disclosureCard("ai-provider-shared-card", "assets/icons/groups.svg", t.text(tx::settingsAiProviderSharedWithMe),
                                 s.sharedOpen() ? sharedWithMeSection(t) : nullptr, s.sharedOpen(), [self](bool open) {
                                   if (!self) return;
                                   self->m_state->setSharedOpen(open);
                                   self->scheduleRebuild();
                                 }));
  list->addWidget(disclosureCard("ai-provider-hf-card", "assets/icons/flask.svg", t.text(tx::settingsAiProviderHfCustomModelTitle),
                                 s.hfOpen() ? hfSection(t) : nullptr, s.hfOpen(), [self](bool open) {
                                   if (!self) return;
                                   self->m_state->setHfOpen(open);
                                   self->scheduleRebuild();
                                 }));
  list->addWidget(moreSection(t));
  list->addStretch(1);
  return body;
}

QWidget* AiProviderScreen::explainerCard(const AppLocalizations& t) {
  const HalvixColors c = hv(this);
  QPointer<AiProviderScreen> self(this);
  auto* close = new HalvixButton(QString(), [self] { if (self) self->m_state->dismissExplainer(); },
                                 HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  close->setObjectName(QStringLiteral("ai-provider-explainer-dismiss"));
  close->setIcon(providerIcon("assets/icons/close.svg", c.textMuted, 16));
  close->setToolTip(t.text(tx::settingsAiProviderDismiss));
  QList<QWidget*> parts{row({iconMark(providerIcon("assets/icons/sparkle.svg", c.primary)),
                             providerText(t.text(tx::settingsAiProviderHowItWorks), c.text, 0, true), close},
                            8, 1)};
  const QList<std::pair<QString, QString>> steps{{t.text(tx::settingsAiProviderStep1Title), t.text(tx::settingsAiProviderStep1Body)},
                                                 {t.text(tx::settingsAiProviderStep2Title), t.text(tx::settingsAiProviderStep2Body)},
                                                 {t.text(tx::settingsAiProviderStep3Title), t.text(tx::settingsAiProviderStep3Body)}};
  int n = 0;
  for (const auto& [title, text] : steps) {
    auto* number = providerText(MessageFormat::formatInteger(t.localeName(), ++n), c.primary, 0, true);
    number->setFixedWidth(20);
    parts << row({number, column({providerText(title, c.text, 0, true), providerText(text, c.textMuted)}, 2)}, 8, 1);
  }
  auto* card = providerPanel(column(parts), this, false, c.primary);
  card->setObjectName(QStringLiteral("ai-provider-explainer"));
  return card;
}

QWidget* AiProviderScreen::roleHeader(const AppLocalizations& t) {
  const HalvixColors c = hv(this);
  auto* header = row({iconMark(providerIcon("assets/icons/chat-bubble.svg", c.primary, 24), 24),
                      column({providerText(t.text(tx::settingsAiProviderRoleClientTitle), c.text, 15, true),
                              providerText(t.text(tx::settingsAiProviderRoleClientSubtitle), c.textMuted)},
                             2)},
                     12, 1);
  header->setObjectName(QStringLiteral("ai-provider-role-header"));
  return header;
}

QWidget* AiProviderScreen::providerTile(const AiProviderInfo& info, const AppLocalizations& t) {
  const HalvixColors c = hv(this);
  const bool selected = m_state->selected() && m_state->selected()->id == info.id;
  const QColor mark = selected ? c.primary : c.textMuted;
  QList<QWidget*> texts{providerText(info.displayName, c.text, 0, selected)};
  if (info.managed) texts << providerText(t.text(tx::settingsAiProviderRecommended), c.textMuted);
  QList<QWidget*> parts{iconMark(providerIcon(info.managed ? "assets/icons/sparkle.svg" : "assets/icons/cloud.svg", mark)),
                        column(texts, 2)};
  if (selected) parts << iconMark(providerIcon("assets/icons/check.svg", c.primary));
  auto* tile = providerPanel(row(parts, 10, 1), this, selected);
  tile->setObjectName(QStringLiteral("ai-provider-tile-") + info.id);
  QPointer<AiProviderScreen> self(this);
  const AiProviderInfo copy = info;
  tile->setOnTap([self, copy] {
    if (self) self->m_state->onSelect(copy);
  });
  return tile;
}

QWidget* AiProviderScreen::fallbackCard(const AppLocalizations& t) {
  const HalvixColors c = hv(this);
  auto* rowWidget = new HalvixSettingsRow(t.text(tx::settingsAiProviderFallbackOrder), providerIcon("assets/icons/swap.svg", c.primary));
  rowWidget->setObjectName(QStringLiteral("ai-provider-fallback-order"));
  rowWidget->setSubtitle(t.text(tx::settingsAiProviderFallbackOrderSubtitle));
  rowWidget->setShowChevron(true);
  QPointer<AiProviderScreen> self(this);
  rowWidget->setOnTap([self] {
    Navigator* navigator = self ? Navigator::of(self) : nullptr;
    if (!navigator) return;
    RouteTarget target;
    target.screen = QStringLiteral("AiFallbackOrderScreen");
    target.settings = RouteSettings{QStringLiteral("AiFallbackOrderScreen"), {}};
    fireAndForget(
        [](QPointer<Navigator> nav, std::unique_ptr<Route> route) -> QCoro::Task<> {
          if (nav) (void)co_await nav->pushRoute(std::move(route));
        }(QPointer<Navigator>(navigator), AppRoutes::build(target)),
        QStringLiteral("ai_provider.fallback_order"));
  });
  return new HalvixCard(rowWidget);
}

QWidget* AiProviderScreen::settingsSection(const AppLocalizations& t) {
  const HalvixColors c = hv(this);
  AiProviderScreenState& s = *m_state;
  const AiProviderInfo& info = s.shownProvider();
  const AiProviderFormRows rows = AiProviderScreenState::rowsFor(info);
  auto* section = new HalvixSettingsSection(t.text(tx::settingsAiProviderProviderSettings, info.displayName));
  section->setObjectName(QStringLiteral("ai-provider-settings"));
  QList<QWidget*> parts;
  QPointer<AiProviderScreen> self(this);
  if (rows.hint) parts << providerText(info.hint, c.textMuted);
  if (rows.apiKey) {
    HalvixTextFieldOptions o;
    o.label = t.text(tx::settingsAiProviderApiKeyLabel);
    o.hint = s.config() && s.config()->hasApiKey ? t.text(tx::settingsAiProviderApiKeyMaskedHint, s.config()->apiKeyMasked)
                                                 : t.text(tx::settingsAiProviderApiKeyHint);
    o.prefixIcon = providerIcon("assets/icons/lock.svg", c.textMuted);
    o.obscure = s.obscureKey();
    o.autocorrect = false;
    o.enableSuggestions = false;
    auto* field = new HalvixTextField(o);
    field->setObjectName(QStringLiteral("ai-provider-api-key"));
    field->setText(s.apiKeyText());
    field->setOnChanged([self](const QString& text) {
      if (self) self->m_state->setApiKeyText(text);
    });
    auto* eye = new HalvixButton(QString(), [self] { if (self) self->m_state->setObscureKey(!self->m_state->obscureKey()); },
                                 HalvixButtonVariant::ghost, HalvixButtonSize::sm);
    eye->setObjectName(QStringLiteral("ai-provider-api-key-eye"));
    eye->setIcon(providerIcon(s.obscureKey() ? "assets/icons/eye.svg" : "assets/icons/eye-off.svg", c.textMuted, 16));
    eye->setToolTip(s.obscureKey() ? t.text(tx::commonShow) : t.text(tx::commonHide));
    field->setSuffix(eye);
    parts << field;
  }
  if (rows.baseUrl) {
    HalvixTextFieldOptions o;
    o.label = t.text(tx::settingsAiProviderBaseUrlLabel);
    o.hint = info.defaultBaseUrl.isEmpty() ? QStringLiteral("https://your-server.example/v1") : info.defaultBaseUrl;
    o.prefixIcon = providerIcon("assets/icons/wifi.svg", c.textMuted);
    o.keyboardType = Qt::ImhUrlCharactersOnly;
    o.autocorrect = false;
    auto* field = new HalvixTextField(o);
    field->setObjectName(QStringLiteral("ai-provider-base-url"));
    field->setText(s.baseUrlText());
    field->setOnChanged([self](const QString& text) {
      if (self) self->m_state->setBaseUrlText(text);
    });
    parts << field;
  }
  if (rows.computers) parts << computersBlock(t);
  if (rows.modelPicker) parts << modelPicker(info, t);
  auto* connectors = new HalvixSettingsRow(t.text(tx::settingsAiConnectorsTitle), providerIcon("assets/icons/grid.svg", c.primary));
  connectors->setObjectName(QStringLiteral("ai-provider-connectors-mode"));
  connectors->setSubtitle(t.text(tx::settingsAiConnectorsModeHint));
  connectors->setShowChevron(true);
  connectors->setOnTap([self] {
    Navigator* navigator = self ? Navigator::of(self) : nullptr;
    if (!navigator) return;
    RouteTarget target;
    target.screen = QStringLiteral("AiConnectorsScreen");
    target.settings = RouteSettings{QStringLiteral("AiConnectorsScreen"), {}};
    fireAndForget(
        [](QPointer<Navigator> nav, std::unique_ptr<Route> route) -> QCoro::Task<> {
          if (nav) (void)co_await nav->pushRoute(std::move(route));
        }(QPointer<Navigator>(navigator), AppRoutes::build(target)),
        QStringLiteral("ai_provider.connectors"));
  });
  parts << connectors;
  if (s.testMessage()) {
    const bool ok = s.testOk().value_or(false);
    auto* result = row({iconMark(providerIcon(ok ? "assets/icons/check.svg" : "assets/icons/error.svg", ok ? c.success : c.alert)),
                        providerText(*s.testMessage(), ok ? c.text : c.alert)},
                       8, 1);
    result->setObjectName(QStringLiteral("ai-provider-test-result"));
    parts << result;
  }
  auto* test = new HalvixButton(t.text(tx::settingsAiProviderTestButton),
                                s.saving() ? std::function<void()>() : [self] {
                                  if (self) fireAndForget(self->m_state->test(), QStringLiteral("ai_provider.test"));
                                },
                                HalvixButtonVariant::secondary);
  test->setObjectName(QStringLiteral("ai-provider-test"));
  test->setLoading(s.testing());
  test->setFullWidth(true);
  auto* save = new HalvixButton(t.text(tx::commonSave),
                                s.testing() ? std::function<void()>() : [self] {
                                  if (self) fireAndForget(self->m_state->save(), QStringLiteral("ai_provider.save"));
                                },
                                HalvixButtonVariant::primary);
  save->setObjectName(QStringLiteral("ai-provider-save"));
  save->setLoading(s.saving());
  save->setFullWidth(true);
  auto* buttons = new QWidget;
  auto* bl = new QHBoxLayout(buttons);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->addWidget(test, 1);
  bl->addWidget(save, 1);
  parts << buttons;
  auto* inner = column(parts, 12);
  inner->layout()->setContentsMargins(12, 8, 12, 12);
  section->addRow(inner);
  return section;
}

QWidget* AiProviderScreen::modelPicker(const AiProviderInfo& info, const AppLocalizations& t) {
  const HalvixColors c = hv(this);
  AiProviderScreenState& s = *m_state;
  QPointer<AiProviderScreen> self(this);
  const QString typed = s.modelText().trimmed();
  const QStringList options = AiProviderScreenState::modelOptions(info, typed);
  const auto modelField = [&](bool labelled, const QString& emptyHint) {
    HalvixTextFieldOptions o;
    if (labelled) o.label = t.text(tx::settingsAiProviderModelLabel);
    o.hint = info.defaultModel.isEmpty() ? emptyHint : info.defaultModel;
    o.prefixIcon = providerIcon("assets/icons/equalizer.svg", c.textMuted);
    o.autocorrect = false;
    auto* field = new HalvixTextField(o);
    field->setObjectName(QStringLiteral("ai-provider-model"));
    field->setText(s.modelText());
    field->setOnChanged([self](const QString& text) {
      if (self) self->m_state->setModelText(text);
    });
    return field;
  };
  QWidget* picker = nullptr;
  if (options.isEmpty()) {
    picker = modelField(true, t.text(tx::settingsAiProviderModelNameHint));
  } else {
    QList<QWidget*> parts{providerText(t.text(tx::settingsAiProviderModelLabel), c.text, 0, true),
                          providerText(t.text(tx::settingsAiProviderTapModelForProvider, info.displayName), c.textMuted)};
    for (const QString& option : options) {
      const bool checked = option == typed;
      QList<QWidget*> line{checked ? iconMark(providerIcon("assets/icons/check.svg", c.primary, 16), 16) : ringMark(c.textMuted),
                           providerText(option, c.text, 0, checked)};
      if (checked) line << providerText(t.text(tx::settingsAiProviderInUse), c.primary);
      auto* tile = providerPanel(row(line, 8, 1), this, checked);
      tile->setObjectName(QStringLiteral("ai-provider-model-option-") + option);
      tile->setOnTap([self, option] {
        if (self) self->m_state->setModelText(option);
      });
      parts << tile;
    }
    auto* toggle = new HalvixSettingsRow(t.text(tx::settingsAiProviderOtherModel),
                                         providerIcon(s.showCustomModel() ? "assets/icons/minimize.svg" : "assets/icons/plus.svg", c.textMuted, 16));
    toggle->setObjectName(QStringLiteral("ai-provider-other-model-toggle"));
    toggle->setOnTap([self] {
      if (self) self->m_state->setShowCustomModel(!self->m_state->showCustomModel());
    });
    parts << toggle;
    if (s.showCustomModel()) parts << modelField(false, t.text(tx::settingsAiProviderExactModelId));
    picker = column(parts, 6);
  }
  picker->setObjectName(QStringLiteral("ai-provider-model-picker"));
  return picker;
}

QWidget* AiProviderScreen::computersBlock(const AppLocalizations& t) {
  const HalvixColors c = hv(this);
  AiProviderScreenState& s = *m_state;
  QPointer<AiProviderScreen> self(this);
  const auto reload = [self] {
    if (self) fireAndForget(self->m_state->reloadHosts(), QStringLiteral("ai_provider.refresh"));
  };
  QWidget* block = nullptr;
  if (s.hosts().isEmpty()) {
    auto* refresh = smallButton(t.text(tx::settingsAiProviderRefresh), reload, HalvixButtonVariant::secondary, "ai-provider-hosts-refresh");
    refresh->setIcon(providerIcon("assets/icons/refresh.svg", c.text, 16));
    block = providerPanel(column({row({iconMark(providerIcon("assets/icons/monitor.svg", c.primary)),
                                       providerText(t.text(tx::settingsAiProviderConnectComputerFirst), c.text, 0, true)},
                                      8, 1),
                                  providerText(t.text(tx::settingsAiProviderConnectComputerSteps), c.textMuted), row({refresh})}),
                          this);
  } else {
    bool anyHub = false;
    for (const AiHost& h : s.hosts()) anyHub = anyHub || AiProviderScreenState::isHubHost(h);
    const int n = int(s.hosts().size());
    const QString heading = n == 1 ? (anyHub ? t.text(tx::settingsAiProviderYourHub) : t.text(tx::settingsAiProviderYourComputer))
                                   : (anyHub ? t.text(tx::settingsAiProviderChooseComputerOrHub) : t.text(tx::settingsAiProviderChooseComputer));
    auto* refresh = smallButton(QString(), reload, HalvixButtonVariant::ghost, "ai-provider-hosts-refresh");
    refresh->setIcon(providerIcon("assets/icons/refresh.svg", c.text, 16));
    refresh->setToolTip(t.text(tx::settingsAiProviderRefresh));
    QList<QWidget*> parts{row({providerText(heading, c.text, 0, true), refresh}, 8, 0)};
    if (n > 1)
      parts << providerText(anyHub ? t.text(tx::settingsAiProviderDevicesOnline, n) : t.text(tx::settingsAiProviderComputersOnline, n), c.textMuted);
    for (const AiHost& h : s.hosts()) parts << hostTile(h, t);
    parts << engineSetupCard(t);
    if (const std::optional<AiHostBackend> engine = s.selBackendObj()) parts << modelManager(*engine, t);
    auto* direct = smallButton(t.text(tx::settingsAiProviderTestDirectConnection),
                               s.testingDirect() ? std::function<void()>() : [self] {
                                 if (self) fireAndForget(self->m_state->testDirect(), QStringLiteral("ai_provider.direct"));
                               },
                               HalvixButtonVariant::secondary, "ai-provider-test-direct");
    direct->setLoading(s.testingDirect());
    direct->setIcon(providerIcon("assets/icons/power.svg", c.text, 16));
    parts << row({direct}) << providerText(t.text(tx::settingsAiProviderDirectConnectionHint), c.textMuted);
    block = column(parts, 10);
  }
  block->setObjectName(QStringLiteral("ai-provider-computers"));
  return block;
}

QWidget* AiProviderScreen::hostTile(const AiHost& host, const AppLocalizations& t) {
  const HalvixColors c = hv(this);
  AiProviderScreenState& s = *m_state;
  QPointer<AiProviderScreen> self(this);
  const bool selected = s.selHostId() == host.deviceId;
  const bool hub = AiProviderScreenState::isHubHost(host);
  const QString title = hub ? (host.name.isEmpty() ? QStringLiteral("Halvix Hub") : host.name)
                            : QStringLiteral("%1 · %2").arg(host.name.isEmpty() ? host.deviceId : host.name, host.os);
  QList<QWidget*> head{iconMark(providerIcon(hub ? "assets/icons/hub.svg" : "assets/icons/monitor.svg",
                                             selected ? c.accent : c.secondary)),
                       providerText(title, c.text, 0, true)};
  if (selected) head << iconMark(providerIcon("assets/icons/check.svg", c.accent));
  QList<QWidget*> parts{row(head, 8, 1)};
  if (!host.backends.isEmpty()) {
    QList<QWidget*> chips;
    for (const AiHostBackend& b : host.backends) {
      const QString label = b.id + (b.models.isEmpty() ? QString() : t.text(tx::settingsAiProviderModelCount, int(b.models.size())));
      const QString deviceId = host.deviceId;
      const QString engine = b.id;
      auto* chip = new HalvixChip(label, HalvixTone::primary, selected && s.selBackend() == b.id, [self, deviceId, engine] {
        if (self) self->m_state->selectEngine(deviceId, engine);
      });
      chip->setObjectName(QStringLiteral("ai-provider-engine-chip-%1-%2").arg(host.deviceId, b.id));
      chips << chip;
    }
    parts << row(chips, 8);
  }
  auto* tile = providerPanel(column(parts, 8), this, selected, selected ? std::optional<QColor>(c.accent) : std::nullopt);
  tile->setObjectName(QStringLiteral("ai-provider-host-") + host.deviceId);
  const QString deviceId = host.deviceId;
  tile->setOnTap([self, deviceId] {
    if (self) self->m_state->selectHost(deviceId);
  });
  return tile;
}

QWidget* AiProviderScreen::engineSetupCard(const AppLocalizations& t) {
  const HalvixColors c = hv(this);
  AiProviderScreenState& s = *m_state;
  QPointer<AiProviderScreen> self(this);
  const QString place = s.placeName(t);
  QList<QWidget*> parts{providerText(t.text(tx::settingsAiProviderSetupEngine), c.text, 0, true),
                        providerText(t.text(tx::settingsAiProviderSetupEngineBlurb, place), c.textMuted)};
  if (s.hosts().size() > 1) {
    const std::optional<AiHost> target = s.setupTarget();
    const bool hub = target && AiProviderScreenState::isHubHost(*target);
    parts << providerPanel(row({iconMark(providerIcon(hub ? "assets/icons/hub.svg" : "assets/icons/monitor.svg", c.accent, 16), 16),
                                providerText(t.text(tx::settingsAiProviderInstallingOn, place), c.text)},
                               8, 1),
                           this, false, c.accent);
  }
  const auto run = [self](QString engine, QString model) {
    return [self, engine, model] {
      if (self) fireAndForget(self->m_state->installAndRun(engine, model), QStringLiteral("ai_provider.install_and_run"));
    };
  };
  const auto getApp = [self](const QString& engine) {
    return [self, engine] {
      if (self) self->m_state->openUrl(AiHostService::engineDownloadUrl(engine));
    };
  };
  for (const AiEngineRow& e : s.engineRows(t)) {
    const std::function<void()> none;
    QList<QWidget*> actions;
    if (e.id == u"ollama") {
      auto* b = smallButton(e.installed ? t.text(tx::settingsAiProviderRunAModel) : t.text(tx::settingsAiProviderInstallAndRun),
                            e.inFlight ? none : run(e.id, QStringLiteral("llama3.2")), HalvixButtonVariant::primary,
                            "ai-provider-engine-action-ollama");
      b->setIcon(providerIcon("assets/icons/play.svg", c.onPrimary, 16));
      b->setLoading(e.inFlight);
      actions << b << smallButton(t.text(tx::settingsAiProviderGetApp), getApp(e.id), HalvixButtonVariant::secondary, "ai-provider-get-app-ollama");
    } else if (e.id == u"vllm") {
      auto* b = smallButton(e.installed ? t.text(tx::settingsAiProviderReinstall) : t.text(tx::settingsAiProviderInstall),
                            e.inFlight ? none : run(e.id, QString()), HalvixButtonVariant::secondary, "ai-provider-engine-action-vllm");
      b->setIcon(providerIcon("assets/icons/download.svg", c.text, 16));
      b->setFullWidth(true);
      b->setLoading(e.inFlight);
      actions << b;
    } else if (e.id == u"lmstudio") {
      auto* b = smallButton(t.text(tx::settingsAiProviderHowToSetUp), e.inFlight ? none : run(e.id, QString()),
                            HalvixButtonVariant::secondary, "ai-provider-engine-action-lmstudio");
      b->setIcon(providerIcon("assets/icons/info.svg", c.text, 16));
      b->setLoading(e.inFlight);
      actions << b << smallButton(t.text(tx::settingsAiProviderGetApp), getApp(e.id), HalvixButtonVariant::secondary, "ai-provider-get-app-lmstudio");
    } else {
      auto* b = smallButton(e.installed ? t.text(tx::settingsAiProviderReinstallHyphen) : t.text(tx::settingsAiProviderInstall),
                            e.inFlight ? none : std::function<void()>([self] {
                              if (self) fireAndForget(self->m_state->installOnHost(), QStringLiteral("ai_provider.install_cli"));
                            }),
                            HalvixButtonVariant::secondary, "ai-provider-engine-action-claude-cli");
      b->setIcon(providerIcon("assets/icons/download.svg", c.text, 16));
      b->setLoading(e.inFlight);
      auto* login = smallButton(t.text(tx::settingsAiProviderLogIn), [self] {
        if (self) fireAndForget(self->m_state->loginOnHost(), QStringLiteral("ai_provider.login"));
      }, HalvixButtonVariant::secondary, "ai-provider-login");
      login->setIcon(providerIcon("assets/icons/person.svg", c.text, 16));
      actions << b << login;
    }
    QList<QWidget*> name{providerText(e.name, c.text, 0, true)};
    if (e.installed) name << iconMark(providerIcon("assets/icons/check.svg", c.success, 14), 14);
    auto* rowPanel = providerPanel(
        column({row({iconMark(providerIcon(e.icon, e.installed ? c.success : c.accent)), row(name, 4)}, 8, 1),
                providerText(e.blurb, c.secondary), row(actions, 8), jobCard(e.id, t)},
               6),
        this);
    rowPanel->setObjectName(QStringLiteral("ai-provider-engine-") + e.id);
    parts << rowPanel;
  }
  auto* card = new HalvixCard(column(parts, 10));
  card->setObjectName(QStringLiteral("ai-provider-engine-setup"));
  return card;
}

QWidget* AiProviderScreen::jobCard(const QString& engine, const AppLocalizations& t) {
  const std::optional<AiJobCardView> v = m_state->jobCard(engine, t);
  if (!v) return nullptr;
  const HalvixColors c = hv(this);
  const QColor tone = toneColour(v->tone, c);
  QPointer<AiProviderScreen> self(this);
  QList<QWidget*> head{iconMark(providerIcon(v->icon, tone, 18), 18), providerText(v->title, c.text, 0, true)};
  if (v->closable) {
    auto* close = smallButton(QString(), [self, engine] {
      if (self) self->m_state->closeJob(engine);
    }, HalvixButtonVariant::ghost, "ai-provider-job-close");
    close->setIcon(providerIcon("assets/icons/close.svg", c.textMuted, 14));
    head << close;
  }
  QList<QWidget*> parts{row(head, 8, 1)};
  if (v->running) {
    auto* bar = new HalvixProgressBar(v->fraction.value_or(0.0), v->fraction ? v->barLabel : QString());
    bar->setObjectName(QStringLiteral("ai-provider-job-bar"));
    if (!v->fraction) bar->setFixedHeight(8);
    parts << bar;
  }
  if (!v->detail.isEmpty()) {
    auto* detail = providerText(v->detail, c.textMuted);
    detail->setMaximumHeight(detail->fontMetrics().lineSpacing() * 2 + 4);
    parts << detail;
  }
  auto* card = providerPanel(column(parts, 6), this, false, tone);
  card->setObjectName(QStringLiteral("ai-provider-job-") + engine);
  return card;
}

QWidget* AiProviderScreen::modelManager(const AiHostBackend& engine, const AppLocalizations& t) {
  const HalvixColors c = hv(this);
  AiProviderScreenState& s = *m_state;
  QPointer<AiProviderScreen> self(this);
  const std::optional<AiHost> host = s.selHost();
  const QString place = host && !host->name.isEmpty()
                            ? host->name
                            : (host && AiProviderScreenState::isHubHost(*host) ? t.text(tx::settingsAiProviderThisHub) : t.text(tx::settingsAiProviderThisComputer));
  const bool cli = engine.kind == u"cli";
  const bool ollama = engine.id == u"ollama";
  QList<QWidget*> parts{providerText(t.text(tx::settingsAiProviderModelOn, place, engine.id), c.text, 0, true),
                        providerText(cli ? t.text(tx::settingsAiProviderCliNoModel) : t.text(tx::settingsAiProviderTapModelToUse), c.textMuted)};
  if (!cli) {
    if (engine.models.isEmpty()) parts << providerText(t.text(tx::settingsAiProviderNoModelsInstalled), c.textMuted);
    for (const QString& model : engine.models) {
      const bool selected = s.isSelected(model);
      QList<QWidget*> line{selected ? iconMark(providerIcon("assets/icons/check.svg", c.accent, 16), 16) : ringMark(c.textMuted),
                           providerText(model, c.text, 0, selected)};
      if (selected) line << providerText(t.text(tx::settingsAiProviderInUse), c.accent);
      if (ollama) {
        auto* remove = smallButton(QString(), s.hostBusy() ? std::function<void()>() : [self, model] {
          if (self) fireAndForget(self->m_state->deleteModelOnHost(model), QStringLiteral("ai_provider.delete_model"));
        }, HalvixButtonVariant::ghost, "ai-provider-model-delete");
        remove->setIcon(providerIcon("assets/icons/trash.svg", c.alert, 16));
        line << remove;
      }
      auto* tile = providerPanel(row(line, 8, 1), this, selected, selected ? std::optional<QColor>(c.accent) : std::nullopt);
      tile->setObjectName(QStringLiteral("ai-provider-host-model-") + model);
      if (!s.hostBusy())
        tile->setOnTap([self, model] {
          if (self) self->m_state->selectModel(model);
        });
      parts << tile;
    }
  }
  if (ollama && !engine.models.isEmpty()) {
    auto* keep = new HalvixSettingsRow(t.text(tx::settingsAiProviderKeepModelLoaded), providerIcon("assets/icons/power.svg", c.primary));
    keep->setObjectName(QStringLiteral("ai-provider-keep-loaded"));
    keep->setSubtitle(t.text(tx::settingsAiProviderKeepModelLoadedSubtitle));
    keep->setTrailing(new HalvixSwitch(s.keepLoaded(), [self](bool on) {
      if (self) self->m_state->setKeepLoaded(on);
    }));
    parts << keep;
  }
  if (ollama) {
    parts << downloadList(engine, t) << jobCard(QStringLiteral("ollama"), t)
          << providerText(t.text(tx::settingsAiProviderDownloadsHappenHint), c.textMuted);
  } else if (!cli) {
    parts << providerText(t.text(tx::settingsAiProviderManageInLmStudio), c.textMuted);
  }
  auto* panel = providerPanel(column(parts, 8), this);
  panel->setObjectName(QStringLiteral("ai-provider-model-manager"));
  return panel;
}

QWidget* AiProviderScreen::downloadList(const AiHostBackend& engine, const AppLocalizations& t) {
  const HalvixColors c = hv(this);
  AiProviderScreenState& s = *m_state;
  QPointer<AiProviderScreen> self(this);
  const std::optional<AiHost> host = s.selHost();
  const QString place = host && !host->name.isEmpty() ? host->name : t.text(tx::settingsAiProviderThisComputer);
  QList<QWidget*> parts{providerText(t.text(tx::settingsAiProviderDownloadAModel), c.text, 0, true),
                        providerText(t.text(tx::settingsAiProviderTapToDownloadTo, place), c.textMuted)};
  const QStringList names = s.downloadable();
  if (names.isEmpty()) parts << providerText(t.text(tx::settingsAiProviderAllModelsInstalled), c.textMuted);
  for (const QString& name : names) {
    auto* line = row({iconMark(providerIcon("assets/icons/download.svg", c.textMuted, 16), 16), providerText(name, c.text),
                      providerText(t.text(tx::settingsAiProviderDownloadButton), c.accent)},
                     8, 1);
    auto* tile = providerPanel(line, this);
    tile->setObjectName(QStringLiteral("ai-provider-download-") + name);
    if (!s.hostBusy())
      tile->setOnTap([self, name] {
        if (self) fireAndForget(self->m_state->pullExact(name), QStringLiteral("ai_provider.pull"));
      });
    parts << tile;
  }
  auto* toggle = new HalvixSettingsRow(t.text(tx::settingsAiProviderOtherModel),
                                       providerIcon(s.showOtherModel() ? "assets/icons/minimize.svg" : "assets/icons/plus.svg", c.textMuted, 16));
  toggle->setObjectName(QStringLiteral("ai-provider-host-other-model-toggle"));
  toggle->setOnTap([self] {
    if (self) self->m_state->setShowOtherModel(!self->m_state->showOtherModel());
  });
  parts << toggle;
  if (s.showOtherModel()) {
    HalvixTextFieldOptions o;
    o.hint = t.text(tx::settingsAiProviderModelExampleHint);
    o.autocorrect = false;
    auto* field = new HalvixTextField(o);
    field->setObjectName(QStringLiteral("ai-provider-host-other-model"));
    field->setText(s.otherModelText());
    auto* download = smallButton(t.text(tx::settingsAiProviderDownloadButton), {}, HalvixButtonVariant::primary, "ai-provider-host-other-model-download");
    download->setIcon(providerIcon("assets/icons/download.svg", c.onPrimary, 16));
    download->setLoading(s.hostBusy());
    const QPointer<HalvixButton> button(download);
    // Only a name that may go to a host enables the button.
    const auto refreshButton = [self, button] {
      if (!self || !button) return;
      button->setOnPressed(self->m_state->canPullOtherModel() ? std::function<void()>([self] {
        if (self) fireAndForget(self->m_state->pullModelOnHost(), QStringLiteral("ai_provider.pull_other"));
      })
                                                              : std::function<void()>());
    };
    field->setOnChanged([self, refreshButton](const QString& text) {
      if (!self) return;
      self->m_state->setOtherModelText(text);
      refreshButton();
    });
    refreshButton();
    parts << row({field, download}, 8, 0);
  }
  (void)engine;
  return column(parts, 6);
}

QWidget* AiProviderScreen::moreSection(const AppLocalizations& t) {
  const HalvixColors c = hv(this);
  QPointer<AiProviderScreen> self(this);
  auto* section = new HalvixSettingsSection(t.text(tx::commShareAdminShareYourAi));
  section->setObjectName(QStringLiteral("ai-provider-more"));
  auto* share = new HalvixSettingsRow(t.text(tx::commShareAdminShareAiPeople), providerIcon("assets/icons/person-add.svg", c.primary));
  share->setObjectName(QStringLiteral("ai-provider-share-ai"));
  share->setSubtitle(t.text(tx::commShareAdminShareAiPeopleSub));
  share->setShowChevron(true);
  share->setOnTap([self] {
    if (self) PageOpener::screen(self, QStringLiteral("AiShareControlsScreen"), QStringLiteral("AiShareControlsScreen"));
  });
  section->addRow(share);
  // This computer's own engines and their live figures, until they have a page of their own here.
  auto* host = new HalvixSettingsRow(t.text(tx::aiHostScreenTitle), providerIcon("assets/icons/monitor.svg", c.primary));
  host->setObjectName(QStringLiteral("ai-provider-local-host"));
  host->setSubtitle(t.text(tx::aiHostShareSubtitle));
  host->setShowChevron(true);
  host->setOnTap([self] {
    if (self) PageOpener::screen(self, QStringLiteral("AiHostScreen"), QStringLiteral("AiHostScreen"));
  });
  section->addRow(host);
  auto* edge = new HalvixSettingsRow(t.text(tx::aiEdgeTitle), providerIcon("assets/icons/robot.svg", c.primary));
  edge->setObjectName(QStringLiteral("ai-provider-edge-ai"));
  edge->setSubtitle(t.text(tx::aiEdgeRunOnDevice));
  edge->setShowChevron(true);
  edge->setOnTap([self] {
    if (Navigator* navigator = self ? Navigator::of(self) : nullptr) navigator->pushNamed(QStringLiteral("/dashboard/edge-ai"));
  });
  section->addRow(edge);
  return section;
}

void AiProviderScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(routeName),
                              [](const RouteTarget&, Route&) -> QWidget* { return new AiProviderScreen; });
  // Until the AI hub is built, its page lists this screen.
  ComingSoonEntry entry;
  entry.key = QStringLiteral("ai-provider");
  entry.icon = QStringLiteral("tune");
  entry.title = [](const AppLocalizations& t) { return t.text(tx::dashboardAiChooseProvider); };
  entry.open = [](QWidget* from) { fireAndForget(AiProviderScreen::open(from), QStringLiteral("ai_hub.provider")); };
  PlaceholderScreen::addEntry(QStringLiteral("/dashboard/ai"), std::move(entry));
}

QCoro::Task<> AiProviderScreen::open(QWidget* from) {
  Navigator* navigator = Navigator::of(from);
  if (!navigator) co_return;
  auto route = std::make_unique<Route>(RouteSettings{QString::fromLatin1(routeName), {}},
                                       [](Route&) -> QWidget* { return new AiProviderScreen(); });
  (void)co_await navigator->pushRoute(std::move(route));
}

// ---------------------------------------------------------------- credits

QWidget* AiProviderScreen::creditsCard(const AppLocalizations& t) {
  const HalvixColors c = hv(this);
  AiProviderScreenState& s = *m_state;
  QPointer<AiProviderScreen> self(this);
  const AiCredits& credits = *s.credits();
  const bool unlimited = AiProviderScreenState::creditsUnlimited(credits);
  const bool low = AiProviderScreenState::creditsLow(credits);
  const QColor tone = low ? c.warning : c.primary;
  auto* title = providerText(unlimited ? t.text(tx::settingsAiProviderUnlimitedCredits) : t.text(tx::settingsAiProviderRequestsLeft, credits.totalRemaining),
                             c.text, 0, true);
  title->setObjectName(QStringLiteral("ai-provider-credits-title"));
  QString lineText;
  if (unlimited) {
    lineText = t.text(tx::settingsAiProviderPlanUnlimited, PlanNames::name(t, credits.planKey));
  } else {
    lineText = t.text(tx::settingsAiProviderMonthlyRequests, credits.monthlyRemaining, credits.monthlyTotal);
    if (credits.purchased >= 1) lineText += t.text(tx::settingsAiProviderExtraCredits, credits.purchased);
    lineText += t.text(tx::settingsAiProviderPlanSuffix, PlanNames::name(t, credits.planKey));
  }
  auto* line = providerText(lineText, c.textMuted);
  line->setObjectName(QStringLiteral("ai-provider-credits-line"));
  QList<QWidget*> parts{row({iconMark(providerIcon(low ? "assets/icons/error.svg" : "assets/icons/sparkle.svg", tone)),
                             column({title, line}, 2)},
                            10, 1)};
  if (low) {
    auto* running = providerText(t.text(tx::settingsAiProviderRunningLow), c.warning);
    running->setObjectName(QStringLiteral("ai-provider-credits-low"));
    parts << running;
  }
  auto* upgrade = smallButton(t.text(tx::settingsAiProviderUpgrade), [self] {
    if (self) fireAndForget(self->m_state->openPlans(), QStringLiteral("ai_provider.plans"));
  }, HalvixButtonVariant::ghost, "ai-provider-upgrade");
  parts << row({upgrade});
  auto* card = providerPanel(column(parts, 8), this, false, tone);
  card->setObjectName(QStringLiteral("ai-provider-credits"));
  return card;
}

QWidget* AiProviderScreen::buyCreditsCard(const AppLocalizations& t) {
  const HalvixColors c = hv(this);
  AiProviderScreenState& s = *m_state;
  QPointer<AiProviderScreen> self(this);
  if (s.packs().isEmpty()) {
    if (!s.packsLoading()) return nullptr;
    auto* spinner = new HalvixSpinner(28);
    spinner->setObjectName(QStringLiteral("ai-provider-packs-loading"));
    return row({spinner}, 0, -1);
  }
  auto* section = new HalvixSettingsSection(t.text(tx::settingsAiProviderBuyMoreCredits));
  section->setObjectName(QStringLiteral("ai-provider-packs"));
  const QString currency = s.shownCurrency();
  const QStringList currencies{QStringLiteral("GBP"), QStringLiteral("USD"), QStringLiteral("EUR")};
  auto* picker = new HalvixDropdown(currencies, int(currencies.indexOf(currency)), [self, currencies](int index) {
    if (self && index >= 0 && index < currencies.size()) self->m_state->setCurrency(currencies.at(index));
  });
  picker->setObjectName(QStringLiteral("ai-provider-currency"));
  picker->setEnabled(!s.buyingPackId());
  auto* wallet = providerText(t.text(tx::settingsAiProviderWalletBalance, AiProviderScreenState::amountText(s.walletMinorFor(currency), currency), currency),
                              c.textMuted);
  wallet->setObjectName(QStringLiteral("ai-provider-wallet-line"));
  wallet->setWordWrap(false);
  auto* header = row({providerText(t.text(tx::settingsAiProviderCurrency), c.text), picker, new QWidget, wallet}, 8, 2);
  header->layout()->setContentsMargins(12, 8, 12, 8);
  section->addRow(header);
  for (const AiCreditPack& pack : s.packs()) {
    const bool buying = s.buyingPackId() == pack.id;
    const QString label = buying ? t.text(tx::settingsAiProviderBuying)
                                 : QStringLiteral("%1 %2").arg(AiProviderScreenState::amountText(pack.priceMinorFor(currency), currency), currency);
    auto* buy = smallButton(label, buying ? std::function<void()>() : [self, pack] {
      if (self) fireAndForget(self->m_state->choosePackPayment(pack), QStringLiteral("ai_provider.buy_pack"));
    }, HalvixButtonVariant::primary, "ai-provider-pack-buy");
    buy->setObjectName(QStringLiteral("ai-provider-pack-buy-") + pack.id);
    buy->setAccessibleName(t.text(tx::a11yControlFor, label, pack.name));
    auto* packRow = row({iconMark(providerIcon(pack.highlighted ? "assets/icons/sparkle-filled.svg" : "assets/icons/power.svg",
                                               pack.highlighted ? c.warning : c.primary)),
                         column({providerText(pack.name, c.text, 0, true), providerText(t.text(tx::settingsAiProviderPackCredits, pack.credits), c.textMuted)}, 2),
                         buy},
                        10, 1);
    packRow->setObjectName(QStringLiteral("ai-provider-pack-") + pack.id);
    packRow->layout()->setContentsMargins(12, 8, 12, 8);
    section->addRow(packRow);
  }
  return section;
}

QWidget* AiProviderScreen::customAmountCard(const AppLocalizations& t) {
  const HalvixColors c = hv(this);
  AiProviderScreenState& s = *m_state;
  QPointer<AiProviderScreen> self(this);
  auto* section = new HalvixSettingsSection(t.text(tx::settingsAiProviderCustomAmountTitle));
  section->setObjectName(QStringLiteral("ai-provider-custom-amount"));
  QList<QWidget*> parts{providerText(t.text(tx::settingsAiProviderCustomAmountBlurb), c.textMuted)};
  HalvixTextFieldOptions o;
  o.label = t.text(tx::settingsAiProviderCustomAmountLabel);
  o.hint = t.text(tx::settingsAiProviderCustomAmountHint);
  o.prefixIcon = providerIcon("assets/icons/wallet.svg", c.textMuted);
  o.keyboardType = Qt::ImhFormattedNumbersOnly;
  o.errorText = s.customError();
  auto* field = new HalvixTextField(o);
  field->setObjectName(QStringLiteral("ai-provider-custom-amount-field"));
  field->setText(s.customAmountText());
  field->setOnChanged([self](const QString& text) {
    if (self) self->m_state->setCustomAmountText(text);
  });
  parts << field;
  const std::optional<qint64> amount = AiProviderScreenState::customAmountMinor(s.customAmountText(), t.localeName());
  if (amount && *amount >= 100)
    if (const std::optional<qint64> estimate = AiProviderScreenState::estimateCredits(s.packs(), *amount)) {
      auto* line = providerText(t.text(tx::settingsAiProviderCustomAmountEstimate, AiProviderScreenState::fmtTokens(*estimate)), c.text);
      line->setObjectName(QStringLiteral("ai-provider-custom-estimate"));
      parts << row({iconMark(providerIcon("assets/icons/power.svg", c.primary, 16), 16), line}, 6, 1);
    }
  auto* pay = new HalvixButton(s.customBusy() ? t.text(tx::settingsAiProviderProcessing) : t.text(tx::settingsAiProviderPayByCard),
                               s.customBusy() ? std::function<void()>() : [self] {
                                 if (self) fireAndForget(self->m_state->startCustomTopup(), QStringLiteral("ai_provider.custom_topup"));
                               },
                               HalvixButtonVariant::primary);
  pay->setObjectName(QStringLiteral("ai-provider-custom-pay"));
  pay->setLoading(s.customBusy());
  pay->setFullWidth(true);
  parts << pay << providerText(t.text(tx::settingsAiProviderPaymentOnWeb), c.textMuted);
  auto* inner = column(parts, 10);
  inner->layout()->setContentsMargins(12, 8, 12, 12);
  section->addRow(inner);
  return section;
}

QWidget* AiProviderScreen::byoUsageCard(const AiProviderInfo& info, const AppLocalizations& t) {
  const HalvixColors c = hv(this);
  AiProviderScreenState& s = *m_state;
  const QString name = info.displayName;
  const std::optional<AiByoUsageItem> usage = s.byoUsage() ? s.byoUsage()->forProvider(info.id) : std::nullopt;
  const qint64 total = usage ? usage->totalTokens : 0;
  QString lineText;
  if (!s.byoUsage())
    lineText = t.text(tx::settingsAiProviderByoPoweredBy, name);
  else if (total > 0)
    lineText = t.text(tx::settingsAiProviderByoTokensUsed, AiProviderScreenState::fmtTokens(total), name);
  else
    lineText = t.text(tx::settingsAiProviderByoNoTokens, name);
  auto* line = providerText(lineText, c.textMuted);
  line->setObjectName(QStringLiteral("ai-provider-byo-line"));
  QList<QWidget*> texts{providerText(t.text(tx::settingsAiProviderByoHeadline, name), c.text, 0, true), line};
  if (usage && total > 0) {
    QString detail = t.text(tx::settingsAiProviderByoTokenBreakdown, AiProviderScreenState::fmtTokens(usage->promptTokens),
                                                           AiProviderScreenState::fmtTokens(usage->completionTokens));
    if (usage->chatRoomCount >= 1) detail += t.text(tx::settingsAiProviderByoChatCount, usage->chatRoomCount);
    auto* breakdown = providerText(detail, c.textMuted, 9);
    breakdown->setObjectName(QStringLiteral("ai-provider-byo-breakdown"));
    texts << breakdown;
  }
  auto* card = providerPanel(row({iconMark(providerIcon("assets/icons/lock.svg", c.primary)), column(texts, 2)}, 10, 1), this,
                             false, c.primary);
  card->setObjectName(QStringLiteral("ai-provider-byo-usage"));
  return card;
}

// ---------------------------------------------------------------- voice

QWidget* AiProviderScreen::dropdown(const QString& hint, const QStringList& values,
                                    std::function<void(const QString&)> onChanged, const std::optional<QString>& value,
                                    std::function<QString(const QString&)> labelFor, const char* name) {
  QStringList labels;
  for (const QString& v : values) labels << (labelFor ? labelFor(v) : v);
  const qsizetype at = value ? values.indexOf(*value) : -1;
  auto* box = new HalvixDropdown(labels, at >= 0 ? std::optional<int>(int(at)) : std::nullopt, [values, onChanged](int index) {
    if (onChanged && index >= 0 && index < values.size()) onChanged(values.at(index));
  });
  box->setObjectName(QString::fromLatin1(name));
  box->combo()->setPlaceholderText(hint);
  if (at < 0) box->combo()->setCurrentIndex(-1);
  box->combo()->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  box->combo()->setMinimumContentsLength(12);
  return box;
}

QWidget* AiProviderScreen::hostDropdown(const QList<AiHost>& hosts, const std::optional<QString>& selectedId,
                                        std::function<void(const QString&)> onChanged, const QString& noHost,
                                        const char* name, const AppLocalizations& t) {
  if (hosts.isEmpty()) {
    auto* none = providerText(noHost, hv(this).secondary);
    none->setObjectName(QString::fromLatin1(name) + QStringLiteral("-none"));
    return none;
  }
  QStringList ids;
  QHash<QString, QString> labels;
  for (const AiHost& h : hosts) {
    ids << h.deviceId;
    labels.insert(h.deviceId, AiProviderScreenState::hostLabel(h, t));
  }
  const std::optional<QString> value = selectedId && ids.contains(*selectedId) ? selectedId : std::nullopt;
  return dropdown(t.text(tx::settingsAiProviderPickComputerHub), ids, std::move(onChanged), value,
                  [labels](const QString& id) { return labels.value(id, id); }, name);
}

QWidget* AiProviderScreen::voiceSection(const AppLocalizations& t) {
  const HalvixColors c = hv(this);
  AiProviderScreenState& s = *m_state;
  QPointer<AiProviderScreen> self(this);
  const HalvixSegmented::Options providers{{QStringLiteral("managed"), t.text(tx::settingsAiProviderVoiceManaged)},
                                           {QStringLiteral("local"), t.text(tx::settingsAiProviderVoiceMyComputer)},
                                           {QStringLiteral("hub"), t.text(tx::settingsAiProviderVoiceHub)}};
  QList<QWidget*> parts{providerText(t.text(tx::settingsAiProviderVoiceSectionBlurb), c.textMuted),
                        providerText(t.text(tx::settingsAiProviderSpeechToText), c.text, 0, true)};
  auto* stt = new HalvixSegmented(s.sttProvider(), providers, [self](const QString& value) {
    if (self) self->m_state->setSttProvider(value);
  });
  stt->setObjectName(QStringLiteral("ai-provider-stt-provider"));
  parts << stt;
  const bool sttBridged = AiProviderScreenState::isBridge(s.sttProvider());
  if (sttBridged)
    parts << hostDropdown(s.sttHosts(), s.sttHostId(), [self](const QString& id) {
      if (self) self->m_state->selectSttHost(id);
    }, t.text(tx::settingsAiProviderNoWhisperHost), "ai-provider-stt-host", t);
  parts << providerText(t.text(tx::settingsAiProviderTalkBack), c.text, 0, true);
  auto* tts = new HalvixSegmented(s.ttsProvider(), providers, [self](const QString& value) {
    if (self) self->m_state->setTtsProvider(value);
  });
  tts->setObjectName(QStringLiteral("ai-provider-tts-provider"));
  parts << tts;
  if (AiProviderScreenState::isBridge(s.ttsProvider())) {
    parts << hostDropdown(s.ttsHosts(), s.ttsHostId(), [self](const QString& id) {
      if (self) self->m_state->selectTtsHost(id);
    }, t.text(tx::settingsAiProviderNoEdgeTtsHost), "ai-provider-tts-host", t);
    const QStringList voices = s.voiceItems();
    parts << providerText(t.text(tx::settingsAiProviderVoiceLabel), c.text, 0, true)
          << dropdown(voices.isEmpty() ? t.text(tx::settingsAiProviderNoVoicesYet) : t.text(tx::settingsAiProviderDefaultVoice), voices,
                      [self](const QString& v) {
                        if (self) self->m_state->setVoice(v);
                      },
                      s.voice().isEmpty() ? std::nullopt : std::optional<QString>(s.voice()), {}, "ai-provider-voice");
  }
  const QString autoLabel = t.text(tx::settingsAiProviderAutoDetect);
  parts << providerText(t.text(tx::settingsLanguage), c.text, 0, true)
        << dropdown(autoLabel, s.languageItems(), [self](const QString& v) {
             if (self) self->m_state->setLanguage(v);
           }, s.language(), [autoLabel](const QString& v) { return v == u"auto" ? autoLabel : v; }, "ai-provider-language");
  if (sttBridged) {
    HalvixTextFieldOptions o;
    o.hint = t.text(tx::settingsAiProviderLanguageCodeHint);
    o.autocorrect = false;
    auto* field = new HalvixTextField(o);
    field->setObjectName(QStringLiteral("ai-provider-language-code"));
    field->setText(s.langText());
    auto* download = smallButton(t.text(tx::settingsAiProviderDownloadButton), {}, HalvixButtonVariant::primary, "ai-provider-language-download");
    download->setIcon(providerIcon("assets/icons/download.svg", c.onPrimary, 16));
    download->setLoading(s.downloadingLang());
    const QPointer<HalvixButton> button(download);
    // Only a language tag enables the button.
    const auto refreshButton = [self, button] {
      if (!self || !button) return;
      button->setOnPressed(self->m_state->canDownloadLanguage() ? std::function<void()>([self] {
        if (self) fireAndForget(self->m_state->downloadVoiceLanguage(), QStringLiteral("ai_provider.language_download"));
      })
                                                                : std::function<void()>());
    };
    field->setOnChanged([self, refreshButton](const QString& text) {
      if (!self) return;
      self->m_state->setLangText(text);
      refreshButton();
    });
    refreshButton();
    parts << providerText(t.text(tx::settingsAiProviderDownloadLanguagePack), c.text, 0, true) << row({field, download}, 8, 0)
          << providerText(t.text(tx::settingsAiProviderWhisperAutoDetectHint), c.textMuted);
  }
  auto* save = new HalvixButton(t.text(tx::settingsAiProviderSaveVoiceButton), s.savingVoice() ? std::function<void()>() : [self] {
    if (self) fireAndForget(self->m_state->saveVoice(), QStringLiteral("ai_provider.save_voice"));
  }, HalvixButtonVariant::primary);
  save->setObjectName(QStringLiteral("ai-provider-save-voice"));
  save->setLoading(s.savingVoice());
  save->setFullWidth(true);
  parts << save;
  auto* inner = column(parts, 10);
  inner->setObjectName(QStringLiteral("ai-provider-voice"));
  return inner;
}

// ---------------------------------------------------------------- shared AIs and on-device models

QWidget* AiProviderScreen::sharedRow(const SharedProvider& shared, const AppLocalizations& t) {
  const HalvixColors c = hv(this);
  AiProviderScreenState& s = *m_state;
  QPointer<AiProviderScreen> self(this);
  const bool host = shared.kind == u"host";
  const bool inUse = s.selSharedId() == shared.id;
  const QString title = shared.displayName.isEmpty() ? QStringLiteral("%1 · %2").arg(shared.ownerName, shared.providerName)
                                                     : shared.displayName;
  QString subtitle = shared.providerName;
  if (!shared.model.isEmpty()) subtitle += QStringLiteral(" · ") + shared.model;
  if (host) subtitle += QStringLiteral(" · ") + (shared.online ? t.text(tx::settingsAiProviderOnline) : t.text(tx::settingsAiProviderOffline));
  const bool offlineHost = host && !shared.online;
  QList<QWidget*> parts{iconMark(providerIcon(host ? "assets/icons/monitor.svg" : "assets/icons/cloud.svg", inUse ? c.primary : c.textMuted)),
                        column({providerText(title, c.text, 0, true), providerText(subtitle, offlineHost ? c.alert : c.textMuted)}, 2)};
  if (inUse) parts << iconMark(providerIcon("assets/icons/check.svg", c.primary));
  auto* tile = providerPanel(row(parts, 10, 1), this, inUse);
  tile->setObjectName(QStringLiteral("ai-provider-shared-") + shared.id);
  if (!s.saving() && AiProviderScreenState::sharedChoosable(shared))
    tile->setOnTap([self, shared] {
      if (self) fireAndForget(self->m_state->useShared(shared), QStringLiteral("ai_provider.use_shared"));
    });
  return tile;
}

QWidget* AiProviderScreen::sharedWithMeSection(const AppLocalizations& t) {
  const HalvixColors c = hv(this);
  AiProviderScreenState& s = *m_state;
  QList<QWidget*> parts{providerText(t.text(tx::settingsAiProviderSharedWithMeBlurb), c.textMuted)};
  if (s.sharedWithMe().isEmpty()) {
    auto* note = providerPanel(row({iconMark(providerIcon("assets/icons/groups.svg", c.textMuted)),
                                    providerText(t.text(tx::settingsAiProviderNothingShared), c.textMuted)},
                                   10, 1),
                               this);
    note->setObjectName(QStringLiteral("ai-provider-nothing-shared"));
    parts << note;
  }
  for (const SharedProvider& shared : s.sharedWithMe()) parts << sharedRow(shared, t);
  auto* inner = column(parts, 8);
  inner->setObjectName(QStringLiteral("ai-provider-shared"));
  return inner;
}

QWidget* AiProviderScreen::hfSection(const AppLocalizations& t) {
  const HalvixColors c = hv(this);
  AiProviderScreenState& s = *m_state;
  QPointer<AiProviderScreen> self(this);
  const bool on = OnDeviceAiGate::isOn();
  auto* gate = new HalvixSettingsRow(t.text(tx::settingsAiProviderEnableOnDeviceAi), providerIcon("assets/icons/robot.svg", c.primary));
  gate->setObjectName(QStringLiteral("ai-provider-on-device"));
  gate->setSubtitle(on ? t.text(tx::settingsAiProviderEdgeAiOn) : t.text(tx::settingsAiProviderEdgeAiOff));
  auto* toggle = new HalvixSwitch(on, [self](bool value) {
    if (self) fireAndForget(self->m_state->setOnDeviceAi(value), QStringLiteral("ai_provider.on_device"));
  });
  toggle->setObjectName(QStringLiteral("ai-provider-on-device-switch"));
  gate->setTrailing(toggle);
  // The line under the switch follows the gate wherever it changes.
  QObject::connect(&OnDeviceAiGate::notifier(), &ChangeNotifier::changed, gate, [self] {
    if (self) self->scheduleRebuild();
  });
  const QString source = s.hfInfo() ? s.hfInfo()->source : QStringLiteral("none");
  const bool none = source != u"user" && source != u"default";
  const QString status = source == u"user" ? t.text(tx::settingsAiProviderHfStatusUser)
                         : source == u"default" ? t.text(tx::settingsAiProviderHfStatusDefault)
                                                : t.text(tx::settingsAiProviderHfStatusNone);
  auto* statusText = providerText(status, c.text);
  statusText->setObjectName(QStringLiteral("ai-provider-hf-status"));
  auto* statusRow = row({iconMark(providerIcon(none ? "assets/icons/info.svg" : "assets/icons/check.svg", none ? c.textMuted : c.success, 16), 16),
                         statusText},
                        8, 1);
  HalvixTextFieldOptions o;
  o.label = t.text(tx::settingsAiProviderHfTokenLabel);
  o.hint = s.hfInfo() && s.hfInfo()->hasUserToken ? t.text(tx::settingsAiProviderApiKeyMaskedHint, s.hfInfo()->userTokenMasked)
                                                  : QStringLiteral("hf_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
  o.prefixIcon = providerIcon("assets/icons/lock.svg", c.textMuted);
  o.obscure = s.obscureHf();
  o.autocorrect = false;
  o.enableSuggestions = false;
  auto* field = new HalvixTextField(o);
  field->setObjectName(QStringLiteral("ai-provider-hf-token"));
  field->setText(s.hfText());
  auto* eye = smallButton(QString(), [self] {
    if (self) self->m_state->setObscureHf(!self->m_state->obscureHf());
  }, HalvixButtonVariant::ghost, "ai-provider-hf-eye");
  eye->setIcon(providerIcon(s.obscureHf() ? "assets/icons/eye.svg" : "assets/icons/eye-off.svg", c.textMuted, 16));
  eye->setToolTip(s.obscureHf() ? t.text(tx::commonShow) : t.text(tx::commonHide));
  field->setSuffix(eye);
  auto* useDefault = new HalvixButton(t.text(tx::settingsAiProviderUseHalvixDefault), s.canUseDefaultHf() ? std::function<void()>([self] {
    if (self) fireAndForget(self->m_state->saveHf(true), QStringLiteral("ai_provider.hf_clear"));
  }) : std::function<void()>(), HalvixButtonVariant::secondary);
  useDefault->setObjectName(QStringLiteral("ai-provider-hf-default"));
  useDefault->setLoading(s.hfSaving());
  useDefault->setFullWidth(true);
  auto* saveToken = new HalvixButton(t.text(tx::settingsAiProviderSaveToken), {}, HalvixButtonVariant::primary);
  saveToken->setObjectName(QStringLiteral("ai-provider-hf-save"));
  saveToken->setLoading(s.hfSaving());
  saveToken->setFullWidth(true);
  const QPointer<HalvixButton> saveButton(saveToken);
  // "Save token" waits for a token: clearing is the default button's job.
  const auto refreshSave = [self, saveButton] {
    if (!self || !saveButton) return;
    saveButton->setOnPressed(self->m_state->canSaveHf() ? std::function<void()>([self] {
      if (self) fireAndForget(self->m_state->saveHf(false), QStringLiteral("ai_provider.hf_save"));
    })
                                                        : std::function<void()>());
  };
  field->setOnChanged([self, refreshSave](const QString& text) {
    if (!self) return;
    self->m_state->setHfText(text);
    refreshSave();
  });
  refreshSave();
  auto* buttons = new QWidget;
  auto* bl = new QHBoxLayout(buttons);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->addWidget(useDefault, 1);
  bl->addWidget(saveToken, 1);
  auto* inner = column({gate, providerText(t.text(tx::settingsAiProviderEdgeAiBlurb), c.textMuted), statusRow, field, buttons}, 10);
  inner->setObjectName(QStringLiteral("ai-provider-hf"));
  auto* section = new HalvixSettingsSection(t.text(tx::settingsAiProviderOnDeviceModelsTitle));
  section->addRow(inner);
  return section;
}

QWidget* AiProviderScreen::disclosureCard(const char* name, const char* icon, const QString& title, QWidget* section,
                                          bool open, std::function<void(bool)> onToggle) {
  const HalvixColors c = hv(this);
  auto* header = new HalvixSettingsRow(title, providerIcon(icon, c.primary));
  header->setObjectName(QString::fromLatin1(name) + QStringLiteral("-header"));
  header->setTrailing(iconMark(providerIcon(open ? "assets/icons/minimize.svg" : "assets/icons/plus.svg", c.textMuted, 16), 16));
  header->setOnTap([onToggle, open] {
    if (onToggle) onToggle(!open);
  });
  QList<QWidget*> parts{header};
  if (open && section) parts << section;
  auto* card = new HalvixCard(column(parts, 8));
  card->setObjectName(QString::fromLatin1(name));
  return card;
}
