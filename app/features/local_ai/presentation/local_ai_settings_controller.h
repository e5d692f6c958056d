#pragma once

// The state and steps of the local AI settings page: the token flags, the
// busy flag and what each save or clear says. A failure of the secure store
// or the preferences ends busy and says so; the page never stays busy.

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

namespace localai {

class LocalAiScope;

class LocalAiSettingsController : public QObject {
  Q_OBJECT
public:
  explicit LocalAiSettingsController(LocalAiScope& scope, QObject* parent = nullptr);

  bool busy() const { return m_busy; }
  bool hasOverride() const { return m_hasOverride; }
  bool tokenInEffect() const { return m_tokenInEffect; }
  // The stored catalogue address after the load (empty when none).
  QString loadedUrl() const { return m_loadedUrl; }

  QCoro::Task<> load();
  // Blank does nothing. True when the token was stored.
  QCoro::Task<bool> saveToken(QString text);
  QCoro::Task<> clearToken();
  // Blank removes the address; one that is not https is refused.
  QCoro::Task<bool> saveUrl(QString text);

  static QString tokenSettingsUrl() { return QStringLiteral("https://huggingface.co/settings/tokens"); }

Q_SIGNALS:
  void changed();
  void message(const QString& text);

private:
  void setBusy(bool busy);
  void failed(const char* site);

  QPointer<LocalAiScope> m_scope;
  bool m_busy = true;
  bool m_hasOverride = false;
  bool m_tokenInEffect = false;
  QString m_loadedUrl;
};

}  // namespace localai
