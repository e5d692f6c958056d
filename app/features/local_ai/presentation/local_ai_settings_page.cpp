/*
 * Builds the settings page as a stack of a loading view and a scrolling list of three cards, and
 * wires it to a controller that works in the page's own scope. User actions start coroutines on
 * the controller; its changed signal leads back to render, which derives the token widgets and the
 * visible stack page from the controller's state, and its message signal becomes a toast. The
 * default prompt rows bypass the controller: each reads and writes its own prompt through the
 * scope's preferences. Coroutines carry guarded pointers, because the page or a row can be
 * destroyed while a read or write is pending.
 */
#include "features/local_ai/presentation/local_ai_settings_page.h"

#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/design_system/widgets/halvix_secret_edit.h"
#include "core/runtime/async.h"
#include "features/local_ai/presentation/local_ai_settings_controller.h"
#include "features/local_ai/services/local_ai_scope.h"
#include "l10n/keys/local.h"
#include "platform/url_launcher.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace localai {
namespace {

const char* kBlueGrey = "#607D8B";

// A card on the theme's surface panel; its column takes the card's rows.
struct SettingsCard {
  // The widget a card function returns for the page's list; the column is the layout inside it.
  HvSurface* surface;
  QVBoxLayout* column;
};

SettingsCard settingsCard(const QString& objectName) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* surface = new HvSurface(content);
  surface->setObjectName(objectName);
  return {surface, column};
}

// Plain text format keeps Qt from guessing rich text, so any markup in a string shows literally.
QLabel* plainLabel(const QString& text, const QString& style, bool wrap = true) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wrap);
  label->setStyleSheet(style);
  return label;
}

QWidget* smallSpinner() {
  auto* bar = new QProgressBar;
  // An equal minimum and maximum of 0 puts a QProgressBar in its indeterminate, moving state, as
  // no progress figure exists for these reads.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedSize(40, 4);
  return bar;
}

}  // namespace

// The scope is created before the controller because the controller's constructor argument
// dereferences it; the initializers run in the order the members are declared, so that order in
// the class matters too. Both are children of the page and are deleted with it.
LocalAiSettingsPage::LocalAiSettingsPage(QWidget* parent)
    : QWidget(parent), m_scope(new LocalAiScope(this)), m_controller(new LocalAiSettingsController(*m_scope, this)) {
  setObjectName(QStringLiteral("local-ai-settings"));
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new HalvixAppBar(t.text(tx::localAiSettingsTitle)));

  m_body = new QStackedWidget;
  auto* loading = new QWidget;
  loading->setObjectName(QStringLiteral("local-ai-settings-loading"));
  auto* loadingLayout = new QVBoxLayout(loading);
  loadingLayout->addStretch(1);
  loadingLayout->addWidget(smallSpinner(), 0, Qt::AlignCenter);
  loadingLayout->addStretch(1);
  // Added first, so it takes stack index 0; the cards follow at index 1. The render method selects
  // by these numbers, so the two additions must keep their order.
  m_body->addWidget(loading);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("local-ai-settings-cards"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* list = new QWidget;
  auto* cards = new QVBoxLayout(list);
  cards->setContentsMargins(16, 16, 16, 16);
  cards->setSpacing(16);
  // The card functions also create the status label, the fields and the buttons that render writes
  // to, so they must run before the first render call.
  cards->addWidget(tokenCard());
  cards->addWidget(catalogCard());
  cards->addWidget(defaultPromptsCard());
  cards->addStretch(1);
  scroll->setWidget(list);
  m_body->addWidget(scroll);
  column->addWidget(m_body, 1);

  connect(m_controller, &LocalAiSettingsController::changed, this, [this] { render(); });
  connect(m_controller, &LocalAiSettingsController::message, this, [this](const QString& text) { toast(text); });
  // The controller starts out busy, so this first pass shows the loading view and disables the
  // token field and its save button.
  render();
  // Started with the page and not awaited; its outcome reaches the page as
  // the controller's changes and messages.
  QMetaObject::invokeMethod(this, [this] {
    // The queued call runs from the event loop, after the constructor has returned, and is dropped
    // if the page is gone by then. The coroutine lambda captures nothing and takes the page as a
    // parameter: parameters are copied into the coroutine frame, while captures would die with the
    // temporary lambda at the first suspension.
    fireAndForget(
        [](QPointer<LocalAiSettingsPage> page) -> QCoro::Task<> {
          co_await page->m_controller->load();
          // The address is copied into the field here and not in render, which runs on every
          // change and would overwrite what the user is typing. A controller that is still busy
          // has no finished load to show.
          if (page && !page->m_controller->busy()) page->m_urlField->setText(page->m_controller->loadedUrl());
        }(QPointer<LocalAiSettingsPage>(this)),
        QStringLiteral("localAi.settings.load"));
  }, Qt::QueuedConnection);
}

