#include "features/auth/presentation/social_login_cancel.h"

#include "platform/method_channel.h"

#include <QString>

namespace {
QString socialFailureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    // Not a std::exception: there is no text to read.
  }
  return {};
}
}  // namespace

bool isSocialLoginCancel(std::exception_ptr failure) {
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const PlatformException& e) {
    const QString code = e.code.toUpper();
    if (code == u"CANCELED" || code == u"CANCELLED") return true;
  } catch (...) {
    // Not a platform cancel; the text check below decides.
  }
  const QString text = socialFailureText(failure);
  const QString upper = text.toUpper();
  if (upper.contains(u"CANCELED") || upper.contains(u"CANCELLED") || text.contains(u"WebAuthenticationSession error 1"))
    return true;
  return text.contains(u"WebAuthenticationSession error 3");
}
