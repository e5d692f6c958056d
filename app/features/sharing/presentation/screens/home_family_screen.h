#pragma once

// "/dashboard/home-family": the user's homes, each card opening onto its
// members with their roles, a home to create, a member to add, and the two
// pages where the user shares AI.

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class HomeFamilyController;
class HalvixTextField;
class QScrollArea;

class HomeFamilyScreen final : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();
  explicit HomeFamilyScreen(bool loadNow = true, QWidget* parent = nullptr);
  HomeFamilyController* controller() const { return m_controller; }
  void render();

private:
  QWidget* content();
  QWidget* createPanel();
  QWidget* homeCard(int index);
  QWidget* memberRow(const QString& homeId, int index);
  // The member rows of a home, kept while its members and the busy state
  // stay as they were, so reopening a card lays out what was built.
  QWidget* memberRows(const QString& homeId);
  QString rowsKey(const QString& homeId) const;
  QWidget* aiSharing();
  QCoro::Task<> createHome();
  QCoro::Task<> addMember(QString homeId);

  HomeFamilyController* m_controller = nullptr;
  QScrollArea* m_scroll = nullptr;
  QString m_name;  // the new home's name as typed
  struct CachedRows {
    QString key;
    QPointer<QWidget> rows;
  };
  QHash<QString, CachedRows> m_rows;
};
