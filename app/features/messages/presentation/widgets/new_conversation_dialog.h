#pragma once

// The new conversation dialog (500 × 600): the user's connections and the
// address-book contacts that are connections start a conversation; the
// request panel finds other users by e-mail or phone and sends them a
// connection request. It only works on the lists it is given and on the
// connections service.

#include "core/services/connections/connections_api.h"
#include "features/connections/services/contacts_service.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QLineEdit;
class QVBoxLayout;
class HalvixButton;
class PeopleIconButton;

class NewConversationDialog final : public QWidget {
  Q_OBJECT
public:
  static constexpr int panelWidth = 500;
  static constexpr int panelHeight = 600;
  static constexpr int resultsMaxHeight = 240;

  struct Options {
    QString title;
    QVariantList connections;
    QList<Contact> contacts;
    std::function<void(QVariantMap connection)> onSelect;
    // Closes the dialog's own route.
    std::function<void()> close;
    // The app's snack bar when empty.
    std::function<void(QString text)> showMessage;
  };

  explicit NewConversationDialog(Options options, QWidget* parent = nullptr);

  bool isRequestPanelOpen() const { return m_showRequestPanel; }
  bool isSearching() const { return m_searching; }
  bool isSending() const { return m_sending; }
  const QList<ConnectionSearchResult>& results() const { return m_results; }

protected:
  void changeEvent(QEvent* event) override;

private:
  void rebuild();
  void scheduleRebuild();
  void rebuildList();
  void rebuildRequestPanel();
  // Opens the conversation with the connection that has the contact's e-mail, or says there is none.
  void chooseContact(const Contact& contact);
  QWidget* resultTile(const ConnectionSearchResult& result, int index);
  void runConnectionSearch();
  void sendConnectionRequest(const QString& email);
  void say(const QString& text) const;

  Options m_options;
  QString m_query;
  bool m_showRequestPanel = false;
  QString m_requestText;
  QList<ConnectionSearchResult> m_results;
  bool m_searching = false;
  bool m_searched = false;
  bool m_sending = false;
  bool m_rebuildQueued = false;

  PeopleIconButton* m_toggle = nullptr;
  QWidget* m_requestPanel = nullptr;
  QVBoxLayout* m_requestLayout = nullptr;
  QLineEdit* m_requestField = nullptr;
  HalvixButton* m_searchButton = nullptr;
  QLineEdit* m_search = nullptr;
  QWidget* m_listHost = nullptr;
  QVBoxLayout* m_list = nullptr;
};
