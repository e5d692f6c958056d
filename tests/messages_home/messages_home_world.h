#pragma once

// The Messages screen's world with a prompt that answers as the test says
// and the message pages answered by the test instead of the navigator.

#include "messages_screen/messages_screen_world.h"

#include "features/messages/presentation/controller/messages_home_prompt.h"

#include <QList>
#include <QPair>
#include <QVariant>

#include <deque>
#include <functional>

class ScriptedHomePrompt : public MessagesHomePrompt {
public:
  std::optional<ConversationDeletionChoice> deletion;
  std::optional<MessagesPlusEntry> plus;
  int deletionAsks = 0;
  int plusAsks = 0;
  QCoro::Task<std::optional<ConversationDeletionChoice>> askConversationDeletion(QVariantMap) override {
    ++deletionAsks;
    co_return deletion;
  }
  QCoro::Task<std::optional<MessagesPlusEntry>> choosePlusEntry() override {
    ++plusAsks;
    co_return plus;
  }
};

class MessagesHomeWorld : public MessagesScreenWorld {
protected:
  struct Pushed {
    QString screen;
    QString route;
    QVariant input;
  };

  // Makes the controller with the prompt and the page pusher of this world.
  void makeHome(QVariantMap args = {}) {
    make(std::move(args));
    MessagesHomeController::Ports ports;
    ports.showMessage = [this](const QString& text) { shown.append(text); };
    ports.replaceRoute = [this](const QString& route) { routes.append(route); };
    ports.prompt = &prompt;
    ports.showNewMessageDialog = [this] { ++newMessageDialogs; };
    ports.showNewCallDialog = [this] { ++newCallDialogs; };
    ports.pushScreen = [this](QString screen, QString route, QVariant input) -> QCoro::Task<QVariant> {
      pushed.append(Pushed{screen, route, input});
      if (onPush) onPush(pushed.back());
      QVariant result;
      if (!pageResults.empty()) {
        result = pageResults.front();
        pageResults.pop_front();
      }
      co_return result;
    };
    controller->setPorts(std::move(ports));
  }

  QStringList pushedScreens() const {
    QStringList out;
    for (const Pushed& p : pushed) out << p.screen;
    return out;
  }

  ScriptedHomePrompt prompt;
  QList<Pushed> pushed;
  std::deque<QVariant> pageResults;
  std::function<void(const Pushed&)> onPush;
  int newMessageDialogs = 0;
  int newCallDialogs = 0;
};
