#pragma once

// The sample agent is written in English, as a runtime would send it; while
// it is on screen its own words are shown in the reader's language. Only a
// word the sample came with is put in other words: one the user changed in
// it (a rule edited, a task added) is theirs and shows as typed.

#include "features/qov_agent/domain/qov_agent_models.h"

#include <QString>

class AppLocalizations;

namespace qov_agent {

// `text` in the reader's language when it is one of the sample's own words,
// else as it is.
QString qovSampleText(const AppLocalizations& t, const QString& text);
// A sample run with its detail, reason and tool arguments in those words.
AgentRun qovSampleRun(const AppLocalizations& t, AgentRun run);
// A sample task with its request, result and error in those words.
ScheduledTask qovSampleTask(const AppLocalizations& t, ScheduledTask task);

}  // namespace qov_agent
