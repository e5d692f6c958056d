#pragma once

// Whether a name is a real display name or only a user id, whether a new
// name may replace a remembered one, and which name to show for a peer: a
// conversation's title never falls back from a real name to an id.

#include <QString>

#include <optional>

bool looksLikeRawUserId(const QString& text);
bool isRealDisplayName(const std::optional<QString>& name);
bool isNameUpgrade(const std::optional<QString>& remembered, const QString& name);
// Connection name, remembered name, candidate, e-mail, then the id (cut to
// eight characters and "…"), trimmed; "Unknown" without any.
QString bestDisplayName(const std::optional<QString>& remembered, const std::optional<QString>& candidate,
                        const std::optional<QString>& connectionName, const std::optional<QString>& email,
                        const QString& userId);
// Whether `name` is only what bestDisplayName makes of the id: the id itself
// or its first eight characters and "…". Such a name says nobody knew one.
bool isNameMadeFromId(const QString& name, const QString& userId);
