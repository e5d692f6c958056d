#pragma once

// "Search Hugging Face": models found as the user types (one search per
// 450 ms pause), each with its stats and an Add button. An in-app file is
// added as a user model under Edge AI; a model for another runtime opens its
// page on the Hub. Only the answer of the latest search sets the list.

#include "core/design_system/hv_surface.h"
#include "core/runtime/clock.h"
#include "features/local_ai/data/hf_model_search.h"

#include <QList>
#include <QRect>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class HalvixTextField;
class QWidget;

// One found model: its name and stats line painted on the panel, and an Add
// button, or "Added", at the end. A list is rebuilt on every keystroke's
// answer, so a card is one panel and one control rather than a tree of labels.
class HfResultCard final : public HvSurface {
  Q_OBJECT
public:
  HfResultCard(const localai::HfSearchResult& result, bool added, std::function<void()> onAdd,
               QWidget* parent = nullptr);
  // "publisher · tag · ↓downloads · ♥likes", the tag part only when there is one.
  static QString statsLine(const localai::HfSearchResult& result);

  const QString& nameText() const { return m_name; }
  const QString& statsText() const { return m_stats; }
  QWidget* trailing() const { return m_trailing; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  struct Geometry {
    QRect icon, name, stats, trailing;
  };
  Geometry geometryFor(const QRect& bounds) const;
  int textHeight() const;

  QString m_name;
  QString m_stats;
  QWidget* m_trailing = nullptr;
  // The elided texts for the last width painted.
  int m_elidedWidth = -1;
  QString m_elidedName;
  QString m_elidedStats;
};
class QVBoxLayout;

class HfModelSearchScreen final : public QWidget {
  Q_OBJECT
public:
  static constexpr Millis debounce{450};

  explicit HfModelSearchScreen(QWidget* parent = nullptr);

  // "2.5M", "1.2k", "999".
  static QString compact(qint64 n);

  const QList<localai::HfSearchResult>& results() const { return m_results; }
  bool busy() const { return m_busy; }
  std::optional<QString> error() const { return m_error; }
  bool isAdded(const QString& repoId) const { return m_added.contains(repoId); }

  // What typing does; the field calls it on every change.
  void onChanged(const QString& text);

private:
  QCoro::Task<> run(QString query);
  QCoro::Task<> pick(localai::HfSearchResult result);
  void rebuildBody();
  QWidget* resultCard(const localai::HfSearchResult& result);
  void snack(const QString& text);

  localai::HfModelSearch m_search;
  HalvixTextField* m_query = nullptr;
  QWidget* m_progress = nullptr;
  QVBoxLayout* m_body = nullptr;
  ClockTimer m_debounce;
  quint64 m_searchSerial = 0;
  bool m_busy = false;
  std::optional<QString> m_error;
  QList<localai::HfSearchResult> m_results;
  QSet<QString> m_added;
  QString m_lastQuery;
};
