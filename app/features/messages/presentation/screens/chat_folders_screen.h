#pragma once

// The chat folders page: the built-in folders, the custom ones as cards to
// edit, delete and drag into another order, and a button for a new one.
// The editor is a sheet over it; the list is read again from the organiser
// on every change.

#include <QList>
#include <QPointer>
#include <QVariantList>
#include <QWidget>

class ChatFoldersController;
class QVBoxLayout;

class ChatFoldersScreen : public QWidget {
  Q_OBJECT
public:
  explicit ChatFoldersScreen(QVariantList conversations, QWidget* parent = nullptr);
  ~ChatFoldersScreen() override;

  ChatFoldersController* controller() const { return m_controller; }
  // A card dragged by its handle to `globalY`: where it lands, as Qt counts
  // it (the row it ends up before, in the list that still holds it).
  int dropRowAt(int globalY) const;

private:
  void render();
  void dropCard(int from, int globalY);

  ChatFoldersController* m_controller;
  QWidget* m_body = nullptr;
  QVBoxLayout* m_column = nullptr;
  QList<QPointer<QWidget>> m_cards;
};
