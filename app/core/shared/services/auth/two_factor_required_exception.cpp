#include "core/shared/services/auth/two_factor_required_exception.h"

#include "core/shared/utils/json_read.h"

#include <QJsonArray>
#include <QJsonValue>

TwoFactorRequiredException::TwoFactorRequiredException(QString challengeId, QStringList methods,
                                                       std::optional<QString> primaryMethod)
    : m_challengeId(std::move(challengeId)), m_methods(std::move(methods)), m_primaryMethod(std::move(primaryMethod)),
      m_what(toString().toStdString()) {}

QString TwoFactorRequiredException::toString() const {
  return QStringLiteral("TwoFactorRequiredException(challengeId set=%1, methods=[%2], primary=%3)")
      .arg(m_challengeId.isEmpty() ? QStringLiteral("false") : QStringLiteral("true"),
           m_methods.join(QStringLiteral(", ")), m_primaryMethod.value_or(QStringLiteral("null")));
}

std::optional<TwoFactorRequiredException> TwoFactorRequiredException::tryParse(const QJsonObject& data) {
  if (JsonRead::field(data, u"twoFactorRequired") != QJsonValue(true)) return std::nullopt;
  QStringList methods;
  const QJsonValue list = JsonRead::field(data, u"methods");
  if (list.isArray()) {
    for (const auto& item : list.toArray()) {
      const QString text = JsonRead::optString(item).value_or(QString());
      if (!text.isEmpty()) methods.append(text);
    }
  }
  return TwoFactorRequiredException(JsonRead::optString(data, u"challengeId").value_or(QString()), methods,
                                    JsonRead::optString(data, u"primaryMethod"));
}