LocalAiSettingsPage::~LocalAiSettingsPage() = default;

// Static, so there is no widget to look the language up through and null is passed. Tasks without
// a title of their own fall back to the name from nameOf, which is not looked up in the
// translations.
QString LocalAiSettingsPage::taskTitle(ModelTask task) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  switch (task) {
    case ModelTask::chat: return t.text(tx::localAiChatTitle);
    case ModelTask::askImage: return t.text(tx::localAiAskImageTitle);
    case ModelTask::audioScribe: return t.text(tx::localAiAudioScribeTitle);
    case ModelTask::promptLab: return t.text(tx::localAiPromptLabTitle);
    case ModelTask::agentSkills: return t.text(tx::localAiAgentSkillsTitle);
    default: return nameOf(task);
  }
}

QWidget* LocalAiSettingsPage::tokenCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const SettingsCard card = settingsCard(QStringLiteral("local-ai-token-card"));
  QVBoxLayout* column = card.column;
  column->addWidget(plainLabel(t.text(tx::localAiHfTokenTitle), QStringLiteral("font-size: 15px; font-weight: 700;")));
  // Starts empty; render fills it from the token flags.
  m_status = plainLabel(QString(), QStringLiteral("color: %1;").arg(QLatin1String(kBlueGrey)));
  m_status->setObjectName(QStringLiteral("local-ai-token-status"));
  column->addWidget(m_status);

  auto* fieldRow = new QHBoxLayout;
  auto* key = new QLabel;
  key->setPixmap(HalvixGlyphs::svg(QStringLiteral("assets/icons/lock.svg"), 18, QColor(kBlueGrey), devicePixelRatioF()));
  fieldRow->addWidget(key);
  m_tokenField = new HalvixSecretEdit;
  m_tokenField->setObjectName(QStringLiteral("local-ai-token-field"));
  m_tokenField->setAccessibleName(t.text(tx::localAiTokenFieldLabel));
  fieldRow->addWidget(m_tokenField, 1);
  m_obscure = new QToolButton;
  m_obscure->setObjectName(QStringLiteral("local-ai-token-obscure"));
  m_obscure->setAutoRaise(true);
  connect(m_obscure, &QToolButton::clicked, this, [this] {
    // Only the page's flag flips here; render then applies it to the field, the icon and the
    // tooltip together, so the three cannot disagree.
    m_obscured = !m_obscured;
    render();
  });
  fieldRow->addWidget(m_obscure);
  column->addLayout(fieldRow);

  auto* actions = new QHBoxLayout;
  m_saveToken = new HalvixButton(t.text(tx::localAiSave), [this] {
    fireAndForget(
        [](QPointer<LocalAiSettingsPage> page) -> QCoro::Task<> {
          // The secret is copied out before the await, so the save works on the text as it was at
          // the click.
          const QString text = page->m_tokenField->secret();
          const bool stored = co_await page->m_controller->saveToken(text);
          // The field is emptied only after a successful store. On a blank token or a failure the
          // typed text stays, ready for another try.
          if (page && stored) page->m_tokenField->setSecret(QString());
        }(QPointer<LocalAiSettingsPage>(this)),
        QStringLiteral("localAi.settings.saveToken"));
  });
  m_saveToken->setObjectName(QStringLiteral("local-ai-token-save"));
  actions->addWidget(m_saveToken);
  // Created without an action; render attaches one while an override exists and the controller is
  // idle.
  m_clearOverride = new HalvixButton(t.text(tx::localAiClearOverride), {}, HalvixButtonVariant::ghost);
  m_clearOverride->setObjectName(QStringLiteral("local-ai-token-clear"));
  actions->addWidget(m_clearOverride);
  actions->addStretch(1);
  auto* getToken = new HalvixButton(t.text(tx::localAiGetToken), [] {
    (void)UrlLauncher::instance().openExternal(QUrl(LocalAiSettingsController::tokenSettingsUrl()));
  }, HalvixButtonVariant::ghost);
  getToken->setObjectName(QStringLiteral("local-ai-token-get"));
  actions->addWidget(getToken);
  column->addLayout(actions);

  auto* tip = plainLabel(t.text(tx::localAiTokenTip),
                         QStringLiteral("font-size: 12px; color: #6D4C00; background: #FFF8E1; border-radius: 8px; "
                                        "padding: 8px;"));
  tip->setObjectName(QStringLiteral("local-ai-token-tip"));
  column->addWidget(tip);
  return card.surface;
}

