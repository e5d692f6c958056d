#pragma once

// The name and picture the call and message screens show for a person,
// chosen among what they know of them: a connection's name, the caller
// index's entry, an offer's label and an e-mail. Read at once from whatever
// the caller index holds (it is never rebuilt here).

#include <QString>

#include <optional>

// A proper name of the connection, the caller index or the label (the
// offer's label when it is a proper name, else `candidate`), in that order;
// then the e-mail; then the id (its first 8 characters and "…" when longer).
// `fallback` in place of "Unknown" or nothing.
QString resolvePersonDisplayName(const QString& fallback, const QString& personId,
                                 const std::optional<QString>& candidate = std::nullopt,
                                 const std::optional<QString>& connectionName = std::nullopt,
                                 const std::optional<QString>& email = std::nullopt,
                                 const std::optional<QString>& offerLabel = std::nullopt);

// The given picture, else the caller index's, else the offer's; each trimmed
// and only when not empty.
std::optional<QString> resolvePersonAvatarUrl(const std::optional<QString>& pictureUrl, const QString& personId,
                                              const std::optional<QString>& offerPictureUrl = std::nullopt);
