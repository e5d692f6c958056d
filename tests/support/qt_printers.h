#pragma once

// Readable GoogleTest failure output for Qt values ("héllo" rather than
// "2-byte object <68-00>"), and QString in failure messages. Found by
// argument-dependent lookup.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << '{';
  for (qsizetype i = 0; i < l.size(); ++i) *os << (i ? ", \"" : "\"") << l[i].toStdString() << '"';
  *os << '}';
}
inline void PrintTo(const QUrl& u, std::ostream* os) { *os << u.toString().toStdString(); }

inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }
