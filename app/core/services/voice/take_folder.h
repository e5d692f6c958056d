#pragma once

// A folder of recorded takes that only this user can enter (0700), under the
// app's cache folder. Takes are created exclusively under a random name, so
// no other local user can read, replace or pre-create them; what a crashed
// run left there is swept before the first take of this run.

#include <QString>
#include <QStringList>

#include <optional>

class TakeFolder {
public:
  // `folder` is the full path; `prefixes` name the takes this folder holds.
  TakeFolder(QString folder, QStringList prefixes);

  const QString& path() const { return m_path; }

  // Makes the folder when missing and narrows it to the user; false when it
  // is not a folder of this user or keeps rights for others.
  bool prepare() const;
  // An empty take named `prefix` + random letters + `suffix`, created
  // exclusively in the prepared folder; none when the folder is refused.
  std::optional<QString> createTake(const QString& prefix, const QString& suffix) const;
  // Deletes the takes that an earlier run left behind: once per folder and
  // process, so the live takes of this run are never touched.
  void sweepLeftovers() const;

private:
  QString m_path;
  QStringList m_prefixes;
};
