/*
 * Builds the settings page and keeps it in step with a SettingsScreenState, which holds the loaded
 * settings, the loading flag, the error and the highlighted row. The state's `changed` signal
 * leads to render(), which picks a spinner, an error with a retry button, or the list; once the
 * list is up, render() only moves its switches. A change of locale or company goes through a
 * queued rebuild instead, which makes the rows again with buildList(). Taps run the other way:
 * rows push pages through the Navigator and switches call the state's setters. Coroutines that
 * touch the page after a wait hold it by QPointer, since it may be gone by then.
 */
#include "features/settings/presentation/screens/settings_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/halvix_theme_picker.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/di/page_sections.h"
#include "core/i18n/locale_controller.h"
#include "core/runtime/async.h"
#include "core/services/notifications/push_permission_outcome.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/shared/services/company_access.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/theme/app_theme_appearance.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/dashboard/keyboard_shortcuts_sheet.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/settings/presentation/widgets/push_blocked_notice.h"
#include "features/settings/presentation/widgets/settings_ai_chat_box.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/core.h"
#include "l10n/keys/language.h"
#include "l10n/keys/nav.h"
#include "l10n/keys/orvane.h"
#include "l10n/keys/settings.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include <qcoro/qcorosignal.h>

namespace {

constexpr const char* kRoute = "/dashboard/settings";

// A row that can be brought into view and lit: its background is the
// design's tint while lit, fading in and out.
class FocusFrame final : public QWidget {
public:
  // Takes the row into a layout without margins, so the tint covers exactly the row's own area.
  // The animation only moves m_level and asks for a repaint; it never touches the row itself.
  explicit FocusFrame(QWidget* row, QWidget* parent = nullptr) : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(row);
    m_fade.setDuration(350);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      m_level = v.toReal();
      update();
    });
  }
  // The fade starts from the level on screen, not from 0 or 1, so a change of mind midway does not
  // jump: unlit at level 0.4, the frame fades from 0.4 to 0. Asking for the state already set
  // returns early and leaves a running fade alone.
  void setLit(bool lit) {
    if (lit == m_lit) return;
    m_lit = lit;
    m_fade.stop();
    m_fade.setStartValue(m_level);
    m_fade.setEndValue(lit ? 1.0 : 0.0);
    m_fade.start();
  }
  bool isLit() const { return m_lit; }

protected:
  // The level scales the alpha the theme colour already has, so full light is the tint as designed
  // rather than an opaque fill. The colour is read at each paint, so nothing here has to be
  // renewed when the theme changes.
  void paintEvent(QPaintEvent*) override {
    if (m_level <= 0) return;
    QColor tint = hv(this).primarySoft;
    tint.setAlphaF(tint.alphaF() * m_level);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
  }

private:
  QVariantAnimation m_fade;
  // What is painted now, from 0 to 1; it trails m_lit, which is the end the fade is heading for.
  qreal m_level = 0;
  bool m_lit = false;
};

// Adds the outlined suffix itself, so callers pass the bare glyph name: "shield" asks for
// "shield_outlined". `context` is only there to look up the colour.
QIcon rowIcon(const QWidget* context, const char* glyph) {
  return NavGlyphs::icon(QString::fromLatin1(glyph) + QStringLiteral("_outlined"), 20, hv(context).primary);
}

}  // namespace

void SettingsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("SettingsScreen"), [](const RouteTarget& target, Route&) -> QWidget* {
    // The privacy overview opens the page at a row; routes and links open it at the top.
    std::optional<SettingsFocus> focus;
    // A missing input becomes an empty string, which matches neither name, so `focus` stays unset
    // and the page opens at the top. Any other unknown text ends the same way.
    const QString at = target.input.value_or(QVariant()).toString();
    if (at == QLatin1String("push")) focus = SettingsFocus::push;
    if (at == QLatin1String("location")) focus = SettingsFocus::location;
    return new SettingsScreen(focus);
  });
  // The pages its rows open name themselves while they are not built yet.
  using Title = tx::Key<>;
  const std::pair<const char*, Title> titles[] = {
      {"McpAccessScreen", tx::settingsAiAccessLabel},
      {"ConnectedAppsScreen", tx::settingsConnectedAppsLabel},
      {"AiHubScreen", tx::settingsAiProviderLabel},
      {"PhoneLinesScreen", tx::settingsPhoneLinesLabel},
      {"SavedNetworksScreen", tx::settingsSavedWifiLabel},
      {"MemberSupportAccessScreen", tx::settingsSupportAccessLabel},
  };
  // Each closure takes its own copy of the key, because `titles` is a local array that is gone
  // once this function returns while the closures stay registered.
  for (const auto& [screen, title] : titles)
    PlaceholderScreen::setScreenTitle(QString::fromLatin1(screen),
                                      [title = title](const AppLocalizations& t) { return t.text(title); });
}

