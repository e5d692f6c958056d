/*
 * Fetches an AI diagnostics report and draws it as a scrolling column of cards. The readers in
 * AiDiagnosticsRead turn loosely typed JSON into text, numbers, flags and lists, with an empty,
 * zero or false default for a value that is absent. load() keeps its outcome in m_report, m_error
 * and m_loading, and render() chooses the loading, error, empty or content view from those three.
 * For content, buildReport() walks the sections in a fixed order and hands each piece of JSON to a
 * card builder. Nothing is patched in place: each render() empties the column first.
 */
#include "features/settings/presentation/screens/ai_diagnostics_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_page_state.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/i18n/message_format.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/services/ai_platform/plan_names.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/utils/json_read.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/settings/data/ai_diagnostics_api.h"
#include "features/settings/presentation/widgets/use_ai_parts.h"
#include "l10n/keys/cameras.h"
#include "l10n/keys/connectors.h"
#include "l10n/keys/local.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLayoutItem>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <utility>

namespace AiDiagnosticsRead {

// Objects and arrays come back as compact JSON, so a nested value where plain text was expected is
// still shown. A value that JsonRead::optString cannot read gives an empty string, which callers
// treat as absent.
QString asText(const QJsonValue& v) {
  if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
  if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
  return JsonRead::optString(v).value_or(QString());
}

// Accepts true, the exact string "true" and the number 1. Everything else is false, including
// "True", the string "1" and the number 2, so a missing flag reads as not healthy, not configured
// or not online.
bool asBool(const QJsonValue& v) {
  if (v.isBool()) return v.toBool();
  if (v.isString()) return v.toString() == u"true";
  if (v.isDouble()) return v.toDouble() == 1.0;
  return false;
}

// Missing and null count as 0, and text is parsed after trimming: " 42 " gives 42, "n/a" gives 0.
// Callers therefore cannot tell a reported zero from an absent value.
double asNum(const QJsonValue& v) {
  if (v.isDouble()) return v.toDouble();
  if (v.isUndefined() || v.isNull()) return 0;
  bool ok = false;
  const double n = asText(v).trimmed().toDouble(&ok);
  return ok && std::isfinite(n) ? n : 0;
}

// A value that is not an array gives an empty list, and elements that read as empty text are
// dropped. The result can thus be shorter than the array, so its indexes must not be matched
// against the JSON.
QStringList asStrList(const QJsonValue& v) {
  QStringList out;
  if (!v.isArray()) return out;
  for (const QJsonValue& e : v.toArray()) {
    const QString text = asText(e);
    if (!text.isEmpty()) out << text;
  }
  return out;
}

// Returning an empty object for other types lets callers chain lookups, such as mesh then nodes,
// without testing each level.
QJsonObject asMap(const QJsonValue& v) { return v.isObject() ? v.toObject() : QJsonObject(); }

// Entries that are not objects are skipped: [{"a":1}, 5, null] gives a list of one.
QList<QJsonObject> asMapList(const QJsonValue& v) {
  QList<QJsonObject> out;
  if (!v.isArray()) return out;
  for (const QJsonValue& e : v.toArray())
    if (e.isObject()) out.append(e.toObject());
  return out;
}

namespace {
// The camel spelling wins unless it is missing or null. An empty string under it counts as present
// and is returned without trying the other spelling.
QString diagCamelOrPascal(const QJsonObject& o, const char* camel, const char* pascal) {
  QJsonValue v = o.value(QLatin1String(camel));
  if (v.isUndefined() || v.isNull()) v = o.value(QLatin1String(pascal));
  if (v.isUndefined() || v.isNull()) return {};
  return asText(v);
}
}  // namespace

// Builds the one-line routing summary from either a ready-made string or an object. An empty
// result tells buildReport() to leave the routing section out, heading included.
QString routingText(const AppLocalizations& t, const QJsonObject& report) {
  QJsonValue routing;
  // The first key present decides, even when its value is null or of another type; later spellings
  // are not tried after that.
  for (const char* key : {"routing_sample", "routingSample", "routing"}) {
    if (report.contains(QLatin1String(key))) {
      routing = report.value(QLatin1String(key));
      break;
    }
  }
  if (routing.isString()) return routing.toString().trimmed();
  if (!routing.isObject()) return {};
  const QJsonObject map = routing.toObject();
  const QString provider = diagCamelOrPascal(map, "provider", "Provider");
  const QString model = diagCamelOrPascal(map, "model", "Model");
  const QString reason = diagCamelOrPascal(map, "reason", "Reason");
  // With neither provider nor model there is no choice to put in the sentence, so the reason
  // stands alone, and may itself be empty.
  if (provider.isEmpty() && model.isEmpty()) return reason.trimmed();
  // Provider "P" with model "m" gives "P (m)", which fills the localized line; a reason follows
  // after a space.
  QString choice = provider;
  if (!model.isEmpty()) choice += QStringLiteral(" (") + model + u')';
  QString text = t.text(tx::settingsAiDiagnosticsRoutingLine, choice);
  if (!reason.isEmpty()) text += u' ' + reason;
  return text;
}

// Decides between the empty view and the cards. A routing sample, a tier or a mesh object without
// nodes does not count as content by itself. A new section in buildReport() needs its key tested
// here too, or a report holding only that section would show the empty view.
bool nothingToReport(const QJsonObject& report) {
  return asMapList(report.value(QLatin1String("providers"))).isEmpty() &&
         asMapList(asMap(report.value(QLatin1String("mesh"))).value(QLatin1String("nodes"))).isEmpty() &&
         asStrList(report.value(QLatin1String("voice_engines"))).isEmpty() &&
         asStrList(report.value(QLatin1String("vision_engines"))).isEmpty() &&
         asStrList(report.value(QLatin1String("mcp_servers"))).isEmpty() &&
         asMap(report.value(QLatin1String("summary"))).isEmpty() &&
         asMapList(report.value(QLatin1String("value"))).isEmpty();
}

}  // namespace AiDiagnosticsRead