QWidget* LocalAiSettingsPage::catalogCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const SettingsCard card = settingsCard(QStringLiteral("local-ai-catalog-card"));
  QVBoxLayout* column = card.column;
  column->addWidget(plainLabel(t.text(tx::localAiRemoteCatalogTitle), QStringLiteral("font-size: 15px; font-weight: 700;")));
  column->addWidget(plainLabel(t.text(tx::localAiRemoteCatalogDesc), QStringLiteral("color: %1;").arg(QLatin1String(kBlueGrey))));
  m_urlField = new QLineEdit;
  m_urlField->setObjectName(QStringLiteral("local-ai-catalog-url"));
  m_urlField->setAccessibleName(t.text(tx::localAiUrlLabel));
  m_urlField->setPlaceholderText(QStringLiteral("https://your-server.example/local_ai/catalog.json"));
  m_urlField->setInputMethodHints(Qt::ImhUrlCharactersOnly);
  column->addWidget(m_urlField);
  auto* save = new HalvixButton(t.text(tx::localAiSaveUrl), [this] {
    fireAndForget(
        [](QPointer<LocalAiSettingsPage> page) -> QCoro::Task<> {
          // Read before the first suspension, when the page is certain to exist. The result is
          // ignored because the controller reports a refusal, a failure or a success through its
          // message signal.
          const QString text = page->m_urlField->text();
          (void)co_await page->m_controller->saveUrl(text);
        }(QPointer<LocalAiSettingsPage>(this)),
        QStringLiteral("localAi.settings.saveUrl"));
  });
  save->setObjectName(QStringLiteral("local-ai-catalog-save"));
  column->addWidget(save, 0, Qt::AlignLeft);
  return card.surface;
}

QWidget* LocalAiSettingsPage::defaultPromptsCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const SettingsCard card = settingsCard(QStringLiteral("local-ai-prompts-card"));
  QVBoxLayout* column = card.column;
  auto* header = new QHBoxLayout;
  auto* icon = new QLabel;
  icon->setPixmap(HalvixGlyphs::svg(QStringLiteral("assets/icons/chat-bubble.svg"), 18, QColor(0x0E, 0x4A, 0xC0),
                                    devicePixelRatioF()));
  header->addWidget(icon);
  header->addWidget(plainLabel(t.text(tx::localAiDefaultPromptsTitle), QStringLiteral("font-size: 15px; font-weight: 700;")), 1);
  column->addLayout(header);
  column->addWidget(plainLabel(t.text(tx::localAiDefaultPromptsDesc),
                               QStringLiteral("font-size: 12px; color: %1;").arg(QLatin1String(kBlueGrey))));
  // Each row keeps a reference to the page's scope, so a row must not be used beyond the page. The
  // list fixes both which tasks get a row and their order; a task added here also needs a title in
  // taskTitle, or its plain name is shown.
  for (ModelTask task : {ModelTask::chat, ModelTask::askImage, ModelTask::audioScribe, ModelTask::promptLab,
                         ModelTask::agentSkills})
    column->addWidget(new DefaultPromptRow(*m_scope, task, taskTitle(task),
                                           [this] { toast(AppLocalizations::of(this).text(tx::localAiSaved)); }));
  return card.surface;
}

