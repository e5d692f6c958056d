#pragma once

// "Talk priority": who answers when the user talks to the assistant (the
// managed cloud AI, their computer, their hub, this device), dragged into
// order and saved on this device. The managed AI is skipped, and shown so,
// when the account has no access to it.

#include "core/services/ai_platform/ai_selection_records.h"
#include "features/voice_ai/voice_talk_priority.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class HalvixButton;
class HalvixReorderableList;
class QVBoxLayout;

class VoiceTalkPriorityScreen final : public QWidget {
  Q_OBJECT
public:
  // Where the page reads the availability and stores the order; unset
  // parts are the platform's availability and the stored preference.
  struct Sources {
    std::function<QCoro::Task<AiSelectionAvailability>()> available;
    std::function<QCoro::Task<bool>(QList<VoiceTalkProvider>)> store;
  };

  explicit VoiceTalkPriorityScreen(Sources sources = {}, QWidget* parent = nullptr);

  bool loading() const { return m_loading; }
  bool saving() const { return m_saving; }
  bool dirty() const { return m_dirty; }
  bool hasManaged() const { return m_hasManaged; }
  const QList<VoiceTalkProvider>& order() const { return m_order; }
  HalvixReorderableList* list() const { return m_list; }

  // `slot` as the reorderable list reports it (positions before the move).
  void reorder(int oldIndex, int slot);
  QCoro::Task<> save();
  // A managed row without managed access.
  static bool isSkipped(VoiceTalkProvider provider, bool hasManaged);

private:
  QCoro::Task<> load();
  void render();
  QWidget* providerRow(int index);
  void startSave();

  Sources m_sources;
  bool m_loading = true;
  bool m_saving = false;
  bool m_dirty = false;
  bool m_hasManaged = true;
  QList<VoiceTalkProvider> m_order;
  QVBoxLayout* m_column = nullptr;
  HalvixReorderableList* m_list = nullptr;
  HalvixButton* m_barSave = nullptr;
};