// Runs without a page of its own: `from` serves only to find the Navigator, before the first wait,
// so the widget may be destroyed while the pushed page is up. The strings are taken by value
// because a coroutine's reference parameters could dangle after it suspends. Without a Navigator
// nothing happens.
QCoro::Task<> SettingsScreen::openScreen(QWidget* from, QString screen, QVariant input) {
  QPointer<Navigator> nav(from ? Navigator::of(from) : nullptr);
  if (!nav) co_return;
  RouteTarget target;
  target.screen = screen;
  // The pages of the settings stand under the settings' own entry.
  target.settings.name = QString::fromLatin1(kRoute);
  // Only a valid variant is passed on, so the opened page can tell "no input" from an input that
  // happens to be false.
  if (input.isValid()) target.input = input;
  std::unique_ptr<Route> route = AppRoutes::build(target);
  (void)co_await nav->pushRoute(std::move(route));
}

// The state is made first because the scaffold's refresh, the signal handlers and the first
// render() all read it. Loading starts last, when the handlers are connected, so no change it
// announces is missed.
SettingsScreen::SettingsScreen(std::optional<SettingsFocus> focus, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("settings-screen"));
  m_state = new SettingsScreenState(focus, this);
  // The state decides when a row should be brought into view, but only the page knows where the
  // row is, so the scrolling is lent to it as a function.
  m_state->setScroller([this](SettingsFocus target) { return scrollTo(target); });

  m_body = new QWidget;
  m_body->setObjectName(QStringLiteral("settings-body"));
  m_bodyLayout = new QVBoxLayout(m_body);
  m_bodyLayout->setContentsMargins(0, 0, 0, 0);
  DashboardScaffoldOptions options;
  options.titleText = tx::navSettings;
  options.currentRoute = QString::fromLatin1(kRoute);
  options.body = m_body;
  QPointer<SettingsScreenState> state(m_state);
  options.onRefresh = [state] {
    if (state) fireAndForget(state->load(), QStringLiteral("settings.refresh"));
  };
  m_scaffold = new DashboardScaffold(std::move(options));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);

  // Used where texts or rows themselves have to change. It calls buildList() directly for a list
  // that is up, because render() would stop at syncSwitches() and leave the old texts standing.
  m_rebuild = new QueuedRebuild(this, [this] {
    m_scaffold->setTitle(AppLocalizations::of(this).text(tx::navSettings));
    if (m_shown == View::list) buildList();
    else render();
  });
  connect(m_state, &SettingsScreenState::changed, this, [this] { render(); });
  // The cast holds because m_focusRows is filled only with FocusFrames, in buildList(). Every
  // frame is set on each change, so lighting one row also puts out the one lit before; with
  // nothing highlighted all go dark.
  connect(m_state, &SettingsScreenState::highlightChanged, this, [this] {
    for (auto it = m_focusRows.begin(); it != m_focusRows.end(); ++it)
      if (auto* frame = static_cast<FocusFrame*>(it.value().data()))
        frame->setLit(m_state->highlighted() && int(*m_state->highlighted()) == it.key());
  });
  connect(m_state, &SettingsScreenState::snack, this,
          [this](const QString& text, Millis duration) { HalvixSnackbar::show(this, text, HalvixTone::neutral, QIcon(), duration); });
  // The company-only row comes and goes with the company list.
  connect(&CompanyAccess::hasCompany(), &ChangeNotifier::changed, this, [this] {
    if (m_shown == View::list) m_rebuild->schedule();
  });
  // Row titles and subtitles are plain strings fixed when the list is built, so a new language
  // needs the rows made again.
  connect(&LocaleController::instance().notifier(), &ChangeNotifier::changed, this, [this] {
    if (m_shown == View::list) m_rebuild->schedule();
  });

  // Puts up a view straight away from whatever the state holds, before the load below has been
  // started.
  render();
  // A list that answers with no company changes no flag: the company row
  // reads it once the read is over.
  const QPointer<SettingsScreen> self(this);
  // The page is handed over as a parameter, not captured: a coroutine's parameters live in its
  // frame, while captures would die with this temporary lambda at the first suspension. The row is
  // tested as well, since it exists only once a list has been built.
  fireAndForget([](QPointer<SettingsScreen> page) -> QCoro::Task<> {
    co_await CompanyAccess::ensureLoaded();
    if (page && page->m_companyRow) page->m_companyRow->setSubtitle(page->companyLine());
  }(self), QStringLiteral("settings.companies"));
  fireAndForget(m_state->load(), QStringLiteral("settings.load"));
}