// Brings the widgets in line with the controller and the obscured flag. It only reads that state,
// so it can run any number of times, and it leaves the address field and the prompt rows alone.
void LocalAiSettingsPage::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const LocalAiSettingsController& c = *m_controller;
  m_body->setCurrentIndex(c.busy() ? 0 : 1);
  // The override is tested first because it also counts as a token in effect. With an override the
  // first text shows; with hasOverride false and tokenInEffect true, as after clearing an override
  // with another token behind it, the second; with both false, the third.
  m_status->setText(c.hasOverride()     ? t.text(tx::localAiHfStatusOverride)
                    : c.tokenInEffect() ? t.text(tx::localAiHfStatusBuildTime)
                                        : t.text(tx::localAiHfStatusNoToken));
  m_tokenField->setPlaceholderText(c.tokenInEffect() ? t.text(tx::localAiTokenHintSet) : QStringLiteral("hf_xxxxxxxxxxxxxxxxxxxx"));
  m_tokenField->setRevealed(!m_obscured);
  m_tokenField->setEnabled(!c.busy());
  // The icon shows what a click will do, not the present state: an open eye while the secret is
  // hidden, a crossed one while it is shown.
  m_obscure->setIcon(QIcon(HalvixGlyphs::svg(m_obscured ? QStringLiteral("assets/icons/eye.svg")
                                                        : QStringLiteral("assets/icons/eye-off.svg"),
                                             18, QColor(kBlueGrey), 2.0)));
  m_obscure->setToolTip(m_obscured ? t.text(tx::localAiShow) : t.text(tx::localAiHide));
  m_saveToken->setEnabled(!c.busy());
  // Needs both conditions: without an override there is nothing to clear, and while busy a second
  // clear could overlap the running step. Otherwise the empty callback takes the action away
  // again.
  if (c.hasOverride() && !c.busy())
    m_clearOverride->setOnPressed([this] {
      fireAndForget(
          [](QPointer<LocalAiSettingsPage> page) -> QCoro::Task<> { co_await page->m_controller->clearToken(); }(
              QPointer<LocalAiSettingsPage>(this)),
          QStringLiteral("localAi.settings.clearToken"));
    });
  else
    m_clearOverride->setOnPressed({});
}

void LocalAiSettingsPage::toast(const QString& text) {
  // A message that arrives while the page is hidden is dropped, not kept for later.
  if (isVisible()) HalvixSnackbar::show(this, text);
}

