#pragma once

// Reads hub event arguments into the types a handler takes. Missing or
// mistyped arguments become the type's empty value, as lenient readers
// elsewhere do; handlers that must tell them apart take QJsonValue.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <cmath>
#include <type_traits>
#include <utility>

namespace HubArguments {

template <typename T>
T read(const QJsonValue& v) {
  if constexpr (std::is_same_v<T, QJsonValue>) {
    return v;
  } else if constexpr (std::is_same_v<T, QJsonObject>) {
    return v.toObject();
  } else if constexpr (std::is_same_v<T, QJsonArray>) {
    return v.toArray();
  } else if constexpr (std::is_same_v<T, QString>) {
    if (v.isString()) return v.toString();
    // Up to 17 significant digits are written, so the id 123456789012345 stays whole.
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
  } else if constexpr (std::is_same_v<T, bool>) {
    return v.toBool(false);
  } else if constexpr (std::is_integral_v<T>) {
    // Fractions are cut, 3.9 giving 3; the text "3" is no number and gives 0.
    return v.isDouble() && std::isfinite(v.toDouble()) ? static_cast<T>(v.toDouble()) : T{};
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(v.toDouble(0));
  } else if constexpr (std::is_same_v<T, QVariant>) {
    return v.toVariant();
  } else {
    static_assert(sizeof(T) == 0, "no hub argument reader for this type");
  }
}

template <typename... Args, typename F, std::size_t... I>
void call(F& handler, const QJsonArray& args, std::index_sequence<I...>) {
  // at() past the end yields an undefined value: ["a"] for (QString, bool) reads as "a" and false.
  handler(read<std::decay_t<Args>>(args.at(static_cast<qsizetype>(I)))...);
}

template <typename T>
struct Signature;
template <typename C, typename R, typename... Args>
struct Signature<R (C::*)(Args...) const> {
  template <typename F>
  static auto wrap(F handler) {
    return [h = std::move(handler)](const QJsonArray& args) mutable {
      call<Args...>(h, args, std::index_sequence_for<Args...>{});
    };
  }
};
// Covers mutable lambdas, whose call operator is not const.
template <typename C, typename R, typename... Args>
struct Signature<R (C::*)(Args...)> : Signature<R (C::*)(Args...) const> {};

}  // namespace HubArguments