using namespace AiDiagnosticsRead;

// Must run before the route is opened by this name. The builder ignores the route target, so a new
// screen always starts with its own fresh load; it is created without a parent, which the caller
// has to provide.
void AiDiagnosticsScreen::registerRoutes() {
  AppRoutes::setScreenBuilder(QStringLiteral("AiDiagnosticsScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new AiDiagnosticsScreen; });
}

// Builds the fixed frame once: scroll area, refresh button, page state and scaffold. Later updates
// only change what sits in m_column and which view m_state shows.
AiDiagnosticsScreen::AiDiagnosticsScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ai-diagnostics-screen"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  m_column = new QVBoxLayout(content);
  m_column->setContentsMargins(16, 16, 16, 24);
  m_column->setSpacing(10);
  auto* scroll = new QScrollArea;
  // Makes the content widget follow the viewport's size, so the cards use the available width.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(content);
  // The callbacks capture this guarded pointer instead of the raw one; it turns null when the
  // screen is destroyed, and a late call then does nothing.
  const QPointer<AiDiagnosticsScreen> self(this);
  HalvixIconButtonOptions refresh;
  refresh.icon = use_ai_parts::buttonIcon(QStringLiteral("refresh"), 20, c.text);
  refresh.tooltip = t.text(tx::settingsAiDiagnosticsRefreshTooltip);
  refresh.onPressed = [self] {
    // Skipping while a load is running keeps two requests from overlapping and the slower answer
    // from overwriting the newer one.
    if (self && !self->m_loading) fireAndForget(self->load(), QStringLiteral("ai_diagnostics.refresh"));
  };
  m_refresh = new HalvixIconButton(refresh);
  m_refresh->setObjectName(QStringLiteral("ai-diagnostics-refresh"));
  DashboardScaffoldOptions options;
  options.titleText = tx::settingsAiDiagnosticsTitle;
  options.currentRoute = QStringLiteral("/dashboard/ai-diagnostics");
  m_state = new HalvixPageState(QStringLiteral("ai-diagnostics"), scroll);
  options.body = m_state;
  options.actions = {m_refresh};
  options.onRefresh = [self] {
    // The pull gesture needs its own m_loading test, because disabling the refresh button in
    // render() does not stop it.
    if (self && !self->m_loading) fireAndForget(self->load(), QStringLiteral("ai_diagnostics.pull"));
  };
  // options is moved from here and must not be read afterwards; m_refresh and m_state keep their
  // own pointers to the widgets they name.
  auto* frame = new DashboardScaffold(std::move(options));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);
  // render() dereferences m_refresh, m_column and m_state without a null test, so it can run only
  // after all three are set.
  render();
  fireAndForget(load(), QStringLiteral("ai_diagnostics.load"));
}

