#pragma once

// The user's address book: the Google panel with the imported contacts and
// the import in the browser, the user's own contacts with add, edit and
// delete, removal of all of either kind, and "Add connection", which finds
// other users and sends them a connection request.

#include <QWidget>

class ContactsController;
class HalvixTextField;

class QueuedRebuild;
class QVBoxLayout;
struct Contact;

class ContactsScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* routeName = "ContactsScreen";
  explicit ContactsScreen(QWidget* parent = nullptr);
  static void registerRoute();

  ContactsController* controller() const { return m_controller; }
  void addOrEdit(const Contact* contact);
  void confirmDelete(const Contact& contact);
  void confirmRemoveAll(bool google);
  void showAddOptions();
  void showConnectionSheet();

  // The add and edit sheet's three fields, filled from `contact` when editing.
  struct ContactSheet {
    QWidget* content = nullptr;
    HalvixTextField* name = nullptr;
    HalvixTextField* email = nullptr;
    HalvixTextField* phone = nullptr;
  };
  static ContactSheet contactSheet(const Contact* contact, const QWidget* context);

private:
  void render();
  QWidget* contactRow(const Contact& contact, bool divider, QWidget* list);

  ContactsController* m_controller;
  QueuedRebuild* m_rebuild = nullptr;
  QVBoxLayout* m_bodyLayout = nullptr;
  QWidget* m_view = nullptr;
};
