#pragma once

// What the kind tables share. Each kind's row comes from one function of
// the kind that is a switch over the enumeration with a case per value and
// no default; the app is built with -Werror, so a new value without its row
// does not build, and neither does a count in a header that does not match.
// The values must run from 0 without gaps.

#include "l10n/app_localizations.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>

namespace DeviceKindTable {

using Getter = tx::Key<>;

// The values of an enumeration that a row function has rows for: counting stops at
// the first value past the last case, whose row has no name.
template <typename Kind, typename RowOf>
constexpr std::size_t countOf(RowOf rowOf) {
  std::size_t n = 0;
  while (rowOf(static_cast<Kind>(n)).name != nullptr) ++n;
  return n;
}

// N of a reference to std::array<T, N>: the count a header gives.
template <typename ArrayRef>
inline constexpr std::size_t sizeOf = std::tuple_size_v<std::remove_cvref_t<ArrayRef>>;

// Every value, in enumeration order.
template <typename Kind, std::size_t N>
constexpr std::array<Kind, N> valuesOf() {
  std::array<Kind, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<Kind>(i);
  return out;
}

// The value whose name a row function gives exactly as `name`.
template <typename Kind, std::size_t N, typename RowOf>
std::optional<Kind> byName(RowOf rowOf, QStringView name) {
  for (std::size_t i = 0; i < N; ++i)
    if (name == QStringView(rowOf(static_cast<Kind>(i)).name)) return static_cast<Kind>(i);
  return std::nullopt;
}

}  // namespace DeviceKindTable