// Runs one fetch from start to finish. The loading view is drawn before the request is awaited,
// the outcome is collected in locals, and the members are updated together at the end, followed by
// a second render().
QCoro::Task<> AiDiagnosticsScreen::load() {
  const QPointer<AiDiagnosticsScreen> self(this);
  m_loading = true;
  // Clears the previous failure so that an old message cannot reappear after a successful retry.
  m_error.reset();
  render();
  std::optional<QJsonObject> report;
  std::optional<QString> error;
  try {
    const ApiResponse response = co_await AiDiagnosticsApi::report();
    // A success without data becomes an empty object, which render() shows as the
    // nothing-to-report view rather than as an error.
    if (response.success)
      report = response.data.value_or(QJsonObject());
    else
      error = AppLocalizations::of(this).text(tx::settingsAiDiagnosticsUnavailable);
  } catch (const ApiException& e) {
    // The client raises on a refused answer: a status means the server said no.
    AppErrors::reportCaught(QStringLiteral("ai_diagnostics.load"));
    // Separates a server that refused from one that was not reached: status 403 gives the
    // unavailable text, while no status or status 0 gives the load-failed text.
    const bool answered = e.status() && *e.status() != 0;
    error = answered ? AppLocalizations::of(this).text(tx::settingsAiDiagnosticsUnavailable)
                     : AppLocalizations::of(this).text(tx::settingsAiDiagnosticsLoadFailed);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("ai_diagnostics.load"));
    error = AppLocalizations::of(this).text(tx::settingsAiDiagnosticsLoadFailed);
  }
  // The screen can be closed while the request is pending; the member writes and the render()
  // below need it alive.
  if (!self) co_return;
  // A failed load leaves the earlier report in m_report, but render() tests m_error first, so the
  // stale cards are not shown.
  if (report) m_report = report;
  m_error = error;
  // Has to precede render(), which would otherwise draw the loading view again and leave the
  // refresh button disabled.
  m_loading = false;
  render();
}

// Redraws the page from the three state members. Loading outranks an error, an error outranks an
// empty report, and cards are built only when none of these apply. The column is emptied before
// the choice, so the early returns leave no old cards behind.
void AiDiagnosticsScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  m_refresh->setEnabled(!m_loading);
  // takeAt() returns null once the layout is empty, which ends the loop. It removes only the
  // layout item; the widget inside still exists and has to be disposed of separately.
  while (QLayoutItem* item = m_column->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // deleteLater() waits for the event loop, so the old card is hidden now to keep it from
      // being drawn next to its replacement.
      w->hide();
      w->deleteLater();
    }
    // takeAt() hands the item to the caller. The trailing stretch is also such an item, with no
    // widget, and is freed here as well.
    delete item;
  }
  m_state->setLoadingCaption(t.text(tx::settingsAiDiagnosticsLoadingLabel));
  if (m_loading) {
    m_state->showLoading();
    return;
  }
  if (m_error) {
    const QPointer<AiDiagnosticsScreen> self(this);
    // The view carries its own retry action, which runs the same load() as the refresh button
    // under a different task label.
    m_state->showError(HalvixPageState::Failure{t.text(tx::settingsAiDiagnosticsErrorTitle), *m_error,
                                                use_ai_parts::buttonIcon(QStringLiteral("science"), 40, c.textMuted),
                                                t.text(tx::settingsAiDiagnosticsRetryButton), [self] {
                                                  if (self) fireAndForget(self->load(), QStringLiteral("ai_diagnostics.retry"));
                                                }});
    return;
  }
  // Before any load has succeeded m_report is unset; the empty object then leads to the
  // nothing-to-report branch.
  const QJsonObject report = m_report.value_or(QJsonObject());
  if (nothingToReport(report)) {
    auto* empty = new HalvixEmptyState(t.text(tx::settingsAiDiagnosticsNothingTitle), t.text(tx::settingsAiDiagnosticsNothingMessage),
                                       use_ai_parts::buttonIcon(QStringLiteral("check"), 40, c.success));
    empty->setObjectName(QStringLiteral("ai-diagnostics-nothing"));
    m_state->showEmpty(empty);
    return;
  }
  m_state->showContent();
  buildReport(report);
  // Takes up the spare height so that a short report stays packed at the top instead of spreading
  // its cards out.
  m_column->addStretch(1);
}

