// Pictures in light, dark and Arabic of the AI selection pages: the picker
// with a query and a locked row, AI priority, fallback order with its add
// sheet, nodes, model priority and diagnostics.

#include "selection_world.h"

#include "support/look_shots.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/widgets/ai/ai_model_picker_sheet.h"
#include "features/settings/presentation/controller/ai_fallback_order_controller.h"
#include "features/settings/presentation/controller/ai_priority_controller.h"
#include "features/settings/presentation/controller/model_priority_controller.h"
#include "features/settings/presentation/screens/ai_diagnostics_screen.h"
#include "features/settings/presentation/screens/ai_fallback_order_screen.h"
#include "features/settings/presentation/screens/ai_nodes_presence_screen.h"
#include "features/settings/presentation/screens/ai_priority_screen.h"
#include "features/settings/presentation/screens/model_priority_screen.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMap>
#include <QSet>
#include <QVBoxLayout>

namespace {

using SelectionShotsTest = SelectionWorld;

// Text that fails to parse turns into an empty object here without an error, so a slip in one of
// the long literals below shows up as an empty page in the pictures and not as a failed parse.
QJsonObject shotsJson(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

}  // namespace

// The answers are scripted before the first picture because the pages request their data when they
// are built. Each shot then builds its own widget, waits for it where it loads, and names the
// parts that belong to the picture.
TEST_F(SelectionShotsTest, Pictures) {
  // One provider is given per source plus a locked one, so the priority page has managed, byo and
  // local choices to list. The display name is given for the Claude model, a plain name for the
  // OpenAI ones, and just an id for the local one.
  backend.on("GET", "/AiSelection/available", ok(shotsJson(R"({
      "managed": [{"source": "managed", "providerId": "openai", "providerName": "OpenAI",
                   "models": [{"id": "openai:gpt-4o-mini", "name": "gpt-4o-mini"}, {"id": "openai:gpt-4o", "name": "gpt-4o"}]}],
      "byo": [{"source": "byo", "providerId": "anthropic", "providerName": "Anthropic", "accountId": "k-1",
               "models": [{"id": "anthropic:claude-3-5-sonnet-latest", "displayName": "Claude 3.5 Sonnet"}]}],
      "local": [{"source": "local", "providerId": "local", "models": [{"id": "qwen2.5:7b"}]}],
      "locked": [{"providerId": "grok", "reason": "needs_upgrade"}]})")));
  // The active record and the chain entry refer to providers and models from the availability
  // answer above. Keep the ids in both answers equal when changing one, or the stored order will
  // point at choices that are not offered.
  backend.on("GET", "/AiSelection", ok(shotsJson(R"({"active": {"source": "byo", "providerId": "anthropic",
      "modelId": "anthropic:claude-3-5-sonnet-latest", "accountId": "k-1"},
      "chain": [{"source": "managed", "providerId": "openai", "modelId": "openai:gpt-4o"}]})")));
  // The time is taken at run time, 420 seconds or seven minutes back. A fixed date would drift
  // further into the past with each run and change the age shown in the picture.
  const QString seen = QDateTime::currentDateTimeUtc().addSecs(-420).toString(Qt::ISODate);
  // The two nodes differ on purpose in what they carry: the hub has a kind and no last-seen time,
  // the desktop a last-seen time and no kind.
  backend.on("GET", "/AiPlatform/nodes/presence",
             ok(QJsonObject{{"value", QJsonArray{QJsonObject{{"name", "Kitchen hub"}, {"kind", "hub"}, {"state", "online"}},
                                                 QJsonObject{{"name", "Study desktop"}, {"state", "warming"},
                                                             {"lastSeenUtc", seen}}}}}));
  backend.on("GET", "/AiProvider/config", ok(QJsonObject{{"provider", "halvix"}}));
  // The hostDeviceId values d-1 and d-2 must match the deviceId values in the hosts answer below,
  // which is where the readable names are. The last entry names a backend without a model.
  backend.on("GET", "/AiProvider/chain",
             ok(QJsonObject{{"chain", QJsonArray{QJsonObject{{"provider", "local"}, {"hostDeviceId", "d-1"},
                                                             {"backend", "ollama"}, {"model", "qwen2.5:7b"}},
                                                 QJsonObject{{"provider", "openai"}, {"model", "gpt-4o-mini"}},
                                                 QJsonObject{{"provider", "local"}, {"hostDeviceId", "d-2"},
                                                             {"backend", "claude-cli"}}}}}));
  // One host is online with an engine that lists two models, the other is offline with a cli
  // backend that lists none. The chain above already uses qwen2.5:7b on d-1, so llama3.1:8b is a
  // model on that host that the chain does not have.
  backend.on("GET", "/AiProvider/hosts",
             ok(QJsonObject{{"value", QJsonArray{
                 QJsonObject{{"deviceId", "d-1"}, {"name", "Study desktop"}, {"online", true},
                             {"backends", QJsonArray{QJsonObject{{"id", "ollama"}, {"kind", "engine"},
                                                                 {"models", QJsonArray{"qwen2.5:7b", "llama3.1:8b"}}}}}},
                 QJsonObject{{"deviceId", "d-2"}, {"name", "Attic PC"}, {"online", false},
                             {"backends", QJsonArray{QJsonObject{{"id", "claude-cli"}, {"kind", "cli"}}}}}}}}));
  // The data here is a bare array, while the hosts answer wraps its list in "value".
  backend.on("GET", "/AiProvider/shared",
             ok(QJsonArray{QJsonObject{{"id", "s-1"}, {"ownerName", "Sam"}, {"displayName", "Sam's GPT"}}}));
  // One provider has the full set of health and capability fields and the other just a label and a
  // configured flag, so both row forms appear in one picture. The device group holds a single
  // offline device out of two.
  backend.on("GET", "/diagnostics/all", ok(shotsJson(R"({
      "summary": {"healthy": false, "issues": ["Anthropic answers slowly."], "providers_configured": 2, "nodes_online": 1},
      "tier": "Home",
      "routing_sample": {"provider": "anthropic", "model": "claude-3-5-sonnet", "reason": "First in your priority."},
      "providers": [{"label": "Anthropic", "configured": true, "reasoning": 5, "modalities": ["text", "vision"], "tools": true,
                     "health": {"online": true, "circuit_open": false, "ewma_latency_ms": 1840}},
                    {"label": "xAI Grok", "configured": false}],
      "mesh": {"nodes": [{"node_id": "Study desktop", "device_type": "computer", "platform": "linux",
                          "models": ["qwen2.5:7b"], "providers": ["ollama"], "online": true, "load": 0.456}]},
      "voice_engines": ["whisper"], "mcp_servers": ["home"],
      "value": [{"location": "Ground floor", "online": 1, "total": 2, "offline": 1,
                 "devices": [{"deviceName": "Garage door", "online": false, "severity": "error",
                              "issues": ["Not seen for 3 days"], "recommendation": "Check its power."}]}]})")));

  LookShots shots(clock);
  // The picker gets its groups from a literal of its own and not from the backend, so there is
  // nothing to wait for before the picture.
  shots.take("ai_selection", "picker_query_locked", [this]() -> QWidget* {
    const AiSelectionAvailability available = AiSelectionAvailability::fromJson(shotsJson(R"({
        "managed": [{"source": "managed", "providerId": "openai", "models": [{"id": "openai:gpt-4o", "name": "gpt-4o"}]}],
        "locked": [{"providerId": "grok", "reason": "needs_upgrade"}]})"));
    // The row key ignores the entry and joins provider and model with a bar, for example
    // "openai|openai:gpt-4o".
    const auto key = [](const std::optional<AiSelectionEntry>&, const QString& p, const QString& m) { return p + u'|' + m; };
    const QList<AiProviderGroup> groups = buildAiProviderGroups(available, QStringLiteral("openai:gpt-4o"), true, key);
    // The automatic choice belongs to no provider, so it is built by hand and passed beside the
    // groups.
    AiModelChoice autoRow;
    autoRow.key = QStringLiteral("auto");
    autoRow.label = QStringLiteral("Auto (priority)");
    autoRow.icon = AiModelIcon::autoPick;
    auto* sheet = new AiModelPickerSheet(groups, {autoRow}, [](QString) {});
    // "gr" occurs in the locked provider grok but not in openai, gpt-4o or the automatic row's
    // label, so the query singles out the locked row.
    sheet->setQuery(QStringLiteral("gr"));
    // The text is also put in the search field's editor so the picture shows what was typed. The
    // field is looked up by object name and used at once: renaming it would make findChild return
    // null and crash here.
    sheet->findChild<HalvixSearchField*>("ai-model-picker-search")->editor()->setText(QStringLiteral("gr"));
    return HalvixBottomSheet::buildPanel(sheet, QString(), true, 900);
  }, QSize(460, 640),
             {.parts = {"ai-model-picker-title", "ai-model-picker-search", "ai-model-picker-list"}});
  // The result of the wait is dropped, so a page that does not finish loading in time is still
  // photographed in its loading state. The same holds for the other pages below.
  shots.take("ai_selection", "ai_priority", [this]() -> QWidget* {
    auto* page = new AiPriorityScreen;
    (void)drive([page] { return !page->controller()->loading(); });
    // Moving the third row to the top needs three loaded rows, so this has to follow the wait. It
    // also puts the page in a changed, unsaved order for the picture.
    page->controller()->reorder(2, 0);
    return page;
  }, QSize(520, 1100),
             {.parts = {"app-bar-title", "ai-priority-intro", "ai-priority-list", "ai-priority-save"}});
  // The page and its add sheet are stacked in one plain widget, because the sheet would otherwise
  // appear only after a tap. The layout gives them stretch factors of 3 and 2, so the page takes
  // about three fifths of the height.
  shots.take("ai_selection", "fallback_order_add_sheet", [this]() -> QWidget* {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    auto* page = new AiFallbackOrderScreen;
    (void)drive([page] { return !page->controller()->loading(); });
    column->addWidget(page, 3);
    // The sheet is filled from the page's own candidates, which exist only after the load has
    // finished. Picking a row does nothing here because the callback is empty.
    column->addWidget(HalvixBottomSheet::buildPanel(
                          AiFallbackOrderScreen::buildAddSheet(page->controller()->candidates(), [](int) {}), QString(),
                          false, 900),
                      2);
    return box;
  }, QSize(520, 1300),
             {.parts = {"ai-fallback-intro", "ai-fallback-list", "ai-fallback-add", "ai-fallback-save", "ai-fallback-add-sheet"}});
  // This page reports its loading state itself, where the two pages above report it through a
  // controller.
  shots.take("ai_selection", "nodes", [this]() -> QWidget* {
    auto* page = new AiNodesPresenceScreen;
    (void)drive([page] { return !page->loading(); });
    return page;
  }, QSize(520, 560),
             {.parts = {"ai-nodes-intro", "ai-node-row", "ai-node-state"}});
  shots.take("ai_selection", "model_priority", [this]() -> QWidget* {
    // The inventory is fed from functions in this test, so the picture depends on neither
    // installed models nor a running engine.
    ModelInventoryService::Sources s;
    s.catalogue = [] { return QList<ModelEntry>(); };
    // This lambda is a coroutine and captures nothing. Captures live in the lambda object and not
    // in the coroutine frame, so adding one would require the lambda to outlive the task.
    s.installedFilenames = []() -> QCoro::Task<QSet<QString>> { co_return QSet<QString>(); };
    // The part name "model-priority-row-ollama::llama3.2:3b" in the list below is made of this
    // backend and model. Changing either here means changing the part name too.
    s.modelsByBackend = [] {
      return QMap<QString, QStringList>{{"ollama", {"llama3.2:3b", "qwen2.5:7b"}}, {"lmstudio", {"mistral-7b-instruct"}}};
    };
    // One backend has an active model and the other has none, so both states are present among the
    // three rows.
    s.activeModelFor = [](const QString& e) -> std::optional<QString> {
      return e == u"ollama" ? std::optional<QString>(QStringLiteral("qwen2.5:7b")) : std::nullopt;
    };
    // The task completes at once and changes nothing, which keeps the picture independent of any
    // engine.
    s.keepLoaded = [](QString, QString, bool) -> QCoro::Task<> { co_return; };
    auto* page = new ModelPriorityScreen(ModelInventoryService(s));
    (void)drive([page] { return !page->controller()->loading(); });
    return page;
  }, QSize(520, 1000),
             {.parts = {"model-priority-intro", "model-priority-list", "model-priority-row-ollama::llama3.2:3b"}});
  // The page reads the /diagnostics/all answer scripted above, and "Garage door" in ownTexts is
  // the device name from that answer, so the two must be changed together.
  shots.take("ai_selection", "diagnostics", [this]() -> QWidget* {
    auto* page = new AiDiagnosticsScreen;
    (void)drive([page] { return !page->loading(); });
    return page;
  }, QSize(520, 1500),
             {.parts = {"ai-diagnostics-headline", "ai-diagnostics-summary", "ai-diagnostics-routing", "ai-diagnostics-provider", "ai-diagnostics-group"}, .ownTexts = {"Garage door"}});
}
