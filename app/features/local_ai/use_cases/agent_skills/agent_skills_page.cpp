/*
 * Lets the user choose a model for tool use, loads it and shows its messages and the tools it is
 * offered. A choice is first stored as the active model; activate then loads it in a new
 * LocalChatController, which replaces the old one only on success. The state lives in m_ctrl,
 * m_loading and m_draft, since rebuild discards the contents of the three page areas and makes
 * them again from it. Changes ask for this through scheduleRebuild, which merges requests. The
 * coroutines can outlive the page, so they test a QPointer before they use it again after a wait.
 */
#include "features/local_ai/use_cases/agent_skills/agent_skills_page.h"

#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "features/local_ai/domain/picker_order.h"
#include "features/local_ai/domain/use_case_def.h"
#include "features/local_ai/presentation/widgets/active_model_bar.h"
#include "features/local_ai/presentation/widgets/model_row.h"
#include "features/local_ai/services/local_ai_scope.h"
#include "features/local_ai/services/model_manager.h"
#include "l10n/keys/local.h"
#include "l10n/keys/msg.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace localai {

namespace {

// takeAt hands the item over, and deleting an item does not delete its widget, so both are deleted
// here; for a spacer the widget is null and its delete does nothing. The widgets go at once, not
// through deleteLater, so this must not run inside a handler of one of them.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
}

// Enter alone never reaches the field (it would send, once turns exist);
// Shift+Enter and the keypad's Enter are typed as usual.
class AgentComposerKeys : public QObject {
public:
  using QObject::QObject;

protected:
  // Returning true ends the delivery, so the field never sees this key press. Other events pass
  // through the base class, which answers false and lets them go on.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return && !key->isAutoRepeat() && !(key->modifiers() & Qt::ShiftModifier) &&
          !(key->modifiers() & Qt::KeypadModifier))
        return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

// The orange of the agent page's send arrow and tool icon.
const QColor kAgentOrange(0xFF, 0x95, 0x00);

// The title bar carries the colour of the home grid's card for this page.
QColor agentCardColour() {
  // The colour is looked up on the card itself, so the two cannot drift apart; the orange serves
  // only when no card has this task.
  for (const UseCaseDef& useCase : homeUseCases())
    if (useCase.task == ModelTask::agentSkills) return useCase.color;
  return kAgentOrange;
}

// The size is shown as stored, without a change of unit: a sizeMb of 4096 reads "4096 MB".
QString sizeLine(const ModelEntry& entry) { return entry.publisher + QStringLiteral(" · ") + QString::number(entry.sizeMb) + QStringLiteral(" MB"); }

}  // namespace

