/*
 * Holds the table of actions as data and checks requests against it. buildCatalogue() fills the
 * rows once, hvUiActions() keeps them for the rest of the run, and hvUiActionByName() indexes them
 * by pointer. validateActionArgs() finds a row through that index and compares the arguments with
 * the row's parameters, throwing on the first mismatch. The enum and result functions turn the
 * outcome into wire names and JSON.
 */
#include "core/voice_assist/app_action_catalogue.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Builds a string parameter. Without values, enumValues stays unset and any string passes; with
// values, the argument must equal one of them exactly, including case.
HvActionParam text(const char* name, bool required, const char* description, std::optional<QStringList> values = {}) {
  return {QString::fromUtf8(name), QStringLiteral("string"), required, std::move(values), QString::fromUtf8(description)};
}

// Rows are filled by position: name, description, risk, confirmation, surfaces, params. The order
// of the calls is the order of the list. validateActionArgs() reads a row's params alone; risk,
// confirmation and surfaces are data that no function here acts on.
std::vector<HvAction> buildCatalogue() {
  using R = HvActionRisk;
  const QStringList appWebSupport{"app", "web", "support"};
  const QStringList appWeb{"app", "web"};
  const QStringList app{"app"};
  std::vector<HvAction> rows;
  rows.push_back({"set_theme_mode", "Switch the app/site light/dark/system theme mode. Reversible and instant.", R::reversible,
                  "none", appWebSupport, {text("mode", true, "Target theme mode.", QStringList{"light", "dark", "system"})}});
  rows.push_back({"set_design", "Switch the Halvix design/palette family (the 5-design system). Reversible and instant.",
                  R::reversible, "none", appWebSupport,
                  {text("design", true, "Target design family.",
                        QStringList{"tidal", "daylight", "frost", "velocity", "horizon"})}});
  // Codes are compared as whole strings, so "zh-Hans" passes while "zh-hans" and "en-US" are
  // rejected. A new UI language needs its code in the value list as well as in the description the
  // model reads.
  rows.push_back(
      {"set_language",
       "Switch the whole-app/site UI language and persist it. A documented, reversible client setting; fa (Persian) and "
       "ar (Arabic) apply RTL layout automatically. Changing the language also syncs the user's preferred language so "
       "the AI replies in that language.",
       R::reversible, "none", appWebSupport,
       {text("lang", true,
             "Target UI language (BCP-47): en (English), de (German), fr (French), it (Italian), es (Spanish), zh-Hans "
             "(Simplified Chinese), fa (Persian, RTL), ar (Arabic, RTL).",
             QStringList{"en", "de", "fr", "it", "es", "zh-Hans", "fa", "ar"})}});
  // The value list is what enforces the whitelist. It matches entire routes, not prefixes:
  // "/dashboard/devices" passes and "/dashboard/devices/7" does not.
  rows.push_back({"navigate",
                  "Navigate to a known, whitelisted screen/route. Routes are constrained to the deep-link whitelist; "
                  "arbitrary routes are rejected.",
                  R::reversible, "none", appWeb,
                  {text("route", true, "Whitelisted destination route (matches the app deep-link whitelist).",
                        QStringList{"/dashboard", "/dashboard/devices", "/dashboard/cameras", "/dashboard/messages",
                                    "/dashboard/ai-rooms", "/dashboard/ai-room", "/dashboard/settings"})}});
  // Has its own route list, so a support route passed to navigate fails validation, and the
  // reverse. This name, navigate, switch_tab and go_back are also spelled out in
  // AiChatNavigationPref::isNavigationAction(); a rename must be made in both places or the action
  // stops counting as navigation.
  rows.push_back({"support_navigate",
                  "Navigate to a whitelisted Halvix Support dashboard page. Routes are constrained to the support-site "
                  "whitelist; arbitrary routes are rejected. (Support widget only; the app/web use `navigate`.)",
                  R::reversible, "none", QStringList{"support"},
                  {text("route", true, "Whitelisted support dashboard route.",
                        QStringList{"/supportDashboard", "/supportDashboard/copilot", "/supportDashboard/users",
                                    "/supportDashboard/companies", "/supportDashboard/tickets", "/supportDashboard/faqs",
                                    "/supportDashboard/account", "/supportDashboard/settings"})}});
  rows.push_back({"switch_tab", "Switch the active dashboard tab without a full navigation.", R::reversible, "none", appWeb,
                  {text("tab", true, "Target dashboard tab.", QStringList{"devices", "cameras", "messages", "ai"})}});
  // An empty parameter list still gets checked: any argument sent with this action is rejected as
  // unknown.
  rows.push_back({"go_back", "Navigate back one step (pop the current screen / browser history back).", R::reversible,
                  "none", appWeb, {}});
  // The default named for amount is just text for the model. Validation adds nothing to the
  // arguments, so whoever runs the action has to handle a missing amount.
  rows.push_back({"scroll",
                  "Scroll the active scrollable view. Targets the currently-focused/primary scrollable on the visible "
                  "screen.",
                  R::reversible, "none", appWeb,
                  {text("direction", true, "Scroll direction. 'top'/'bottom' jump to the extremes.",
                        QStringList{"up", "down", "top", "bottom"}),
                   text("amount", false,
                        "How far to scroll for up/down (ignored for top/bottom). Defaults to 'page'.",
                        QStringList{"small", "page", "large"})}});
  // Anchors depend on the current screen, so section has no value list and every string passes
  // validation here. Whether the anchor exists has to be decided where the action runs.
  rows.push_back({"scroll_to", "Scroll to a named anchor/section registered on the current screen.", R::reversible, "none",
                  appWebSupport,
                  {text("section", true,
                        "Registered anchor key on the current screen (validated client-side; unknown anchors are "
                        "rejected).")}});
  // The value parameter is written out by hand because text() makes string parameters only. Its
  // "boolean" type selects the isBool() check, so the string "true" is refused.
  rows.push_back({"toggle_setting",
                  "Toggle a boolean user setting. Only the enumerated, safe local/account settings are togglable by the "
                  "AI.",
                  R::reversible, "profile", appWeb,
                  {text("key", true, "Setting key (matches SettingsService fields).",
                        QStringList{"saveLog", "allowPush", "showVoiceButton", "allowChatNotification",
                                    "trackUserLocation", "allowSearch"}),
                   {"value", "boolean", true, std::nullopt, "New value."}}});
  rows.push_back({"set_voice_engine",
                  "Set which speech engine the conversational Qov-AI voice uses. On-device/Hub is the private "
                  "(local-first) default and supports multilingual auto-detect (Persian + all languages).",
                  R::reversible, "profile", app,
                  {text("engine", true,
                        "on_device = local/Hub STT+TTS (private, multilingual auto-detect); cloud = cloud speech "
                        "service; backend = existing SendVoice/ChatHub path.",
                        QStringList{"on_device", "cloud", "backend"})}});
  // The provider keys are compared literally during validation. Adding one means extending both
  // the value list and the explanation in the description, or the model will not know what the new
  // key selects.
  rows.push_back({"set_ai_provider",
                  "Choose which AI answers the user: Qov AI (backend), an on-device local model (Ollama/edge), the "
                  "Hub, this computer, the user's BYO cloud key, or a custom provider endpoint. On-device/Hub is the "
                  "private local-first default.",
                  R::reversible, "profile", appWeb,
                  {text("provider", true,
                        "qov_ai = Halvix backend; on_device = local model on the phone; hub = Pi Hub model; computer = "
                        "the user's desktop model; byo_cloud = user's own provider API key; custom = a user-configured "
                        "endpoint.",
                        QStringList{"qov_ai", "on_device", "hub", "computer", "byo_cloud", "custom"})}});
  rows.push_back({"answer_call", "Answer the current incoming call (voice or video).", R::reversible, "none", appWeb, {}});
  rows.push_back({"end_call", "End/hang up the current active or ringing call.", R::reversible, "none", appWeb, {}});
  // The one row with risk read. The userId it leads to is what start_ai_phone_call expects, so the
  // descriptions of the two rows depend on each other.
  rows.push_back(
      {"lookup_contact",
       "Look up WHO the user can call, BEFORE trying to call them. Searches ONLY the user's own saved connections — "
       "never the global user directory — so it cannot be used to find strangers. Returns exactly one of: resolved "
       "(one match: use its userId as start_call's target), ambiguous (several matched — ASK the user which one, never "
       "guess), not_found (say so plainly; do not invent a contact), or self (the user means their own other devices). "
       "Read-only: it dials nothing and needs no confirmation.",
       R::read, "calls", app,
       {text("query", true,
             "The name, @handle, email or user id the user said (e.g. 'my wife', 'Mina'). Pass what the USER said, not "
             "a guess.")}});
  // target is free text because contacts differ from user to user. Validation proves only that it
  // is a string; matching it to a contact is a later step.
  rows.push_back(
      {"start_call",
       "Start an OUTBOUND voice or video call to one of the USER'S OWN saved contacts/connections (or 'me' for the "
       "user's other devices). `target` is resolved against the user's connection list — an unknown or ambiguous name "
       "FAILS and returns candidates instead of dialling. Sensitive (outward-facing) — requires explicit confirmation "
       "before dialling. NOTE: the assistant does NOT speak on the call; the user does. `message` is only shown to the "
       "user as the reminder of what they wanted to say.",
       R::sensitive, "calls", appWeb,
       {text("target", true,
             "Saved contact name, @handle, email or user id to call. Use 'me' to ring the user's own other devices."),
        text("mode", false, "Call kind; defaults to audio.", QStringList{"audio", "video"}),
        text("message", false,
             "What the user asked to be said on this call (e.g. \"tell her I'll be late\"). Shown to the USER on the "
             "confirm dialog and the call screen as a reminder — it is NOT spoken by the assistant and is never sent "
             "to the callee.")}});
  // userId and phoneNumber are both marked optional because a row cannot express "exactly one of
  // these". Arguments with both or neither pass validateActionArgs(); AiSpokenCall::prepare() then
  // refuses them as ambiguous_destination or no_destination.
  rows.push_back(
      {"start_ai_phone_call",
       "Ring somebody and HOLD THE CONVERSATION YOURSELF, on the user's behalf. THIS IS NOT start_call: on start_call "
       "the USER speaks, here YOU speak and whoever answers hears a spoken notice that they are talking to an AI. Give "
       "EXACTLY ONE of `userId` (a Halvix contact from lookup_contact — their app rings) or `phoneNumber` (a "
       "telephone, full international form). Both, or neither, is refused rather than guessed. When the user names a "
       "person, run lookup_contact FIRST and pass its userId — never ask for a phone number they have not offered and "
       "never invent one. Sensitive and outward-facing: the user is shown who is being rung, the contact's NAME or the "
       "exact digits, plus the server's own confirmation of length and price, and must approve it before anything "
       "rings. Service calls only; emergency numbers are refused. A refusal is a normal outcome — say WHICH refusal it "
       "was, never that you are unable to speak on calls.",
       R::sensitive, "calls", app,
       {text("userId", false,
             "The userId lookup_contact returned for one of the user's OWN saved contacts. Rings their Halvix app with "
             "you on the line. Mutually exclusive with phoneNumber."),
        text("phoneNumber", false,
             "A telephone number in full international form (e.g. +447700900123), for somebody who is not a Halvix "
             "user. Ask the user for it: never infer it from a company name and never guess a missing dialling code. "
             "Mutually exclusive with userId."),
        text("reason", true,
             "Why you are ringing, in one checkable sentence. The USER reads this on the confirmation and it is what "
             "you are dispatched with — so it must be what they asked for, not a paraphrase that sounds better."),
        {"mustSay", "array", false, std::nullopt, "Points you must deliver on the call."},
        {"mustAsk", "array", false, std::nullopt, "Questions you must get answered on the call."},
        text("calleeLabel", false,
             "Who this is, in the user's words (e.g. 'the estate agent'). Shown on the confirmation and stored on the "
             "call record. For a contact the NAME is resolved on the device from the userId; this never overrides "
             "it.")}});
  return rows;
}

