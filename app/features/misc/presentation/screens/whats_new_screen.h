#pragma once

// The release notes: one card per change, newest first, each with its
// month (written in English in every language), title and text.

#include <QList>
#include <QString>
#include <QWidget>

class AppLocalizations;
class DashboardScaffold;
class QVBoxLayout;

class WhatsNewScreen final : public QWidget {
  Q_OBJECT
public:
  struct Update {
    QString date;
    QString title;
    QString body;
  };

  static void registerRoute();
  // The entries in the texts of `t`, in the order they are shown.
  static QList<Update> updates(const AppLocalizations& t);

  explicit WhatsNewScreen(QWidget* parent = nullptr);
  DashboardScaffold* scaffold() const { return m_scaffold; }

private:
  void render();

  DashboardScaffold* m_scaffold = nullptr;
  QVBoxLayout* m_list = nullptr;
};
