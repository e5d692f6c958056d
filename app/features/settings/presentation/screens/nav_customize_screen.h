#pragma once

// The editor of the bottom bar: which destinations stand on it besides Home
// (one to four) and in which order. What is not pinned stays in the side
// menu. The choice is NavPrefs'; this page shows it and asks it for changes.

#include "core/shared/navigation/nav_item.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class DashboardScaffold;
class QVBoxLayout;
class QueuedRebuild;

class NavCustomizeScreen final : public QWidget {
  Q_OBJECT
public:
  explicit NavCustomizeScreen(QWidget* parent = nullptr);
  ~NavCustomizeScreen() override;

  static void registerRoute();

  // The configuration entry stands for the company page while the account has one.
  static bool substitutesCompany(bool hasCompany) { return hasCompany; }
  // The item a pinned route shows as: the company for configuration while it
  // substitutes, else the pinnable item, else Home.
  static NavItem resolveItem(const QString& route, bool hasCompany);
  // The order list's report of a drop: the entry at `from` let go before
  // the entry at `slot` (the list's length for the end). The new index counts
  // the list without the moved entry; nothing when it stays where it was.
  static std::optional<int> dropIndex(int from, int slot);

  // Pins or unpins; a refusal shows in a snack bar.
  QCoro::Task<> toggle(QString route, bool pin);
  // A drop in the order list, as the list reports it.
  QCoro::Task<> reorder(int from, int to);

  DashboardScaffold* scaffold() const { return m_scaffold; }
  // The order list's entries, top to bottom (empty while it is hidden).
  QList<QWidget*> orderEntries() const;
  // Drops an order entry by its handle before the entry at `slot`, as a drag does.
  void dropEntry(int from, int slot);

private:
  void rebuild();

  DashboardScaffold* m_scaffold = nullptr;
  QWidget* m_body = nullptr;
  QVBoxLayout* m_bodyLayout = nullptr;
  QPointer<QWidget> m_content;
  QList<QPointer<QWidget>> m_entries;
  QueuedRebuild* m_rebuild = nullptr;
};
