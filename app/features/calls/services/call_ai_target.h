#pragma once

// A call to the product's AI: dial targets that name it ("Halvix AI", "the
// assistant", "دستیار"...) open its voice conversation instead of a call,
// through the opener the voice assistant installs.

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace AiCallTarget {
inline constexpr const char* id = "halvix-ai";
bool matches(const QString& text);
// Answers whether the assistant's conversation opened.
using Opener = std::function<QCoro::Task<bool>()>;
void setOpener(Opener opener);
// The installed opener; empty until the voice assistant installs one.
Opener opener();
}  // namespace AiCallTarget
