#pragma once

// What the kind tables share: each row holds its kind, its value name and
// its texts as getters of the text catalogue.

#include "l10n/app_localizations.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace DeviceKindTable {

using Getter = tx::Key<>;

// The kinds of `rows`, in table order.
template <typename Row, std::size_t N>
auto kindsOf(const std::array<Row, N>& rows) {
  std::array<decltype(Row::kind), N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = rows[i].kind;
  return out;
}

// The kind whose value name is exactly `name`.
template <typename Row, std::size_t N>
auto byName(const std::array<Row, N>& rows, QStringView name) -> std::optional<decltype(Row::kind)> {
  for (const Row& row : rows)
    if (name == QStringView(row.name)) return row.kind;
  return std::nullopt;
}

}  // namespace DeviceKindTable
