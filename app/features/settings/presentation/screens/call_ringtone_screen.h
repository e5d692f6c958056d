#pragma once

// The tone that rings for incoming calls on this computer. Choosing a tone
// stores it and plays it once on the page's own preview player, which goes
// with the page: leaving stops a preview.

#include "features/calls/services/call_chime_player.h"
#include "features/calls/services/chime_tone.h"

#include <QWidget>

#include <memory>

class DashboardScaffold;
class QScrollArea;
class QueuedRebuild;

class CallRingtoneScreen final : public QWidget {
  Q_OBJECT
public:
  explicit CallRingtoneScreen(QWidget* parent = nullptr);
  ~CallRingtoneScreen() override;
  static void registerRoute();

  ChimeTone selected() const { return m_selected; }
  const CallChimePlayer& previewPlayer() const { return *m_player; }
  void choose(ChimeTone tone);

private:
  void rebuild();

  DashboardScaffold* m_scaffold = nullptr;
  QScrollArea* m_list = nullptr;
  QueuedRebuild* m_rebuild = nullptr;
  ChimeTone m_selected = ChimeTone::halvix;
  std::unique_ptr<CallChimePlayer> m_player;
};
