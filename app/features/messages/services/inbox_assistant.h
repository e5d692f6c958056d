#pragma once

// The assistant's mode of the inbox, which the AI studio makes: the mode's
// page, the connection of its hub and the list of its past chats. A program
// without the AI studio shows an empty page in that mode.

#include <QObject>
#include <QWidget>

#include <qcoro/qcorotask.h>

class InboxAssistant : public QObject {
public:
  using QObject::QObject;
  // The mode's page, made once under `parent`.
  virtual QWidget* page(QWidget* parent) = 0;
  // Connects the hub; the inbox does so whatever mode it opens in.
  virtual QCoro::Task<> start() = 0;
  virtual void dispose() = 0;
  // The past chats over `over`: what this computer holds at once, the server's list after.
  virtual QCoro::Task<> showHistories(QWidget* over) = 0;
};

class InboxAssistants {
public:
  virtual ~InboxAssistants() = default;
  // An assistant that `owner` owns.
  virtual InboxAssistant* make(QObject* owner) = 0;
};

class NoInboxAssistants final : public InboxAssistants {
  class Blank final : public InboxAssistant {
  public:
    using InboxAssistant::InboxAssistant;
    QWidget* page(QWidget* parent) override { return new QWidget(parent); }
    QCoro::Task<> start() override { co_return; }
    void dispose() override {}
    QCoro::Task<> showHistories(QWidget*) override { co_return; }
  };

public:
  InboxAssistant* make(QObject* owner) override { return new Blank(owner); }
};
