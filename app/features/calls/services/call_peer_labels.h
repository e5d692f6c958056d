#pragma once

// The names the calls show for their people: what offers, invites and the
// screens told of a user id, turned friendly ("Halvix Caller" for nothing
// usable, "Halvix Support", "Halvix Hub (…)"), and the assistant as
// "Halvix AI".

#include <QHash>
#include <QString>

#include <optional>

class CallPeerLabels {
public:
  // Nothing for an empty id or a blank name: an earlier name stays.
  void registerLabel(const QString& userId, const QString& name);
  // The kept name, trimmed; none when there is none.
  std::optional<QString> labelFor(const QString& userId) const;
  QString displayLabelFor(const QString& userId) const;

  static QString friendlyCallerName(const std::optional<QString>& name);
  // " (AI)" after a name that does not end in "(ai)" yet; empty stays empty.
  static QString markAiCallerName(const QString& name);

private:
  QHash<QString, QString> m_labels;
};