SettingsScreen::~SettingsScreen() = default;

// Null until a list has first been built, and again after the box has been destroyed together with
// a list that was replaced by the spinner or an error.
SettingsAiChatBox* SettingsScreen::chatBox() const { return m_chatBox.data(); }

// Gives the FocusFrame around the row, not the row itself. A target that has no entry yields null,
// as does one whose frame has been deleted.
QWidget* SettingsScreen::focusRow(SettingsFocus target) const { return m_focusRows.value(int(target)).data(); }

// Takes over as the single view in the body. The old view is hidden at once but deleted later,
// because the call may come from a handler running inside it, such as the retry button's.
void SettingsScreen::showView(QWidget* view) {
  if (m_view) {
    m_view->hide();
    m_view->deleteLater();
  }
  m_view = view;
  m_bodyLayout->addWidget(view);
  // Each view fades in over the one before.
  auto* effect = new QGraphicsOpacityEffect(view);
  effect->setOpacity(0);
  view->setGraphicsEffect(effect);
  // The animation belongs to the view, so it ends with it if another view comes before the fade is
  // over.
  auto* fade = new QPropertyAnimation(effect, "opacity", view);
  fade->setDuration(int(fadeLength.count()));
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  QPointer<QWidget> shown(view);
  // The effect is dropped once the view is opaque; left in place it would send every later repaint
  // through an offscreen pixmap. The view owns the effect, so setting null also deletes it.
  connect(fade, &QPropertyAnimation::finished, view, [shown] {
    if (shown) shown->setGraphicsEffect(nullptr);
  });
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// The user's company, or that there is none once the list has answered so;
// nothing while it is unknown.
QString SettingsScreen::companyLine() const {
  if (CompanyAccess::hasCompany().value()) {
    // An empty user id is turned into nullopt, so an id not known yet is not looked up as if it
    // were a real one. If no primary company comes back, the line stays empty although a company
    // exists.
    const QString me = m_state->userId();
    const std::optional<UserOrg> company = CompanyAccess::primary(me.isEmpty() ? std::nullopt : std::optional<QString>(me));
    return company ? company->name : QString();
  }
  return CompanyAccess::knownToHaveNone() ? AppLocalizations::of(this).text(tx::orvaneNoCompanyYetTitle) : QString();
}

// Chooses the view from the state, in this order: no settings yet and loading gives the spinner,
// an error gives the error box, otherwise the list. A reload while settings are held and no error
// is set keeps the list on screen, so pulling a refresh does not flash the spinner.
void SettingsScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const bool showsList = !m_state->loading() && !m_state->error() && m_state->settings();
  if (m_state->loading() && !m_state->settings()) {
    // A spinner that is already up is kept, so repeated changes during one load do not restart its
    // fade.
    if (m_shown == View::loading) return;
    m_shown = View::loading;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("settings-loading"));
    auto* lay = new QVBoxLayout(box);
    lay->addWidget(new HalvixSpinner(28), 0, Qt::AlignCenter);
    // Cleared before the old view is discarded, so that scrollTo() and the next buildList() do not
    // take the outgoing scroll area for a live one.
    m_list = nullptr;
    showView(box);
    return;
  }
  // An error wins even when settings are held, because showsList is false whenever one is set.
  // Unlike the spinner, the box is made anew each time, since the message may differ.
  if (!showsList && m_state->error()) {
    m_shown = View::error;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("settings-error"));
    auto* lay = new QVBoxLayout(box);
    lay->addStretch(1);
    auto* text = new QLabel(*m_state->error(), box);
    text->setObjectName(QStringLiteral("settings-error-text"));
    // Shown literally, so an error text that contains angle brackets is not read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color:%1;").arg(hv(this).alert.name()));
    lay->addWidget(text);
    QPointer<SettingsScreenState> state(m_state);
    auto* retry = new HalvixButton(t.text(tx::settingsRetry), [state] {
      if (state) fireAndForget(state->load(), QStringLiteral("settings.retry"));
    }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
    retry->setObjectName(QStringLiteral("settings-retry"));
    lay->addWidget(retry, 0, Qt::AlignHCenter);
    lay->addStretch(1);
    m_list = nullptr;
    showView(box);
    return;
  }
  // The usual path after a setting changes: the rows stay, along with the scroll position and the
  // chat box, and only the switch values are brought into line.
  if (m_shown == View::list && m_list) {
    syncSwitches();
    return;
  }
  // With no load running, no error and no settings there is nothing to draw, and the view that is
  // up remains.
  if (m_state->settings()) buildList();
}

