/*
 * Swaps the English sentences of the built-in sample for localised texts when a run or task is
 * about to be shown. One fixed table maps each English sentence to a translation key; plain fields
 * are matched whole against it, while tool arguments are searched for sentences inside them. Text
 * that matches nothing comes back unchanged, so an edited sentence keeps the user's wording. Runs
 * and tasks are taken by value, so the caller's stored data stays in English.
 */
#include "features/qov_agent/presentation/widgets/qov_sample_texts.h"

#include "l10n/app_localizations.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/msg.h"
#include "l10n/keys/settings.h"

#include <QHash>

#include <utility>

namespace qov_agent {

namespace {

// The sample's English words (those of the preview data) and the text each
// is shown as.
const QHash<QString, tx::Key<>>& sampleWords() {
  // Built on the first call and shared afterwards. A key must equal the incoming text character
  // for character, including the long dash and the degree sign; a sentence that differs by one
  // character is simply shown as it came.
  static const QHash<QString, tx::Key<>> words{
      {QStringLiteral("Qov Agent"), tx::aiQovQovAgent},
      {QStringLiteral("Keep my home comfortable and notify me about anything unusual."), tx::aiQovSampleAgentSystem},
      {QStringLiteral("Home Hub"), tx::aiQovSampleHostHomeHub},
      {QStringLiteral("This phone"), tx::aiQovSampleHostThisPhone},
      {QStringLiteral("My Computer"), tx::settingsAiProviderVoiceMyComputer},
      {QStringLiteral("Halvix Cloud"), tx::msgHalvixCloud},
      {QStringLiteral("Never turn the heating above 22°C."), tx::aiQovSampleRuleHeating},
      {QStringLiteral("Always ask me before spending any credits."), tx::aiQovSampleRuleCredits},
      {QStringLiteral("If a device goes offline for more than 10 minutes, notify me."), tx::aiQovSampleRuleOffline},
      {QStringLiteral("Turn on hallway light"), tx::aiQovSampleRunHallway},
      {QStringLiteral("You arrived home after dark and the hallway was unlit."), tx::aiQovSampleRunHallwayWhy},
      {QStringLiteral("Freezer door left open"), tx::aiQovSampleRunFreezer},
      {QStringLiteral("Freezer door has been open for 6 minutes"), tx::aiQovSampleRunFreezerMessage},
      {QStringLiteral("The freezer contact sensor stayed open beyond the safe window."), tx::aiQovSampleRunFreezerWhy},
      {QStringLiteral("Everything was within normal ranges — nothing to do."), tx::aiQovSampleRunQuietWhy},
      {QStringLiteral("Call my wife at 6pm and say I'm on my way home."), tx::aiQovSampleTaskCall},
      {QStringLiteral("Turn on the heating so the house is warm by 7."), tx::aiQovSampleTaskHeating},
      {QStringLiteral("Turned on the living-room heater; target 21°C."), tx::aiQovSampleTaskHeatingDone},
      {QStringLiteral("Tell Sara's assistant I'll be 10 minutes late."), tx::aiQovSampleTaskLate},
      {QStringLiteral("Sara's agent did not accept the relay because her consent is still pending."),
       tx::aiQovSampleTaskLateRefused},
  };
  return words;
}

// The tool call's arguments as written ("{message: …}") with a sample
// sentence inside them in the reader's words.
QString sampleArguments(const AppLocalizations& t, QString args) {
  // Arguments hold a sentence in the middle of other text, so looking up the whole string would
  // miss it and every key is searched for instead. In "{message: Freezer door has been open for 6
  // minutes}" the braces and the label stay and only the sentence changes.
  for (auto it = sampleWords().constBegin(); it != sampleWords().constEnd(); ++it)
    if (args.contains(it.key())) args.replace(it.key(), t.text(it.value()));
  return args;
}

}  // namespace

QString qovSampleText(const AppLocalizations& t, const QString& text) {
  const auto it = sampleWords().constFind(text);
  return it == sampleWords().constEnd() ? text : t.text(*it);
}

AgentRun qovSampleRun(const AppLocalizations& t, AgentRun run) {
  run.detail = qovSampleText(t, run.detail);
  run.why = qovSampleText(t, run.why);
  run.error = qovSampleText(t, run.error);
  // The arguments are moved out, changed and put back into the same action; its tool name and
  // result stay as they came.
  for (RunAction& action : run.actions) action.args = sampleArguments(t, std::move(action.args));
  return run;
}

ScheduledTask qovSampleTask(const AppLocalizations& t, ScheduledTask task) {
  task.request = qovSampleText(t, task.request);
  task.result = qovSampleText(t, task.result);
  task.error = qovSampleText(t, task.error);
  return task;
}

}  // namespace qov_agent