// The text form of a JSON value as the validation messages print it.
QString valueText(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Uses six significant digits, so 5 prints as "5" but 1234567 prints as "1.23457e+06". That is
    // enough for a message, but not for passing a value on.
    case QJsonValue::Double: return QString::number(value.toDouble());
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
  }
  return QStringLiteral("null");
}

}  // namespace

// The sensitive name is returned after the switch, so a value outside the enum is also reported as
// the strictest risk.
QString hvActionRiskName(HvActionRisk risk) {
  switch (risk) {
    case HvActionRisk::read: return QStringLiteral("read");
    case HvActionRisk::reversible: return QStringLiteral("reversible");
    case HvActionRisk::sensitive: break;
  }
  return QStringLiteral("sensitive");
}

// These strings are wire names, so changing one affects whoever reads the reports. A value outside
// the enum falls through to "background".
QString hvActionSurfaceWireName(HvActionSurface surface) {
  switch (surface) {
    case HvActionSurface::aiChatPage: return QStringLiteral("ai_chat_page");
    case HvActionSurface::voiceConversation: return QStringLiteral("voice_conversation");
    case HvActionSurface::hubVoice: return QStringLiteral("hub_voice");
    case HvActionSurface::hardware: return QStringLiteral("hardware");
    case HvActionSurface::background: break;
  }
  return QStringLiteral("background");
}

