#pragma once

// "Voice engine priority": the speech-to-text engines of this computer in
// the order every recognition tries them, the language the app listens
// in, the way to download speech models, and each engine's own page.

#include "features/voice_ai/speech/stt_engine_resolver.h"

#include <QHash>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <vector>

class HalvixReorderableList;
class QVBoxLayout;

class VoiceEnginePriorityScreen final : public QWidget {
  Q_OBJECT
public:
  explicit VoiceEnginePriorityScreen(QWidget* parent = nullptr);

  bool loading() const { return m_loading; }
  const std::vector<SttEngineKind>& order() const { return m_order; }
  const QString& localeId() const { return m_localeId; }
  // The part of the order the list shows.
  std::vector<SttEngineKind> visibleOrder() const;
  HalvixReorderableList* list() const { return m_list; }

  // `newIndex` is the engine's position after the move.
  void moveEngine(int oldIndex, int newIndex);
  // Reads the stored order and language anew.
  QCoro::Task<> load();

private:
  void render();
  QWidget* engineRow(int index, SttEngineKind kind);
  void openDetail(SttEngineKind kind);
  bool isShown(SttEngineKind kind) const;

  QHash<int, SttEngineDescriptor> m_descriptors;
  std::vector<SttEngineKind> m_order;
  QString m_localeId;
  bool m_loading = true;
  QVBoxLayout* m_column = nullptr;
  HalvixReorderableList* m_list = nullptr;
};