// Builds the whole row at once but leaves the field and the buttons hidden behind the spinner, so
// nothing can be edited or saved before the stored prompt has been read.
DefaultPromptRow::DefaultPromptRow(LocalAiScope& scope, ModelTask task, QString title, std::function<void()> onSaved,
                                   QWidget* parent)
    : QWidget(parent), m_scope(scope), m_task(task), m_title(std::move(title)), m_onSaved(std::move(onSaved)) {
  setObjectName(QStringLiteral("default_prompt_") + nameOf(task));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 6, 0, 6);
  column->setSpacing(6);
  auto* head = new QHBoxLayout;
  // Kept as a member because showLoaded restyles it once the prompt is there.
  m_heading = plainLabel(m_title, QStringLiteral("font-weight: 700;"), false);
  head->addWidget(m_heading);
  m_spinner = smallSpinner();
  head->addWidget(m_spinner);
  head->addStretch(1);
  column->addLayout(head);
  m_field = new QPlainTextEdit;
  m_field->setObjectName(QStringLiteral("default-prompt-field"));
  const int line = m_field->fontMetrics().lineSpacing();
  // Room for two to six lines of text plus 12 pixels: with a line spacing of 16 the height stays
  // between 44 and 108.
  m_field->setMinimumHeight(line * 2 + 12);
  m_field->setMaximumHeight(line * 6 + 12);
  m_field->hide();
  column->addWidget(m_field);
  m_actions = new QWidget;
  auto* actions = new QHBoxLayout(m_actions);
  actions->setContentsMargins(0, 0, 0, 0);
  const AppLocalizations& t = AppLocalizations::of(this);
  // The local variable named save hides the method inside its own initializer, so the lambda has
  // to call it through this.
  auto* save = new HalvixButton(t.text(tx::localAiSave), [this] { this->save(); }, HalvixButtonVariant::primary,
                                HalvixButtonSize::sm);
  save->setObjectName(QStringLiteral("default-prompt-save"));
  actions->addWidget(save);
  auto* resetButton = new HalvixButton(t.text(tx::localAiReset), [this] { this->reset(); }, HalvixButtonVariant::ghost,
                                       HalvixButtonSize::sm);
  resetButton->setObjectName(QStringLiteral("default-prompt-reset"));
  actions->addWidget(resetButton);
  actions->addStretch(1);
  m_actions->hide();
  column->addWidget(m_actions);
  // After the first frame, as the page's other reads.
  QTimer::singleShot(0, this, [this] { load(); });
}

void DefaultPromptRow::load() {
  fireAndForget(
      [](QPointer<DefaultPromptRow> row) -> QCoro::Task<> {
        // The scope and the task are read before the await, while the row still exists. Afterwards
        // the row is checked again, since closing the page during the read destroys it.
        const LocalAiPrefs prefs = row->m_scope.prefs();
        const QString prompt = co_await prefs.getDefaultPrompt(row->m_task);
        if (!row) co_return;
        // The text goes in before the field is shown, so the user never sees an empty editor that
        // fills itself later.
        row->m_field->setPlainText(prompt);
        row->showLoaded();
      }(QPointer<DefaultPromptRow>(this)),
      QStringLiteral("localAi.settings.prompt"));
}

// One-way step from spinner to editor; nothing in the row goes back to the loading look.
void DefaultPromptRow::showLoaded() {
  m_loaded = true;
  m_spinner->hide();
  m_heading->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 800;"));
  m_field->show();
  m_actions->show();
}

void DefaultPromptRow::save() {
  fireAndForget(
      [](QPointer<DefaultPromptRow> row) -> QCoro::Task<> {
        const LocalAiPrefs prefs = row->m_scope.prefs();
        // Text and task are copied into locals first, so the write no longer depends on the row
        // and only the callback afterwards needs it.
        const QString text = row->m_field->toPlainText();
        const ModelTask task = row->m_task;
        co_await prefs.setDefaultPrompt(task, text);
        if (row && row->m_onSaved) row->m_onSaved();
      }(QPointer<DefaultPromptRow>(this)),
      QStringLiteral("localAi.settings.promptSave"));
}

void DefaultPromptRow::reset() {
  fireAndForget(
      [](QPointer<DefaultPromptRow> row) -> QCoro::Task<> {
        const LocalAiPrefs prefs = row->m_scope.prefs();
        const ModelTask task = row->m_task;
        const QString empty;
        co_await prefs.setDefaultPrompt(task, empty);
        if (!row) co_return;
        // The field is cleared only after the write has succeeded; if it throws, the user's text
        // stays and no saved notice appears.
        row->m_field->setPlainText(QString());
        if (row->m_onSaved) row->m_onSaved();
      }(QPointer<DefaultPromptRow>(this)),
      QStringLiteral("localAi.settings.promptReset"));
}

}  // namespace localai