// Built on the first call and constant afterwards. The address of a row therefore stays valid for
// the rest of the run, which the index in hvUiActionByName() depends on.
const std::vector<HvAction>& hvUiActions() {
  static const std::vector<HvAction> rows = buildCatalogue();
  return rows;
}

// Names match exactly and with case. Names must be unique in the catalogue: inserting a duplicate
// into the hash would replace the earlier entry, leaving that row listed but impossible to look
// up.
const HvAction* hvUiActionByName(const QString& name) {
  static const QHash<QString, const HvAction*> byName = [] {
    QHash<QString, const HvAction*> map;
    for (const HvAction& row : hvUiActions()) map.insert(row.name, &row);
    return map;
  }();
  return byName.value(name, nullptr);
}

// Written by hand, not derived from the rows. An action that changes a setting has to be added
// here as well as in buildCatalogue(), with the same spelling.
const QSet<QString>& hvSettingsActionNames() {
  static const QSet<QString> names{QStringLiteral("set_theme_mode"), QStringLiteral("set_design"),
                                   QStringLiteral("set_language"),   QStringLiteral("toggle_setting"),
                                   QStringLiteral("set_voice_engine"), QStringLiteral("set_ai_provider")};
  return names;
}

// Runs two passes: first for required parameters that are missing, then over the arguments
// supplied. For scroll, {} reports a missing "direction", while {"direction": "left"} gives:
// scroll.direction: "left" not in [up, down, top, bottom].
void validateActionArgs(const QString& name, const QJsonObject& args) {
  const HvAction* row = hvUiActionByName(name);
  if (!row) throw ActionValidationError(QStringLiteral("unknown action: ") + name);
  for (const HvActionParam& param : row->params) {
    // Looks at the key alone. A required argument sent as null counts as present here, and a
    // string or boolean parameter then fails on its value further down.
    if (param.required && !args.contains(param.name))
      throw ActionValidationError(name + QStringLiteral(": missing required arg \"") + param.name + u'"');
  }
  // QJsonObject keeps its keys sorted, which is the order the checks see.
  for (auto it = args.begin(); it != args.end(); ++it) {
    const QString key = it.key();
    const QJsonValue value = it.value();
    const HvActionParam* param = nullptr;
    for (const HvActionParam& candidate : row->params)
      if (candidate.name == key) param = &candidate;
    // Extra arguments are refused, not ignored, so {"direction": "up", "speed": 1} fails for
    // scroll even though direction is fine.
    if (!param) throw ActionValidationError(name + QStringLiteral(": unknown arg \"") + key + u'"');
    // Comes before the type checks, so a wrong type on a parameter with a value list is reported
    // with the permitted values: the number 5 for direction reads as "5" not in [up, down, top,
    // bottom].
    if (param->enumValues && !(value.isString() && param->enumValues->contains(value.toString())))
      throw ActionValidationError(name + u'.' + key + QStringLiteral(": \"") + valueText(value) +
                                  QStringLiteral("\" not in [") + param->enumValues->join(QStringLiteral(", ")) + u']');
    if (param->type == u"boolean" && !value.isBool())
      throw ActionValidationError(name + u'.' + key + QStringLiteral(": expected boolean"));
    // Matters for string parameters without a value list, since the others are known to be strings
    // by now. Nothing is converted: a phoneNumber sent as a JSON number is refused.
    if (param->type == u"string" && !value.isString())
      throw ActionValidationError(name + u'.' + key + QStringLiteral(": expected string"));
  }
}

// value and error appear only when set. A value that was set to JSON null is still written, which
// differs from having no value at all.
QJsonObject ClientActionResult::toJson() const {
  QJsonObject json{{"ok", ok}};
  if (value) json.insert("value", *value);
  if (error) json.insert("error", *error);
  return json;
}

// The result's fields are placed beside the action instead of being nested, so a successful
// go_back without a callId becomes {"action": "go_back", "ok": true}. A new result field must not
// be called action or callId, because the inserts here would overwrite it.
QJsonObject ClientActionOutcome::toJson() const {
  QJsonObject json = result.toJson();
  if (callId) json.insert("callId", *callId);
  json.insert("action", action);
  return json;
}
