#pragma once

// The default locale and the time zone for one scope, as a reader's chosen
// language and computer set them, so a test of written dates and times
// reads the same on every machine.

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QtGlobal>

#include <ctime>

class ScopedLocale {
public:
  explicit ScopedLocale(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
  ~ScopedLocale() { QLocale::setDefault(m_before); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
  QLocale m_before;
};

class ScopedTimeZone {
public:
  explicit ScopedTimeZone(const char* zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_before(qgetenv("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ScopedTimeZone() {
    if (m_had)
      qputenv("TZ", m_before);
    else
      qunsetenv("TZ");
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
  bool m_had;
  QByteArray m_before;
};