// Only appends to m_column, so render() must have emptied it first. Each heading is added together
// with its data, and a section without data leaves no trace on the page.
void AiDiagnosticsScreen::buildReport(const QJsonObject& report) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  m_column->addWidget(use_ai_parts::text(t.text(tx::settingsAiDiagnosticsHeadline), 17, 700, c.text,
                                         QStringLiteral("ai-diagnostics-headline")));
  const QJsonObject summary = asMap(report.value(QLatin1String("summary")));
  // The tier appears only inside the summary card; without a summary object it is not shown.
  if (!summary.isEmpty()) m_column->addWidget(summaryCard(summary, asText(report.value(QLatin1String("tier")))));
  const QString routing = routingText(t, report);
  if (!routing.isEmpty()) {
    m_column->addWidget(sectionLabel(t.text(tx::settingsAiDiagnosticsSectionRouting)));
    m_column->addWidget(plainCard(routing, QStringLiteral("ai-diagnostics-routing")));
  }
  const QList<QJsonObject> providers = asMapList(report.value(QLatin1String("providers")));
  if (!providers.isEmpty()) {
    m_column->addWidget(sectionLabel(t.text(tx::settingsAiDiagnosticsSectionProviders)));
    for (const QJsonObject& p : providers) m_column->addWidget(providerCard(p));
  }
  const QJsonObject mesh = asMap(report.value(QLatin1String("mesh")));
  const QList<QJsonObject> nodes = asMapList(mesh.value(QLatin1String("nodes")));
  // There are three cases: nodes give one card each, a mesh such as {"nodes":[]} gives the no-mesh
  // note, and a missing or empty mesh object drops the section.
  if (!nodes.isEmpty() || !mesh.isEmpty()) {
    m_column->addWidget(sectionLabel(t.text(tx::settingsAiDiagnosticsSectionDevices)));
    for (const QJsonObject& n : nodes) m_column->addWidget(nodeCard(n));
    if (nodes.isEmpty()) m_column->addWidget(plainCard(t.text(tx::settingsAiDiagnosticsNoMesh), QStringLiteral("ai-diagnostics-no-mesh")));
  }
  const QStringList voice = asStrList(report.value(QLatin1String("voice_engines")));
  const QStringList vision = asStrList(report.value(QLatin1String("vision_engines")));
  const QStringList tools = asStrList(report.value(QLatin1String("mcp_servers")));
  // One filled list is enough to show the card; the other two then appear in it with a dash.
  if (!voice.isEmpty() || !vision.isEmpty() || !tools.isEmpty()) {
    m_column->addWidget(sectionLabel(t.text(tx::settingsAiDiagnosticsSectionCapabilities)));
    m_column->addWidget(capabilitiesCard(voice, vision, tools));
  }
  // The device health groups arrive under the plain key "value", the same key nothingToReport()
  // tests.
  const QList<QJsonObject> groups = asMapList(report.value(QLatin1String("value")));
  if (!groups.isEmpty()) {
    m_column->addWidget(sectionLabel(t.text(tx::settingsAiDiagnosticsSectionDeviceHealth)));
    for (const QJsonObject& g : groups) m_column->addWidget(deviceGroupCard(g));
  }
}

QWidget* AiDiagnosticsScreen::sectionLabel(const QString& text) {
  QLabel* label = use_ai_parts::sectionLabel(text, QStringLiteral("ai-diagnostics-section"));
  QFont f = label->font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
  // font() returned a copy, so the new spacing takes effect only once it is set back on the label.
  label->setFont(f);
  return label;
}

// The good flag sets both the colour and the object name, so a style or lookup by name can tell
// the two kinds apart.
QWidget* AiDiagnosticsScreen::pill(const QString& text, bool good) {
  const HalvixColors c = hv(this);
  const QColor colour = good ? c.success : c.alert;
  // A separate copy keeps the text colour opaque while the background gets the same hue at 14
  // percent.
  QColor fill = colour;
  fill.setAlphaF(0.14);
  return use_ai_parts::pill(text, 11, 700, colour, fill, good ? QStringLiteral("ai-diagnostics-pill-good")
                                                              : QStringLiteral("ai-diagnostics-pill-bad"));
}

// The box gets the given name and its label the same name with "-text", for example
// "ai-diagnostics-routing-text".
QWidget* AiDiagnosticsScreen::plainCard(const QString& text, const QString& name) {
  const HalvixColors c = hv(this);
  QLabel* label = use_ai_parts::text(text, 13, 400, c.textMuted, name + QStringLiteral("-text"));
  auto* box = use_ai_parts::box(c.surface, c.border, 1, 12, name);
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(14, 12, 14, 12);
  l->addWidget(label);
  return box;
}

// Draws the overall verdict with its counts and issues. A missing "healthy" flag reads as false
// and gives the needs-attention title with the warning stripe.
QWidget* AiDiagnosticsScreen::summaryCard(const QJsonObject& summary, const QString& tier) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const bool healthy = asBool(summary.value(QLatin1String("healthy")));
  const QColor edge = healthy ? c.success : c.warning;
  auto* box = use_ai_parts::box(c.surface, c.border, 1, 12, QStringLiteral("ai-diagnostics-summary"));
  auto* outer = new QHBoxLayout(box);
  // The zero margins on the left, top and bottom let the coloured stripe run along the card's
  // edge; the text column sets its own padding instead.
  outer->setContentsMargins(0, 0, 12, 0);
  auto* stripe = new QWidget;
  stripe->setFixedWidth(5);
  // name() yields the "#rrggbb" form, which the style sheet accepts; any alpha in the colour is
  // lost.
  stripe->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(edge.name()));
  outer->addWidget(stripe);
  auto* col = new QVBoxLayout;
  col->setContentsMargins(10, 12, 0, 12);
  col->setSpacing(6);
  col->addWidget(use_ai_parts::text(healthy ? t.text(tx::settingsAiDiagnosticsHealthy) : t.text(tx::settingsAiDiagnosticsNeedsAttention),
                                    15, 700, c.text, QStringLiteral("ai-diagnostics-summary-title")));
  auto* stats = new QWidget;
  auto* flow = new HalvixFlowLayout(12, 4, stats);
  const auto stat = [&](const QString& text) {
    flow->addWidget(use_ai_parts::text(text, 12, 600, c.textMuted, QStringLiteral("ai-diagnostics-stat")));
  };
  // The count may arrive as a number or as text; a missing one is shown as 0 rather than left out.
  stat(t.text(tx::settingsAiDiagnosticsProvidersReady, qRound64(asNum(summary.value(QLatin1String("providers_configured"))))));
  stat(t.text(tx::settingsAiDiagnosticsDevicesOnline, qRound64(asNum(summary.value(QLatin1String("nodes_online"))))));
  if (!tier.isEmpty()) stat(t.text(tx::settingsAiDiagnosticsPlan, PlanNames::name(t, tier, tier)));
  col->addWidget(stats);
  for (const QString& issue : asStrList(summary.value(QLatin1String("issues")))) {
    auto* line = new QHBoxLayout;
    // Top alignment keeps the icon beside the first line when the issue text is taller than the
    // icon.
    line->addWidget(use_ai_parts::icon(QStringLiteral("info"), 14, c.warning), 0, Qt::AlignTop);
    line->addWidget(use_ai_parts::text(issue, 12.5, 400, c.text, QStringLiteral("ai-diagnostics-issue")), 1);
    col->addLayout(line);
  }
  outer->addLayout(col, 1);
  return box;
}

