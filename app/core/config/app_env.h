#pragma once

// The environment the client talks to: production or staging endpoints.
// Only applyEnvFromProject writes them; until then they hold the production
// values of the build settings.

#include <QObject>
#include <QString>

class AppEnv : public QObject {
  Q_OBJECT
  friend class AppRoot;
public:
  static AppEnv& instance();

  static bool isStaging();
  static QString apiBaseUrl();
  static QString webBaseUrl();
  static QString mqttUrl();
  // Tests: back to the initial (production) values.
  static void reset();

Q_SIGNALS:
  void changed();

private:
  friend void applyEnvFromProject(const QString& projectId);
  AppEnv();
  bool m_isStaging = false;
  QString m_apiBaseUrl;
  QString m_webBaseUrl;
  QString m_mqttUrl;
};

// Staging when the build's environment name is "staging" (any case) or the
// back-end client's project identifier contains "staging" (any case).
void applyEnvFromProject(const QString& projectId);
