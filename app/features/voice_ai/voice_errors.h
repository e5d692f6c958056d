#pragma once

// The words of a failure the voice assistant shows after "AI error: " and
// its like.

#include <QString>

#include <exception>

namespace VoiceErrors {

inline QString textOf(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    // Only the text of the failure is wanted here; a failure without one has none.
  }
  return QStringLiteral("unknown error");
}

}  // namespace VoiceErrors
