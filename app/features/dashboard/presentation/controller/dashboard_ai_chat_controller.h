#pragma once

// The state and logic of the home screen's AI box, without widgets: one
// question at a time, answered on the user's own engines when they can,
// else in the one cloud room the box keeps; the provider check that decides
// between suggestions and the set-up invitation.

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLocalizations;

struct DashboardAiMessage {
  bool isUser = false;
  QString text;
  QString provider;  // a server's answers only; empty when unknown
  QString model;
  int tokens = 0;
  // Who answered: the server names its provider; this computer's own AI and
  // the direct link are named in the language the caption is read in.
  enum class Source { server, localAi, direct };
  Source source = Source::server;
};

class DashboardAiChatController final : public QObject {
  Q_OBJECT
public:
  // Opens the provider page and completes when it is closed.
  using OpenProviderSetup = std::function<QCoro::Task<>()>;

  DashboardAiChatController(QString userId, OpenProviderSetup openProviderSetup, QObject* parent = nullptr);

  QString userId() const { return m_userId; }
  const QList<DashboardAiMessage>& messages() const { return m_messages; }
  bool isBusy() const { return m_busy; }
  bool providerReady() const { return m_providerReady; }
  const std::optional<QString>& roomId() const { return m_roomId; }
  QString input() const { return m_input; }
  void setInput(const QString& text);

  // Answers one question: `text`, or else the composer's text.
  QCoro::Task<> send(std::optional<QString> text = std::nullopt);
  QCoro::Task<> refreshConfig();
  QCoro::Task<> openProviderSetup();
  void promptBuyCredits();

  // Ready when managed, holding an API key, or on one of the hosted or local providers.
  static QCoro::Task<bool> liveProviderReady();
  static QString aiErrorMessage(const AppLocalizations& t, const QString& error);
  static QString captionFor(const DashboardAiMessage& message, const AppLocalizations& t);

Q_SIGNALS:
  void changed();
  // A new bubble was appended.
  void appended();
  void inputChanged(const QString& text);

private:
  QString m_userId;
  OpenProviderSetup m_openProviderSetup;
  QList<DashboardAiMessage> m_messages;
  bool m_busy = false;
  std::optional<QString> m_roomId;
  bool m_providerReady = true;
  QString m_input;
};