// Shared layout for provider and node cards: title and detail on the left take the spare width,
// and the caller's widgets flow on the right in list order. The name is also the prefix for the
// title and detail labels.
QWidget* AiDiagnosticsScreen::rowCard(const QString& title, const QString& detail, const QList<QWidget*>& right,
                                      const QString& name) {
  const HalvixColors c = hv(this);
  auto* box = use_ai_parts::box(c.surface, c.border, 1, 12, name);
  auto* line = new QHBoxLayout(box);
  line->setContentsMargins(14, 10, 14, 10);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(use_ai_parts::text(title, 14, 700, c.text, name + QStringLiteral("-title")));
  // An empty detail adds no label, so the title does not sit above a blank line.
  if (!detail.isEmpty()) texts->addWidget(use_ai_parts::text(detail, 12, 400, c.textMuted, name + QStringLiteral("-detail")));
  line->addLayout(texts, 1);
  auto* side = new QWidget;
  auto* flow = new HalvixFlowLayout(6, 4, side);
  for (QWidget* w : right) flow->addWidget(w);
  line->addWidget(side, 0, Qt::AlignVCenter);
  return box;
}

// Condenses one provider into a title, a detail line joined from the parts that are present, and
// status pills.
QWidget* AiDiagnosticsScreen::providerCard(const QJsonObject& p) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QString title = asText(p.value(QLatin1String("label")));
  // A missing or null label falls back to the provider key, while an empty label string is kept as
  // sent.
  if (!p.contains(QLatin1String("label")) || p.value(QLatin1String("label")).isNull())
    title = asText(p.value(QLatin1String("provider")));
  // The generic name is used only when neither key exists in the object.
  if (title.isEmpty() && !p.contains(QLatin1String("label")) && !p.contains(QLatin1String("provider")))
    title = t.text(tx::settingsAiProviderGeneric);
  QStringList parts;
  const double reasoning = asNum(p.value(QLatin1String("reasoning")));
  // A score of 0, whether reported or merely absent, is left out.
  if (reasoning > 0) parts << t.text(tx::settingsAiDiagnosticsReasoning, qRound64(reasoning));
  // What the provider takes, in the reader's words.
  QStringList modalities;
  // Matching ignores case and outer spaces, so " Vision " gets the image wording. An unknown
  // modality is shown as it was sent, which keeps new server values visible.
  for (const QString& m : asStrList(p.value(QLatin1String("modalities")))) {
    const QString key = m.trimmed().toLower();
    if (key == u"text") modalities << t.text(tx::settingsAiDiagnosticsModalityText);
    else if (key == u"vision" || key == u"image") modalities << t.text(tx::localAiModalityImage);
    else if (key == u"audio") modalities << t.text(tx::localAiModalityAudio);
    else modalities << m;
  }
  if (!modalities.isEmpty()) parts << modalities.join(QStringLiteral(", "));
  if (asBool(p.value(QLatin1String("tools")))) parts << t.text(tx::settingsAiDiagnosticsTools);
  // Where the provider runs, in the reader's words.
  const QString privacy = asText(p.value(QLatin1String("privacy")));
  // The two known values are translated regardless of case; any other non-empty text passes
  // through unchanged.
  if (privacy.compare(u"cloud", Qt::CaseInsensitive) == 0)
    parts << t.text(tx::connectorsSurfaceCloud);
  else if (privacy.compare(u"local", Qt::CaseInsensitive) == 0)
    parts << t.text(tx::camerasTabLocal);
  else if (!privacy.isEmpty())
    parts << privacy;
  const bool configured = asBool(p.value(QLatin1String("configured")));
  QList<QWidget*> right{pill(configured ? t.text(tx::settingsAiDiagnosticsConfigured) : t.text(tx::settingsAiDiagnosticsNotSetUp),
                             configured)};
  // Health and latency are read only for a configured provider; otherwise the not-set-up pill
  // stands alone.
  if (configured) {
    const QJsonObject health = asMap(p.value(QLatin1String("health")));
    const bool open = asBool(health.value(QLatin1String("circuit_open")));
    const bool online = asBool(health.value(QLatin1String("online")));
    right << pill(open ? t.text(tx::settingsAiDiagnosticsUnavailablePill) : t.text(tx::settingsAiDiagnosticsHealthyPill), online && !open);
    const double latency = asNum(health.value(QLatin1String("ewma_latency_ms")));
    // A latency of 0 also stands for a missing measurement, so no figure is shown for it.
    if (latency > 0)
      right << use_ai_parts::text(t.text(tx::settingsAiDiagnosticsLatencyMs, qRound64(latency)), 11.5, 500, c.textMuted,
                                  QStringLiteral("ai-diagnostics-latency"));
  }
  return rowCard(title, parts.join(QStringLiteral(" · ")), right, QStringLiteral("ai-diagnostics-provider"));
}

