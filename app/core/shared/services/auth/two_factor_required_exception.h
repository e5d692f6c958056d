#pragma once

// A sign-in answer that asks for a second factor instead of giving tokens.
// Not an ApiException: the sign-in screens hand it to the two-factor step.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <string>

class TwoFactorRequiredException : public std::exception {
public:
  TwoFactorRequiredException(QString challengeId, QStringList methods, std::optional<QString> primaryMethod);

  const QString& challengeId() const { return m_challengeId; }
  const QStringList& methods() const { return m_methods; }
  const std::optional<QString>& primaryMethod() const { return m_primaryMethod; }

  // Never contains the challenge id itself.
  QString toString() const;
  const char* what() const noexcept override { return m_what.c_str(); }

  // The challenge in a sign-in answer's data; only a JSON true of
  // "twoFactorRequired" counts.
  static std::optional<TwoFactorRequiredException> tryParse(const QJsonObject& data);

private:
  QString m_challengeId;
  QStringList m_methods;
  std::optional<QString> m_primaryMethod;
  std::string m_what;
};