// Makes every section from the current state and texts. It serves three cases: a first showing or
// a return from another view (`fresh`), a rebuild that keeps the scroll area and the chat box
// (`keepsFrame`), and a rebuild that has to replace the scroll area.
void SettingsScreen::buildList() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const int keptScroll = m_list ? m_list->verticalScrollBar()->value() : 0;
  // Has to be read before m_shown is set on the next line, or every build would look like a
  // rebuild and the new list would never go through showView().
  const bool fresh = m_shown != View::list;
  m_shown = View::list;
  // Both maps point into the rows about to be replaced. Those rows live on until their deferred
  // deletion, so without clearing, a sync or highlight could reach an old row instead of the new
  // one.
  m_switches.clear();
  m_focusRows.clear();
  // Neither read is waited for; the rows below are built from what the state holds when they are
  // made.
  fireAndForget(m_state->refreshSavedSignIn(), QStringLiteral("settings.saved_sign_in"));
  fireAndForget(m_state->refreshBiometric(), QStringLiteral("settings.biometric"));

  // Made in its place from the start: a widget moved into the styled page
  // later is styled again with everything under it, and the page is built
  // top down so that each row is styled once. A rebuild keeps the scroll
  // area, its column and the chat box, and makes only the sections again:
  // the chat box moved into a new column would be styled again, bubbles
  // and all.
  const bool keepsFrame = !fresh && m_list && m_sections;
  QScrollArea* scroll = m_list;
  QWidget* content = scroll ? scroll->widget() : nullptr;
  // The frame is a scroll area, its content and one column, which holds the chat box, the sections
  // and a stretch, in that order. The stretch takes up spare height so that short content stays at
  // the top.
  if (!keepsFrame) {
    scroll = new QScrollArea(m_body);
    scroll->setObjectName(QStringLiteral("settings-list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    content = new QWidget;
    content->setObjectName(QStringLiteral("settings-content"));
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    auto* frameColumn = new QVBoxLayout(content);
    frameColumn->setContentsMargins(16, 16, 16, 24);
    frameColumn->setSpacing(20);
    // The chat box keeps its exchange while the list is rebuilt around it.
    if (!m_chatBox) {
      m_chatBox = new SettingsAiChatBox;
      connect(m_chatBox, &SettingsAiChatBox::settingsApplied, m_state, &SettingsScreenState::settingsApplied);
    }
    // Moved into the new content before the old scroll area is deleted, which would otherwise take
    // the chat box and its exchange with it.
    m_chatBox->setParent(content);
    frameColumn->addWidget(m_chatBox);
    frameColumn->addStretch(1);
  }
  // The content's layout is always the QVBoxLayout installed when the frame was made, which is
  // what makes this cast valid on a rebuild.
  auto* frameColumn = static_cast<QVBoxLayout*>(content->layout());
  // Out of the layout and hidden now, deleted later: a rebuild must not show two sets of rows for
  // a moment, yet a handler of an old row may still be running. All the old rows go with this one
  // parent.
  if (m_sections) {
    frameColumn->removeWidget(m_sections);
    m_sections->hide();
    m_sections->deleteLater();
  }
  auto* sections = new QWidget(content);
  sections->setObjectName(QStringLiteral("settings-sections"));
  // With the old sections removed, the column holds the chat box at 0 and the stretch at 1;
  // inserting at 1 puts the sections between them and moves the stretch to 2.
  frameColumn->insertWidget(frameColumn->indexOf(m_chatBox) + 1, sections);
  m_sections = sections;
  auto* column = new QVBoxLayout(sections);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(20);

  QPointer<SettingsScreen> self(this);
  // Makes a row that opens a page and adds it to its section. The lambda captures by reference and
  // is good only during this build, so the tap handler takes its own copies of what it needs
  // later.
  auto nav = [&](HalvixSettingsSection* section, const char* key, const QString& title, const QString& subtitle,
                 const char* glyph, const char* screen, QVariant input = QVariant()) {
    auto* row = new HalvixSettingsRow(title, rowIcon(this, glyph), section->rowParent());
    row->setObjectName(QStringLiteral("settings-row-") + QString::fromLatin1(key));
    if (!subtitle.isEmpty()) row->setSubtitle(subtitle);
    row->setShowChevron(true);
    const QString name = QString::fromLatin1(screen);
    row->setOnTap([self, name, input] {
      if (self) fireAndForget(openScreen(self, name, input), QStringLiteral("settings.open"));
    });
    section->addRow(row);
    return row;
  };
  // Makes a row with a switch but, unlike `nav`, leaves adding it to the caller, so that a row can
  // first be wrapped in a FocusFrame. `key` also files the switch in m_switches and has to match
  // the name syncSwitches() uses, or the switch stops following the state.
  auto toggle = [&](HalvixSettingsSection* section, const char* key, const QString& title, const char* glyph,
                    bool value, std::function<void(bool)> onChanged) {
    auto* row = new HalvixSettingsRow(title, rowIcon(this, glyph), section->rowParent());
    row->setObjectName(QStringLiteral("settings-row-") + QString::fromLatin1(key));
    // The row names the switch; a label of its own would show the title twice.
    auto* sw = new HalvixSwitch(value, std::move(onChanged), std::nullopt, row);
    sw->setAccessibleName(title);
    sw->setObjectName(QStringLiteral("settings-switch-") + QString::fromLatin1(key));
    row->setTrailing(sw);
    m_switches.insert(QString::fromLatin1(key), sw);
    return row;
  };
  auto section = [&](const QString& title, const char* key) {
    auto* s = new HalvixSettingsSection(title, sections);
    s->setObjectName(QStringLiteral("settings-section-") + QString::fromLatin1(key));
    column->addWidget(s);
    return s;
  };

  auto* security = section(t.text(tx::settingsSecuritySection), "security");
  nav(security, "two-step", t.text(tx::settingsTwoStepLabel), t.text(tx::settingsTwoStepSubtitle), "shield", "TwoFactorScreen");
  nav(security, "passkeys", t.text(tx::settingsPasskeysLabel), t.text(tx::settingsPasskeysSubtitle), "person", "PasskeyScreen");
  nav(security, "ai-access", t.text(tx::settingsAiAccessLabel), t.text(tx::settingsAiAccessSubtitle), "sparkle", "McpAccessScreen");
  nav(security, "connected-apps", t.text(tx::settingsConnectedAppsLabel), t.text(tx::settingsConnectedAppsSubtitle), "link",
      "ConnectedAppsScreen");
  // QVariant(false) is a valid variant, so openScreen() hands it to the page; the default
  // QVariant() of the other rows is not and leaves the input unset.
  nav(security, "ai-provider", t.text(tx::settingsAiProviderLabel), t.text(tx::settingsAiProviderSubtitle), "sparkle", "AiHubScreen",
      QVariant(false));
  // Decided at build time only; the constructor's hasCompany() handler schedules a rebuild when
  // the answer changes.
  if (CompanyAccess::hasCompany().value())
    nav(security, "phone-lines", t.text(tx::settingsPhoneLinesLabel), t.text(tx::settingsPhoneLinesSubtitle), "phone",
        "PhoneLinesScreen");

  auto* calls = section(t.text(tx::settingsCallsSection), "calls");
  nav(calls, "ringtone", t.text(tx::settingsRingtoneLabel), t.text(tx::settingsRingtoneSubtitle), "bell", "CallRingtoneScreen");
  auto* chat = section(t.text(tx::settingsChatSection), "chat");
  nav(chat, "auto-download", t.text(tx::settingsAutoDownloadLabel), t.text(tx::settingsAutoDownloadSubtitle), "chat",
      "ChatAutoDownloadScreen");
  auto* devices = section(t.text(tx::navDevices), "devices");
  nav(devices, "switch-hub", t.text(tx::settingsSwitchHubLabel), t.text(tx::settingsSwitchHubSubtitle), "hub", "HubSwitcherScreen");
  nav(devices, "saved-wifi", t.text(tx::settingsSavedWifiLabel), t.text(tx::settingsSavedWifiSubtitle), "wifi_tethering",
      "SavedNetworksScreen");
  nav(devices, "edit-device", t.text(tx::coreEditDevice), QString(), "tune", "ConfigurationScreen");
  auto* storage = section(t.text(tx::settingsStorageSection), "storage");
  nav(storage, "clear-cache", t.text(tx::settingsClearCacheLabel), t.text(tx::settingsClearCacheSubtitle), "refresh",
      "ClearCacheScreen");
  auto* navigation = section(t.text(tx::settingsNavigationSection), "navigation");
  nav(navigation, "bottom-bar", t.text(tx::settingsBottomBarLabel), t.text(tx::settingsBottomBarSubtitle), "tune",
      "NavCustomizeScreen");
  // The company page is in no menu: this row leads to it, to the user's
  // company or to where one is created.
  m_companyRow = nav(navigation, "company", t.text(tx::coreNavCompany), companyLine(), "business", "CompanyScreen");
  // Until dismissed once, the analytics notice stands above the privacy section.
  if (QWidget* notice = PageSections::make(PageSections::settingsAnalyticsNotice, sections)) column->addWidget(notice);
  auto* privacy = section(t.text(tx::settingsPrivacySection), "privacy");
  nav(privacy, "what-leaves", t.text(tx::settingsWhatLeavesLabel), t.text(tx::settingsWhatLeavesSubtitle), "shield",
      "WhatLeavesMyHomeScreen");
  nav(privacy, "blocked-users", t.text(tx::settingsBlockedUsersLabel), t.text(tx::settingsBlockedUsersSubtitle), "people",
      "BlockedUsersScreen");
  nav(privacy, "support-access", t.text(tx::settingsSupportAccessLabel), t.text(tx::settingsSupportAccessSubtitle), "support",
      "MemberSupportAccessScreen");
  nav(privacy, "privacy-policy", t.text(tx::settingsPrivacyPolicyLabel), QString(), "shield", "PrivacyScreen");
  nav(privacy, "terms", t.text(tx::settingsTermsLabel), QString(), "book", "TermsScreen");
  if (QWidget* presence = PageSections::make(PageSections::settingsPresence, sections)) column->addWidget(presence);
  auto* shortcuts = section(t.text(tx::settingsShortcutsAccessibilitySection), "shortcuts");
  nav(shortcuts, "shortcuts", t.text(tx::settingsShortcutsLabel), t.text(tx::settingsShortcutsSubtitleDesktop), "bolt", "ShortcutsScreen");
  // The keys that work across the app, as Ctrl+/ lists them from any page.
  auto* keys = new HalvixSettingsRow(t.text(tx::a11yShortcutsTitle), rowIcon(this, "tune"), shortcuts->rowParent());
  keys->setObjectName(QStringLiteral("settings-row-keyboard-shortcuts"));
  keys->setSubtitle(QKeySequence(Qt::CTRL | Qt::Key_Slash).toString(QKeySequence::NativeText));
  keys->setShowChevron(true);
  keys->setOnTap([self] {
    if (self) fireAndForget(KeyboardShortcutsSheet::open(self), QStringLiteral("settings.keyboard_shortcuts"));
  });
  shortcuts->addRow(keys);

  auto* appearance = section(t.text(tx::settingsAppearance), "appearance");
  // Parented to the section, so each rebuild's model goes away with the picker that uses it.
  auto* model = new AppThemeAppearance(appearance);
  auto* picker = new HalvixThemePicker(model);
  picker->setObjectName(QStringLiteral("settings-theme-picker"));
  picker->setTexts(AppThemeAppearance::pickerTexts(t));
  appearance->addRow(picker);
  auto* language = new HalvixSettingsRow(t.text(tx::settingsLanguage), rowIcon(this, "language"), appearance->rowParent());
  language->setObjectName(QStringLiteral("settings-row-language"));
  // Fixed when the row is made; picking another language fires the locale notifier, whose rebuild
  // renews it.
  language->setSubtitle(SettingsScreenState::languageSubtitle(t, LocaleController::instance().locale()));
  language->setShowChevron(true);
  language->setOnTap([self] {
    if (self) fireAndForget(self->showLanguagePicker(), QStringLiteral("settings.language"));
  });
  appearance->addRow(language);

  // A queued rebuild comes here without passing render()'s check for settings, so defaults stand
  // in if there are none.
  const UserSettings settings = m_state->settings().value_or(UserSettings());
  QPointer<SettingsScreenState> state(m_state);
  auto* prefs = section(t.text(tx::settingsPreferencesSection), "preferences");
  // The switch handlers hold the state rather than the page, since setting a preference needs
  // nothing from the widgets.
  auto* push = toggle(prefs, "push", t.text(tx::settingsAllowPushLabel), "bell", settings.allowPushNotification, [state](bool v) {
    if (state) fireAndForget(state->setAllowPush(v), QStringLiteral("settings.push"));
  });
  // Where push does not exist the switch still sets what the account's
  // other devices get; the row says so.
  if (pushPermissionOutcome().value() == PushPermissionOutcome::unsupported)
    push->setSubtitle(t.text(tx::settingsPushOtherDevices));
  auto* pushFrame = new FocusFrame(push);
  pushFrame->setObjectName(QStringLiteral("settings-focus-push"));
  // The frame is registered, not the inner row: the highlight handler casts these entries to
  // FocusFrame, and scrollTo() measures the same widget that lights up.
  m_focusRows.insert(int(SettingsFocus::push), pushFrame);
  prefs->addRow(pushFrame);
  prefs->addRow(new PushBlockedNotice(m_state->userId()));
  prefs->addRow(toggle(prefs, "voice-button", t.text(tx::settingsShowVoiceButtonLabel), "phone", settings.showVoiceButton,
                       [state](bool v) {
                         if (state) fireAndForget(state->setShowVoiceButton(v), QStringLiteral("settings.voice_button"));
                       }));
  prefs->addRow(toggle(prefs, "chat-notifications", t.text(tx::settingsAllowChatNotifLabel), "chat",
                       settings.allowChatNotification, [state](bool v) {
                         if (state)
                           fireAndForget(state->setAllowChatNotification(v), QStringLiteral("settings.chat_notifications"));
                       }));
  auto* track = toggle(prefs, "location", t.text(tx::settingsTrackLocationLabel), "location", settings.trackUserLocation,
                       [state](bool v) {
                         if (state) fireAndForget(state->setTrackUserLocation(v), QStringLiteral("settings.location"));
                       });
  auto* trackFrame = new FocusFrame(track);
  trackFrame->setObjectName(QStringLiteral("settings-focus-location"));
  m_focusRows.insert(int(SettingsFocus::location), trackFrame);
  prefs->addRow(trackFrame);
  // The chrome does not offer the location page; the recorded positions
  // are reached from here, beside the switch that records them.
  nav(prefs, "location-history", t.text(tx::coreLocationTrackingTitle), QString(), "location", "UserLocationMapScreen");

  // Where nothing can check a face or fingerprint (Linux has no platform
  // authenticator) there is no faster sign-in to offer.
  if (m_state->biometricAvailable()) {
    // The section may be absent altogether; syncSwitches() then finds no "face-id" switch and
    // passes over it.
    auto* signIn = section(t.text(tx::settingsSignInSection), "sign-in");
    auto* faceId = toggle(signIn, "face-id", t.text(tx::settingsFaceIdLoginLabel), "person", m_state->savedSignIn(), [state](bool v) {
      if (state) fireAndForget(state->setSavedSignIn(v), QStringLiteral("settings.saved_sign_in"));
    });
    faceId->setSubtitle(t.text(tx::settingsFaceIdLoginSubtitle));
    signIn->addRow(faceId);
  }
  // Shown at once, whole, in the list that is up (a rebuild does not fade
  // in again, nor go on with the fade of the list's first showing); a new
  // list shows with its view.
  if (keepsFrame) {
    if (scroll->graphicsEffect()) scroll->setGraphicsEffect(nullptr);
    sections->show();
  }

  m_list = scroll;
  // A fresh list fades in through showView(). A rebuild that needed a new scroll area swaps it in
  // without a fade and puts the scroll value back. When the frame was kept, neither is needed: the
  // same scroll area is still in place.
  if (fresh) {
    showView(scroll);
  } else if (!keepsFrame) {
    if (m_view) {
      m_view->hide();
      m_view->deleteLater();
    }
    m_view = scroll;
    m_bodyLayout->addWidget(scroll);
    scroll->verticalScrollBar()->setValue(keptScroll);
  }
  (void)c;
}

// Brings the switches in line with the state, for instance when a value is changed by the chat box
// or comes in with a reload. Keys without a live switch are skipped.
void SettingsScreen::syncSwitches() {
  const UserSettings s = m_state->settings().value_or(UserSettings());
  const auto set = [this](const char* key, bool value) {
    if (HalvixSwitch* sw = m_switches.value(QString::fromLatin1(key)).data())
      if (sw->value() != value) sw->setValue(value);
  };
  set("push", s.allowPushNotification);
  set("voice-button", s.showVoiceButton);
  set("chat-notifications", s.allowChatNotification);
  set("location", s.trackUserLocation);
  set("face-id", m_state->savedSignIn());
}

// Scrolls the row smoothly to a set height in the viewport. True means that the scroll ran to its
// end; false means that the row or list was not there, or went away on the way.
QCoro::Task<bool> SettingsScreen::scrollTo(SettingsFocus target) {
  QPointer<SettingsScreen> self(this);
  QPointer<QWidget> row(focusRow(target));
  if (!row || !m_list) co_return false;
  // Laid out first, so the row's place is known.
  m_list->widget()->adjustSize();
  QCoreApplication::processEvents();
  // Processing events can run anything that was queued, including a rebuild that replaces the
  // rows, so every pointer is tested again.
  if (!self || !row || !m_list) co_return false;
  const int y = row->mapTo(m_list->widget(), QPoint(0, 0)).y();
  QScrollBar* bar = m_list->verticalScrollBar();
  // Places the row's top at the fraction focusAt down the viewport, within what the bar allows.
  // Were focusAt 0.25, a row at 900 in a viewport 600 high would give 900 - 150 = 750; with a bar
  // maximum of 700 the goal becomes 700.
  const int goal = std::clamp(int(y - focusAt * m_list->viewport()->height()), bar->minimum(), bar->maximum());
  // Stepped on the app's clock, one frame at a time.
  const QEasingCurve curve(QEasingCurve::InOutCubic);
  const int from = bar->value();
  const qint64 began = Clock::instance().monotonicMs();
  QPointer<QScrollBar> scrollBar(bar);
  for (;;) {
    // Progress comes from elapsed time, not from counted frames, so a late frame catches up
    // instead of making the scroll longer. Going from 0 to 700, a quarter of the time gives t =
    // 0.25, the cubic curve 0.0625, and the bar stands at 44.
    const qreal t = std::min<qreal>(1.0, qreal(Clock::instance().monotonicMs() - began) / qreal(focusScroll.count()));
    scrollBar->setValue(from + int(std::lround((goal - from) * curve.valueForProgress(t))));
    // Tested after the value is set, so the last step, at t = 1, lands exactly on the goal.
    if (t >= 1.0) break;
    co_await Clock::instance().sleep(Millis(16));
    // The page can be closed or the scroll area replaced during the sleep; the scroll then stops
    // and reports false.
    if (!self || !scrollBar) co_return false;
  }
  co_return bool(self);
}

QCoro::Task<> SettingsScreen::showLanguagePicker() {
  QPointer<SettingsScreen> self(this);
  // Copied before the sheet opens, so the check marks show the choice as it was at that moment. An
  // empty value means that the system's language is followed.
  const std::optional<AppLocale> noted = LocaleController::instance().locale();
  const QString title = AppLocalizations::of(this).text(tx::languagePickerTitle);
  HalvixBottomSheet::ContentBuilder build = [noted](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("settings-language-sheet"));
    const AppLocalizations& t = AppLocalizations::of(box);
    const HalvixColors c = hv(box);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 8);
    auto* rows = new HalvixSettingsSection(QString(), box);
    // Captures by reference, which is fine as it is only called while the sheet is being built.
    // The tap handler outlives that and so copies `close` and `value`.
    auto add = [&](const QString& key, const QString& name, const QString& subtitle, const QVariant& value, bool on) {
      auto* row = new HalvixSettingsRow(name, NavGlyphs::icon(QStringLiteral("language"), 20, c.textMuted));
      row->setObjectName(QStringLiteral("settings-language:") + key);
      if (!subtitle.isEmpty()) row->setSubtitle(subtitle);
      // Unselected rows get the label too, only without a picture; its fixed size keeps all rows
      // laid out alike.
      auto* mark = new QLabel(row);
      mark->setObjectName(QStringLiteral("settings-language-check"));
      mark->setFixedSize(20, 20);
      mark->setProperty("selected", on);
      if (on) mark->setPixmap(NavGlyphs::pixmap(QStringLiteral("check"), 20, c.primary, box->devicePixelRatioF()));
      row->setTrailing(mark);
      row->setChoice(on);
      row->setOnTap([close, value] { close(value); });
      rows->addRow(row);
    };
    // Selected when no locale is noted. Its value shares one namespace with the language tags, so
    // no language may carry the tag "system".
    add(QStringLiteral("system"), t.text(tx::languageSystemDefault), QString(), QVariant(QStringLiteral("system")), !noted);
    for (const HalvixLanguage& language : LocaleController::languages()) {
      // Each language by its own name, and under it by the reader's name for it.
      const QString known = LocaleController::nameInEffectiveLanguage(language);
      // The second line is left out when both names are the same, as for English read in English,
      // so that the name does not stand there twice.
      add(language.tag, language.nativeName, known == language.nativeName ? QString() : known, QVariant(language.tag),
          SettingsScreenState::tileSelected(noted, language));
    }
    column->addWidget(rows);
    return box;
  };
  const std::optional<QVariant> picked = co_await HalvixBottomSheet::show<QVariant>(this, build, title, true);
  // Closing the sheet without a choice gives no value and changes nothing. The page is tested too,
  // since m_state is used below and may have gone with it while the sheet was open.
  if (!self || !picked || !picked->isValid()) co_return;
  const QString tag = picked->toString();
  if (tag == QLatin1String("system")) {
    // Clearing the stored locale hands the choice back to the system. This goes to the controller
    // directly, whereas a named language goes through the state.
    fireAndForget(LocaleController::instance().setLocale(std::nullopt), QStringLiteral("settings.system_locale"));
    co_return;
  }
  // The sheet returns only a tag, so the language is looked up again to get its locale; a tag that
  // matches none has no effect.
  for (const HalvixLanguage& language : LocaleController::languages())
    if (language.tag == tag) m_state->selectLanguage(language.locale);
}
