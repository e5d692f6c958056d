#pragma once

// The members of a group who are typing, from the group's typing events;
// a member whose last signal is 5 s old is dropped. Times are arguments.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>

class GroupTypingTracker {
public:
  static constexpr std::chrono::milliseconds expiry{5000};

  void apply(bool typing, const QString& label, const QDateTime& at, const QString& userId);
  // The labels (a blank one as the user id), oldest signal first.
  QStringList activeNames(const QDateTime& now);
  bool isEmpty() const { return m_typists.isEmpty(); }

private:
  struct Typist {
    QString name;
    QDateTime at;
  };
  QHash<QString, Typist> m_typists;
};