// Condenses one mesh device into the same row layout as a provider. Unlike providerCard(), it
// shows the privacy value as sent, without translating it.
QWidget* AiDiagnosticsScreen::nodeCard(const QJsonObject& n) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QString title = n.contains(QLatin1String("node_id")) && !n.value(QLatin1String("node_id")).isNull()
                      ? asText(n.value(QLatin1String("node_id")))
                      : t.text(tx::settingsAiDiagnosticsDeviceFallback);
  const QString type = asText(n.value(QLatin1String("device_type")));
  // The type is appended to the fallback name as well: id "n1" with type "phone" reads "n1
  // (phone)".
  if (!type.isEmpty()) title += QStringLiteral(" (") + type + u')';
  QStringList parts;
  const QString platform = asText(n.value(QLatin1String("platform")));
  if (!platform.isEmpty()) parts << platform;
  const QString privacy = asText(n.value(QLatin1String("privacy")));
  if (!privacy.isEmpty()) parts << privacy;
  const QStringList models = asStrList(n.value(QLatin1String("models")));
  // The cast gives the message the same integer type that the qRound64() counts use.
  if (!models.isEmpty()) parts << t.text(tx::settingsAiDiagnosticsModelCount, static_cast<qint64>(models.size()));
  const QStringList providers = asStrList(n.value(QLatin1String("providers")));
  if (!providers.isEmpty()) parts << providers.join(QStringLiteral(", "));
  const bool online = asBool(n.value(QLatin1String("online")));
  QList<QWidget*> right{pill(online ? t.text(tx::settingsAiDiagnosticsOnlinePill) : t.text(tx::settingsAiDiagnosticsOfflinePill), online)};
  // The load is a fraction that is scaled before rounding: 0.426 becomes 42.6 and is shown as 43.
  // An offline node gets no load figure, while an online one without a value shows 0.
  if (online)
    right << use_ai_parts::text(t.text(tx::settingsAiDiagnosticsLoad, qRound64(asNum(n.value(QLatin1String("load"))) * 100)), 11.5,
                                500, c.textMuted, QStringLiteral("ai-diagnostics-load"));
  return rowCard(title, parts.join(QStringLiteral(" · ")), right, QStringLiteral("ai-diagnostics-node"));
}

// Prints all three lines even when a list is empty, so the reader sees which capability is
// lacking; buildReport() calls it only if at least one list has entries.
QWidget* AiDiagnosticsScreen::capabilitiesCard(const QStringList& voice, const QStringList& vision,
                                               const QStringList& tools) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* box = use_ai_parts::box(c.surface, c.border, 1, 12, QStringLiteral("ai-diagnostics-capabilities"));
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(14, 12, 14, 12);
  col->setSpacing(4);
  const auto capLine = [&](const QString& label, const QStringList& names) {
    auto* line = new QHBoxLayout;
    // The label already ends in a colon and a space, so the layout adds no gap of its own.
    line->setSpacing(0);
    line->addWidget(use_ai_parts::text(label + QStringLiteral(": "), 13, 700, c.text));
    line->addWidget(use_ai_parts::text(names.isEmpty() ? QStringLiteral("—") : names.join(QStringLiteral(", ")), 13,
                                       400, c.textMuted, QStringLiteral("ai-diagnostics-cap")),
                    1);
    col->addLayout(line);
  };
  capLine(t.text(tx::settingsAiDiagnosticsCapVoice), voice);
  capLine(t.text(tx::settingsAiDiagnosticsCapVision), vision);
  capLine(t.text(tx::settingsAiDiagnosticsCapTools), tools);
  return box;
}

