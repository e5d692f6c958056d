#pragma once

// The sheet on which the user picks the model that answers in an AI chat:
// pinned rows on top, then one collapsible group per provider, and a search
// field that filters providers and models. A locked row stays visible with
// what would unlock it; picking it answers "__locked__|<reason>" instead of
// its key. Every row is built once; filtering only shows and hides them.

#include "core/services/ai_platform/ai_provider_groups.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLocalizations;
class HalvixPressable;
class HalvixSearchField;
class QLabel;
class QVBoxLayout;

class AiModelPickerSheet final : public QWidget {
  Q_OBJECT
public:
  AiModelPickerSheet(QList<AiProviderGroup> groups, QList<AiModelChoice> pinned,
                     std::function<void(QString answer)> onPick, QWidget* parent = nullptr);

  // Trimmed and lower-cased; every change refilters.
  void setQuery(const QString& text);
  QString query() const { return m_query; }
  // Opens a closed group, closes an open one.
  void toggleGroup(const QString& id);
  const QSet<QString>& openGroups() const { return m_open; }
  bool isExpanded(const AiProviderGroup& group) const;

  bool hit(const QString& text) const;
  bool matches(const AiProviderGroup& group) const;
  QList<AiModelChoice> visibleModels(const AiProviderGroup& group) const;
  // The second line of a row without a subtitle; empty for none.
  static QString sourceLabel(const AppLocalizations& t, const AiModelChoice& choice);
  // What picking the row answers: its key, or the lock notice.
  static QString answerFor(const AiModelChoice& choice);

  // Rows and headers on screen now, by object name, for tests.
  QStringList visibleRowKeys() const;
  QStringList visibleGroupIds() const;

private:
  struct GroupView {
    HalvixPressable* header = nullptr;
    QLabel* expander = nullptr;
    // One per model, in order; empty until the group first shows a row.
    QList<QWidget*> rows;
  };
  QWidget* buildRow(const AiModelChoice& choice, bool indented);
  void buildRows(qsizetype group);
  QWidget* buildHeader(const AiProviderGroup& group, GroupView& view);
  QWidget* lockChip(const std::optional<QString>& reason) const;
  void refilter();

  QList<AiProviderGroup> m_groups;
  QList<AiModelChoice> m_pinned;
  std::function<void(QString)> m_onPick;
  QSet<QString> m_open;
  QString m_query;
  QList<QWidget*> m_pinnedRows;
  QList<GroupView> m_views;
  QVBoxLayout* m_list = nullptr;
  HalvixSearchField* m_search = nullptr;
};

// Opens the sheet over `context`; the answer, or none when it was dismissed.
QCoro::Task<std::optional<QString>> showAiModelPicker(QWidget* context, QList<AiProviderGroup> groups,
                                                      QList<AiModelChoice> pinned);
