#pragma once

// The language key of a language tag: what the word lists, the voice chains
// and the neural voices are keyed by.

#include <QString>

#include <optional>

// The tag trimmed, up to its first "-" or "_", in lower case: "fa-IR" gives
// "fa", "en_US" gives "en", " DE " gives "de"; none or blank gives "".
QString foldTtsLanguage(const std::optional<QString>& language);