// Draws one location with its online ratio and a line for each device under it.
QWidget* AiDiagnosticsScreen::deviceGroupCard(const QJsonObject& g) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* box = use_ai_parts::box(c.surface, c.border, 1, 12, QStringLiteral("ai-diagnostics-group"));
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(14, 12, 14, 12);
  col->setSpacing(6);
  auto* head = new QHBoxLayout;
  head->addWidget(use_ai_parts::icon(QStringLiteral("location_on"), 16, c.primary));
  const QString location = g.contains(QLatin1String("location")) && !g.value(QLatin1String("location")).isNull()
                               ? asText(g.value(QLatin1String("location")))
                               : t.text(tx::settingsAiDiagnosticsUnknownLocation);
  head->addWidget(use_ai_parts::text(location, 14, 700, c.text, QStringLiteral("ai-diagnostics-location")), 1);
  // The total stays text so that "?" can stand in when the key is absent; a number would have to
  // show a misleading 0.
  const QString total = g.contains(QLatin1String("total")) ? asText(g.value(QLatin1String("total"))) : QStringLiteral("?");
  // The ratio's colour depends on the offline count alone and is not worked out from online
  // against total.
  const bool anyOffline = asNum(g.value(QLatin1String("offline"))) > 0;
  head->addWidget(use_ai_parts::text(
      t.text(tx::settingsAiDiagnosticsOnlineRatio, qRound64(asNum(g.value(QLatin1String("online")))),
                                         MessageFormat::localDigits(t.localeName(), total)),
      12.5,
      700, anyOffline ? c.warning : c.success, QStringLiteral("ai-diagnostics-ratio")));
  col->addLayout(head);
  for (const QJsonObject& d : asMapList(g.value(QLatin1String("devices")))) col->addWidget(deviceLine(d));
  return box;
}

// Draws one device: a severity icon, its name and online state, then any issues and a
// recommendation. Severity and online state are read separately, so an offline device can still
// carry the check icon.
QWidget* AiDiagnosticsScreen::deviceLine(const QJsonObject& d) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* w = new QWidget;
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 2, 0, 2);
  col->setSpacing(2);
  auto* head = new QHBoxLayout;
  const QString severity = d.contains(QLatin1String("severity")) ? asText(d.value(QLatin1String("severity")))
                                                                 : QStringLiteral("ok");
  // The comparison is exact and case-sensitive. A missing severity becomes "ok", and any
  // unrecognized text also ends up with the check icon and success colour.
  const bool error = severity == u"error", warning = severity == u"warning";
  head->addWidget(use_ai_parts::icon(error ? QStringLiteral("error") : warning ? QStringLiteral("warning")
                                                                               : QStringLiteral("check_circle"),
                                     16, error ? c.alert : warning ? c.warning : c.success));
  QString name = asText(d.value(QLatin1String("deviceName")));
  // The name falls back from deviceName to deviceType, and to the generic device text only if the
  // deviceType key is absent too.
  if (!d.contains(QLatin1String("deviceName")) || d.value(QLatin1String("deviceName")).isNull())
    name = d.contains(QLatin1String("deviceType")) ? asText(d.value(QLatin1String("deviceType")))
                                                   : t.text(tx::settingsAiDiagnosticsDeviceFallback);
  head->addWidget(use_ai_parts::text(name, 13, 700, c.text, QStringLiteral("ai-diagnostics-device")));
  const bool online = asBool(d.value(QLatin1String("online")));
  // The stretch goes to the state text, which keeps the icon and name together on the left.
  head->addWidget(use_ai_parts::text(online ? t.text(tx::settingsAiOnline) : t.text(tx::settingsAiOffline), 12, 500, c.textMuted), 1);
  col->addLayout(head);
  for (const QString& issue : asStrList(d.value(QLatin1String("issues"))))
    col->addWidget(use_ai_parts::text(QStringLiteral("• ") + issue, 12, 400, c.text, QStringLiteral("ai-diagnostics-device-issue")));
  const QString recommendation = asText(d.value(QLatin1String("recommendation")));
  if (!recommendation.isEmpty()) {
    QLabel* rec = use_ai_parts::text(recommendation, 12, 400, c.textMuted, QStringLiteral("ai-diagnostics-recommendation"));
    QFont f = rec->font();
    f.setItalic(true);
    rec->setFont(f);
    col->addWidget(rec);
  }
  return w;
}
