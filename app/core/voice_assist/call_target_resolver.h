#pragma once

// Turns the words a user names a person with ("my wife", "Mina", "@sam", an
// e-mail address) into exactly one of the user's own saved connections, or
// says that nobody, several people or the user themself were meant. Only
// the user's own connections are searched, never a global directory.

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

struct ConnectionUser;

enum class CallTargetStatus { resolved, self, ambiguous, notFound };

struct CallTarget {
  QString userId;
  QString displayName;
  bool operator==(const CallTarget&) const = default;
};

struct CallTargetResolution {
  CallTargetStatus status = CallTargetStatus::notFound;
  std::optional<CallTarget> target;
  // Display names, for an ambiguous one only (at most 5).
  QStringList candidates;

  static CallTargetResolution resolved(const CallTarget& target) { return {CallTargetStatus::resolved, target, {}}; }
  static CallTargetResolution ambiguous(QStringList candidates) {
    return {CallTargetStatus::ambiguous, std::nullopt, std::move(candidates)};
  }
  static CallTargetResolution self() { return {CallTargetStatus::self, std::nullopt, {}}; }
  static CallTargetResolution notFound() { return {CallTargetStatus::notFound, std::nullopt, {}}; }
};

class CallTargetResolver {
public:
  static constexpr int maxCandidates = 5;

  // The cached connections of the signed-in user, else the server's list.
  static QCoro::Task<CallTargetResolution> resolve(QString target);
  static bool isSelfTarget(const QString& target, const QString& userId, const QString& myName = {});
  static QCoro::Task<bool> isSelfTargetForCurrentUser(QString target);
  static CallTargetResolution matchAgainst(const QString& target, const QList<ConnectionUser>& connections,
                                           const QString& userId);

  // Lower case, punctuation out, leading "my", "the"… and trailing "please",
  // "now"… dropped.
  static QString normalize(const QString& text);
};
