#pragma once

// The support roster as one list view: a model over the members and a
// delegate that paints each member's card (name, title, role, status chips,
// suspension reason, and the actions or the read-only note). The three
// actions are painted buttons; a click on one is reported as actionRequested.

#include "features/support_console/data/support_team_records.h"

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QRect>

class SupportStaffRosterModel : public QAbstractListModel {
  Q_OBJECT
public:
  using QAbstractListModel::QAbstractListModel;
  void setMembers(QList<SupportStaffMember> members);
  const QList<SupportStaffMember>& members() const { return m_members; }
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

private:
  QList<SupportStaffMember> m_members;
};

class SupportStaffRosterView : public QListView {
  Q_OBJECT
public:
  enum class Action { suspend, killSessions, onCall };

  explicit SupportStaffRosterView(QWidget* parent = nullptr);
  void setMembers(QList<SupportStaffMember> members);
  const QList<SupportStaffMember>& members() const { return m_model->members(); }
  // Where a row's action button is, in viewport coordinates; empty when the
  // row offers no actions.
  QRect actionRect(int row, Action action) const;
  // The texts a row shows, for tests and the screen reader.
  QStringList rowTexts(int row) const;
  // The current row's button that Left and Right move between and Return
  // or Space presses; -1 when none is chosen.
  int focusedAction() const { return m_focusedAction; }

  // As tall as its rows, so the page around it scrolls them with its header.
  void fitToRows();

Q_SIGNALS:
  void actionRequested(const SupportStaffMember& member, SupportStaffRosterView::Action action);

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  // The page around the list scrolls; the list itself shows every row.
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
  QList<Action> actionsOf(int row) const;

  SupportStaffRosterModel* m_model;
  int m_focusedAction = -1;
};