// Builds the frame that stays for the page's whole life: title bar, top area, divider, body and
// bottom area. Each area gets its layout here because rebuild clears and fills it through layout()
// and would meet a null pointer otherwise. An empty opener is allowed; activate then uses
// ModelManager::open.
AgentSkillsPage::AgentSkillsPage(QWidget* parent, LocalChatController::Opener opener)
    : QWidget(parent), m_scope(new LocalAiScope(this)), m_opener(std::move(opener)) {
  setObjectName(QStringLiteral("local-ai-use-case-agentSkills"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new HalvixAppBar(AppLocalizations::of(this).text(tx::localAiAgentSkillsTitle));
  bar->setObjectName(QStringLiteral("agent-title-bar"));
  bar->setTint(agentCardColour(), Qt::white);
  column->addWidget(bar);
  m_top = new QWidget;
  auto* top = new QVBoxLayout(m_top);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  column->addWidget(m_top);
  auto* divider = new QFrame;
  divider->setObjectName(QStringLiteral("agent-divider"));
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  column->addWidget(divider);
  m_body = new QWidget;
  auto* body = new QVBoxLayout(m_body);
  body->setContentsMargins(0, 0, 0, 0);
  // The stretch of 1 gives the body all height the other parts leave over.
  column->addWidget(m_body, 1);
  m_bottom = new QWidget;
  auto* bottom = new QVBoxLayout(m_bottom);
  bottom->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_bottom);
  // Has to come last: it needs the three areas and their layouts.
  rebuild();
}

// Deleting m_ctrl is left to QObject, as it is a child of the page. A controller that is still
// loading is not in m_ctrl yet; activate disposes of it when it finds the page gone.
AgentSkillsPage::~AgentSkillsPage() {
  if (m_ctrl) m_ctrl->dispose();
}

// Goes to the model and not to the screen, so it stays English whatever language the page is shown
// in.
QString AgentSkillsPage::agentPreamble() {
  return QStringLiteral(
      "You are an agent with access to a toolkit. Whenever the user asks for information or an action a tool can perform, call the "
      "matching tool. After a tool returns its result, write one short sentence summarising what you did or what the tool found. "
      "Never reply with empty text.");
}

// The functionGemma type gets the user's prompt alone, or no instruction when that is blank. Other
// types always get the preamble: a prompt of " Be brief " gives the preamble, an empty line and
// "Be brief", while one of spaces adds nothing.
std::optional<QString> AgentSkillsPage::composedSystemInstruction(const QString& userPrompt, const ModelEntry& entry) {
  const QString prompt = userPrompt.trimmed();
  if (entry.modelType == CatalogModelType::functionGemma) {
    if (prompt.isEmpty()) return std::nullopt;
    return prompt;
  }
  if (prompt.isEmpty()) return agentPreamble();
  return agentPreamble() + QStringLiteral("\n\n") + prompt;
}

// Built on first use and then kept, so the tool strip and the definitions given to the model come
// from the same list.
const QList<agentskills::ToolImpl>& AgentSkillsPage::tools() {
  if (!m_tools) m_tools = agentskills::buildAgentTools();
  return *m_tools;
}

// Passes on only the description part of each tool; the implementations stay in the page's list.
QList<agentskills::Tool> AgentSkillsPage::toolDefs() {
  QList<agentskills::Tool> defs;
  for (const agentskills::ToolImpl& impl : tools()) defs.append(impl.tool);
  return defs;
}

void AgentSkillsPage::toast(const QString& text) {
  HalvixSnackbar::show(this, text, HalvixTone::alert, {}, toastDuration);
}

// Loads the entry in a controller of its own, so a failed load leaves the model in use untouched.
// The entry comes by value because it is still needed after the waits. m_loading is cleared on
// both ways out on which the page still exists.
QCoro::Task<> AgentSkillsPage::activate(ModelEntry entry) {
  const QPointer<AgentSkillsPage> self(this);
  m_loading = true;
  scheduleRebuild();
  // A copy, because it is moved into the controller below while the page needs its own for the
  // next activation.
  LocalChatController::Opener opener = m_opener;
  if (!opener) {
    const ModelManager manager;
    // The manager is captured by value: the opener is called after this block has ended.
    opener = [manager](ModelEntry e) { return manager.open(std::move(e)); };
  }
  // Owned here until it loaded; the page takes it then.
  auto* ctrl = new LocalChatController(std::move(opener));
  const LocalAiPrefs prefs = m_scope->prefs();
  const QString prompt = co_await prefs.getDefaultPrompt(ModelTask::agentSkills);
  // Carries the error out of the catch block, so that a failed load and a closed page share one
  // cleanup.
  std::exception_ptr failure;
  // The page may have been closed while the prompt was read. Then its tools must not be touched,
  // and no load is started.
  if (self) {
    const std::optional<QString> instruction = composedSystemInstruction(prompt, entry);
    const QList<agentskills::Tool> defs = toolDefs();
    try {
      co_await ctrl->activate(entry, instruction, defs, true);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // Covers a page closed during either wait as well as a failed load. The controller has no parent
  // yet, so it would leak if it were not deleted here. With the page gone there is nobody left to
  // tell, and the coroutine ends without a message.
  if (failure || !self) {
    ctrl->dispose();
    ctrl->deleteLater();
    if (!self) co_return;
    m_loading = false;
    scheduleRebuild();
    toast(AppLocalizations::of(this).text(tx::localAiCouldNotLoadModel, entry.name) + u'\n' + failureText(failure));
    co_return;
  }
  // The old controller goes only now that the new one has loaded, so both exist during a load.
  if (m_ctrl) {
    m_ctrl->dispose();
    m_ctrl->deleteLater();
  }
  m_ctrl = ctrl;
  // From here the page owns the controller. Its changes are listened to only after the load, so
  // the rebuild requested below is what first shows the new model.
  ctrl->setParent(this);
  connect(ctrl, &LocalChatController::changed, this, [this] { scheduleRebuild(); });
  m_loading = false;
  scheduleRebuild();
}

// Rows and bars are rebuilt after the event that asked for it: the row
// being tapped must not be deleted under its own handler.
void AgentSkillsPage::scheduleRebuild() {
  // Three requests within one handler set the flag once and queue a single rebuild.
  if (m_rebuildQueued) return;
  m_rebuildQueued = true;
  // The call is bound to the page, so Qt drops it when the page is destroyed before its turn
  // comes.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the rebuild, so a request made while it runs queues another one and is
        // not lost.
        m_rebuildQueued = false;
        rebuild();
      },
      Qt::QueuedConnection);
}

// Shows the choice as a bottom sheet that yields an id, then finds that id in the catalogue again.
// A dismissed sheet gives no id, and an id no longer in the catalogue matches nothing; in both
// cases the current model stays.
void AgentSkillsPage::pickModel() {
  const QPointer<AgentSkillsPage> self(this);
  // The page goes in as a parameter, since the coroutine outlives the lambda object and with it
  // whatever that would have captured.
  fireAndForget(
      [](QPointer<AgentSkillsPage> page) -> QCoro::Task<> {
        const HalvixBottomSheet::ContentBuilder build =
            [page](const HalvixOverlayPresenter::Close& close) -> QWidget* {
              auto* list = new QWidget;
              auto* rows = new QVBoxLayout(list);
              // The sheet calls this builder, so the page is tested here too; without it the list
              // stays empty.
              if (!page) return list;
              for (const PickerEntry& item : sortPickerEntries(page->m_scope->catalogueEntries(), std::nullopt, std::nullopt,
                                                                ModelTask::agentSkills)) {
                // A model that cannot run here is still listed, but its row gets no tap handler
                // and so can never close the sheet with its id.
                if (!ModelManager::runsOnThisComputer(item.entry)) {
                  auto* box = new QWidget;
                  auto* column = new QVBoxLayout(box);
                  column->setContentsMargins(0, 0, 0, 0);
                  column->addWidget(new HalvixTextLabel(item.entry.name + u'\n' + sizeLine(item.entry)));
                  column->addWidget(ModelRow::notHere(page));
                  rows->addWidget(new HvSurface(box));
                  continue;
                }
                auto* row = new HvSurface(new HalvixTextLabel(item.entry.name + u'\n' + sizeLine(item.entry)));
                const QString id = item.entry.id;
                // Closing with the id is what ends the wait on the sheet below and becomes
                // `chosen`.
                row->setOnTap([close, id] { close(id); });
                rows->addWidget(row);
              }
              return list;
            };
        const QString title = AppLocalizations::of(page).text(tx::msgChooseModelTitle);
        const std::optional<QString> chosen = co_await HalvixBottomSheet::show<QString>(page, build, title, true);
        if (!page || !chosen) co_return;
        // Both ways out of a match leave the coroutine, so the loop never steps on to another
        // entry after a wait.
        for (const ModelEntry& entry : page->m_scope->catalogueEntries())
          if (entry.id == *chosen) {
            const LocalAiPrefs prefs = page->m_scope->prefs();
            // Stored before the load starts, so the choice stays recorded even when the model then
            // fails to load.
            co_await prefs.setActiveModelAndPromote(entry, QString::fromLatin1(slotKey));
            if (!page) co_return;
            co_await page->activate(entry);
            co_return;
          }
      }(self),
      QStringLiteral("agentSkills.pickModel"));
}

// Without a controller the page shows the model bar and the list of models; with one it shows
// banners, tool strip, messages and composer. It deletes the present widgets at once, so handlers
// have to go through scheduleRebuild and not call this directly.
void AgentSkillsPage::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  clearLayout(m_top->layout());
  clearLayout(m_body->layout());
  clearLayout(m_bottom->layout());
  // The layout it pointed to was deleted with the body's contents just above. It stays null while
  // the model list is shown, which rebuildMessages takes as a sign to do nothing.
  m_messages = nullptr;
  const std::optional<ModelEntry> active = m_ctrl ? m_ctrl->activeModel() : std::nullopt;
  auto* modelBar = new ActiveModelBar(active, [this] { pickModel(); }, m_loading);
  modelBar->setObjectName(QStringLiteral("agent-model-bar"));
  m_top->layout()->addWidget(modelBar);
  // The two banner tests are independent: a functionGemma entry without the functionCalling
  // modality gets both, this one on top.
  if (m_ctrl && active && !active->modalities.contains(ModelModality::functionCalling)) {
    auto* banner = new HalvixBanner(t.text(tx::localAiAgentNoToolsBanner), HalvixTone::warning);
    banner->setObjectName(QStringLiteral("agent-no-tools-banner"));
    m_top->layout()->addWidget(banner);
  }
  if (m_ctrl && active && active->modelType == CatalogModelType::functionGemma) {
    auto* banner = new HalvixBanner(t.text(tx::localAiAgentFunctionGemmaBanner), HalvixTone::alert);
    banner->setObjectName(QStringLiteral("agent-function-gemma-banner"));
    m_top->layout()->addWidget(banner);
  }
  if (m_ctrl) m_top->layout()->addWidget(buildToolStrip());

  // Returning here leaves the bottom area empty, so there is no composer until a model has loaded.
  if (!m_ctrl) {
    m_body->layout()->addWidget(buildModelList());
    return;
  }
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("agent-message-list"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget;
  m_messages = new QVBoxLayout(inner);
  m_messages->setSpacing(8);
  scroll->setWidget(inner);
  m_body->layout()->addWidget(scroll);
  // Needs m_messages, so it has to follow the creation of the layout above.
  rebuildMessages();
  m_bottom->layout()->addWidget(buildComposer());
}

// Adds to the layout without clearing it, so it expects the fresh one that rebuild has just made;
// a second call on the same layout would show each message twice.
void AgentSkillsPage::rebuildMessages() {
  if (!m_messages || !m_ctrl) return;
  if (m_ctrl->messages().isEmpty()) {
    auto* hint = new HalvixTextLabel(AppLocalizations::of(this).text(tx::localAiAgentTryHint));
    hint->setObjectName(QStringLiteral("agent-try-hint"));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    hint->setTextFormat(Qt::PlainText);
    // Equal stretches above and below hold the hint in the middle of the free height.
    m_messages->addStretch(1);
    m_messages->addWidget(hint);
    m_messages->addStretch(1);
    return;
  }
  for (const LocalChatMessage& message : m_ctrl->messages()) {
    auto* text = new HalvixTextLabel(message.text);
    // Message text is shown literally. With automatic format detection a reply containing "<b>"
    // could be rendered as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    auto* bubble = new HvSurface(text);
    // Every role other than user is named as the model's, and it alone gets the grey border set
    // below.
    bubble->setObjectName(message.role == ChatRole::user ? QStringLiteral("agent-bubble-user") : QStringLiteral("agent-bubble-model"));
    if (message.role != ChatRole::user) bubble->setBorderColor(QColor(0xB0, 0xBE, 0xC5));
    m_messages->addWidget(bubble);
  }
  // Takes up the height left over, so a few short messages stay at the top and do not spread over
  // the page.
  m_messages->addStretch(1);
}

// Makes one chip per tool. The number in the heading is the size of the same list, so it always
// agrees with the chips.
QWidget* AgentSkillsPage::buildToolStrip() {
  auto* strip = new HvSurface;
  strip->setObjectName(QStringLiteral("agent-tool-strip"));
  // The fourth value is the alpha: 0x38 is 56 of 255, about 22 per cent, so the colour is only a
  // light tint.
  strip->setBackground(QColor(0xFF, 0xC1, 0x07, 0x38));
  auto* content = new QWidget;
  auto* flow = new HalvixFlowLayout(6, 6, content);
  const QList<agentskills::ToolImpl>& all = tools();
  auto* icon = new QLabel;
  icon->setObjectName(QStringLiteral("agent-tools-icon"));
  icon->setPixmap(HalvixGlyphs::svg(QStringLiteral("assets/icons/extension.svg"), 18, kAgentOrange, devicePixelRatioF()));
  flow->addWidget(icon);
  auto* heading = new HalvixTextLabel(AppLocalizations::of(this).text(tx::localAiAgentToolsAvailable, static_cast<int>(all.size())));
  heading->setObjectName(QStringLiteral("agent-tools-available"));
  flow->addWidget(heading);
  const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  for (const agentskills::ToolImpl& impl : all) {
    auto* chip = new HalvixChip(impl.tool.name);
    chip->setObjectName(QStringLiteral("agent-tool-chip-") + impl.tool.name);
    chip->setToolTip(impl.tool.description);
    chip->setFont(mono);
    flow->addWidget(chip);
  }
  strip->setChild(content);
  strip->setPadding(QMargins(10, 8, 10, 8));
  return strip;
}

// Shows one of three things: the reason the catalogue could not be read, a note that no model fits
// the task, or the heading with a row per model.
QWidget* AgentSkillsPage::buildModelList() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("agent-model-list"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget;
  auto* rows = new QVBoxLayout(inner);
  rows->setContentsMargins(16, 12, 16, 12);
  rows->setSpacing(8);
  QList<PickerEntry> entries;
  std::optional<QString> failed;
  // Caught here because rebuild also runs from the event loop, and Qt does not support exceptions
  // that leave an event handler. The page stays usable and shows the text in place of the rows.
  try {
    entries = sortPickerEntries(m_scope->catalogueEntries(), std::nullopt, std::nullopt, ModelTask::agentSkills);
  } catch (const std::exception& e) {
    failed = QString::fromUtf8(e.what());
  }
  if (failed) {
    auto* label = new HalvixTextLabel(t.text(tx::localAiCatalogLoadFailed, *failed));
    label->setObjectName(QStringLiteral("agent-model-list-failed"));
    label->setWordWrap(true);
    rows->addWidget(label);
  } else if (entries.isEmpty()) {
    auto* label = new HalvixTextLabel(t.text(tx::localAiNoModelsForTask));
    label->setObjectName(QStringLiteral("agent-model-list-empty"));
    rows->addWidget(label);
  } else {
    auto* heading = new HalvixTextLabel(t.text(tx::msgChooseModelTitle));
    heading->setObjectName(QStringLiteral("agent-model-list-heading"));
    rows->addWidget(heading);
    for (const PickerEntry& item : entries) {
      auto* text = new HalvixTextLabel(item.entry.name + u'\n' + sizeLine(item.entry));
      text->setTextFormat(Qt::PlainText);
      if (!ModelManager::runsOnThisComputer(item.entry)) {
        // Nothing to choose: what works instead.
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(text);
        column->addWidget(ModelRow::notHere(this));
        auto* row = new HvSurface(box);
        row->setObjectName(QStringLiteral("agent-model-row-") + item.entry.id);
        row->setPadding(QMargins(12, 10, 12, 10));
        rows->addWidget(row);
        continue;
      }
      auto* row = new HvSurface(text);
      row->setObjectName(QStringLiteral("agent-model-row-") + item.entry.id);
      row->setPadding(QMargins(12, 10, 12, 10));
      // Copied for the tap handler, which runs long after `entries` is gone.
      const ModelEntry entry = item.entry;
      const QPointer<AgentSkillsPage> self(this);
      row->setOnTap([self, entry] {
        // While a load is running a tap does nothing, so these rows cannot start a second one
        // beside it.
        if (!self || self->m_loading) return;
        fireAndForget(
            [](QPointer<AgentSkillsPage> page, ModelEntry chosen) -> QCoro::Task<> {
              // The page needs no test here: the coroutine starts running within the call, right
              // after the tap handler has checked it. The test is needed again after the wait
              // below.
              const LocalAiPrefs prefs = page->m_scope->prefs();
              co_await prefs.setActiveModelAndPromote(chosen, QString::fromLatin1(slotKey));
              if (!page) co_return;
              co_await page->activate(chosen);
            }(self, entry),
            QStringLiteral("agentSkills.choose"));
      });
      rows->addWidget(row);
    }
  }
  // Keeps the rows together at the top when they do not fill the height.
  rows->addStretch(1);
  scroll->setWidget(inner);
  return scroll;
}

// The composer is made anew with each rebuild, so its text is kept in m_draft and put back here.
QWidget* AgentSkillsPage::buildComposer() {
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("agent-composer"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(12, 8, 12, 8);
  auto* field = new QPlainTextEdit;
  field->setObjectName(QStringLiteral("agent-composer-field"));
  field->setPlaceholderText(AppLocalizations::of(this).text(tx::localAiAgentComposerHint));
  // Set before textChanged is connected, so restoring the draft does not write it back to itself.
  field->setPlainText(m_draft);
  field->setEnabled(false);
  // Room for four lines and 16 pixels more: with a line spacing of 18 that is 88 pixels. Longer
  // text scrolls inside the field.
  field->setMaximumHeight(field->fontMetrics().lineSpacing() * 4 + 16);
  // The filter is a child of the field, so it is deleted together with it at the next rebuild.
  field->installEventFilter(new AgentComposerKeys(field));
  connect(field, &QPlainTextEdit::textChanged, this, [this, field] { m_draft = field->toPlainText(); });
  row->addWidget(field, 1);
  auto* send = new QToolButton;
  send->setObjectName(QStringLiteral("agent-composer-send"));
  // The arrow points the way the text runs.
  send->setIcon(NavGlyphs::icon(QStringLiteral("send"), 22, kAgentOrange, layoutDirection()));
  send->setAutoRaise(true);
  // A click on the button leaves the keyboard focus where it was.
  send->setFocusPolicy(Qt::NoFocus);
  row->addWidget(send);
  return bar;
}

}  // namespace localai
