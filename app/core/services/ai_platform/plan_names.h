#pragma once

// The one name of each plan, on every page that names one: the plan's tier
// (read from its key, and its name where the key says nothing) gives the
// name, so "normal", "standard", "basic" and "Home" all read as the same
// plan whichever service sent them. "Pro" and "Pro Max" are names in every
// language; "Free" and "Normal" are words each language writes its own way.

#include <QString>

class AppLocalizations;

namespace PlanNames {

// "free", "normal", "pro", "promax", or "" when the key and name name no tier.
QString tier(const QString& key, const QString& name = QString());
// The plan's name for the reader; a plan of no tier keeps the name the
// backend gave it, or is named by its key: a company plan ("starter",
// "business", "enterprise") in the reader's words, another key written as
// words ("team_plus" as "Team plus").
QString name(const AppLocalizations& t, const QString& key, const QString& backendName = QString());

}  // namespace PlanNames
