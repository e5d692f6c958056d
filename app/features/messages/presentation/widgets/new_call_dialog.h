#pragma once

// The new call dialog (500 × 600): the group call card, then the user's
// connections with a voice and a video button each, then the address-book
// contacts, whose buttons ring the connection with the same e-mail or say
// that the contact is not connected. It only filters and shows the lists it
// is given and hands the choice back.

#include "features/connections/services/contacts_service.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QLineEdit;
class QVBoxLayout;

class NewCallDialog final : public QWidget {
  Q_OBJECT
public:
  static constexpr int panelWidth = 500;
  static constexpr int panelHeight = 600;

  struct Options {
    QVariantList connections;
    QList<Contact> contacts;
    std::function<void(QVariantMap connection, bool video)> onCall;
    std::function<void(bool video)> onGroupCall;
    // The app's snack bar when empty.
    std::function<void(QString text)> showMessage;
  };

  explicit NewCallDialog(Options options, QWidget* parent = nullptr);

protected:
  void changeEvent(QEvent* event) override;

private:
  void rebuild();
  void scheduleRebuild();
  void rebuildList();
  QWidget* groupCard();
  void callContact(const Contact& contact, bool video);
  void say(const QString& text) const;

  Options m_options;
  QString m_query;
  bool m_rebuildQueued = false;
  QLineEdit* m_search = nullptr;
  QWidget* m_listHost = nullptr;
  QVBoxLayout* m_list = nullptr;
};
