#pragma once

// The setup help of one local engine or command-line agent: a note when it
// was already found on this computer, its numbered steps as tiles that fold
// open one by one (all folded at start), and a button naming the engine's
// download page. The panel opens nothing itself: the button runs the
// action it was given.

#include "features/ai_host/domain/provider_setup_steps.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class HalvixPressable;
class QLabel;

struct ProviderSetupHelpOptions {
  QString providerId;  // engine id; any other id gets the on-device steps
  bool detected = false;
  std::function<void()> onOpenDownload;
};

class ProviderSetupHelp : public QWidget {
  Q_OBJECT
public:
  explicit ProviderSetupHelp(ProviderSetupHelpOptions options, QWidget* parent = nullptr);

  const QList<SetupStep>& steps() const { return m_steps; }
  bool isStepExpanded(int index) const;
  void setStepExpanded(int index, bool expanded);

private:
  struct Tile {
    HalvixPressable* head = nullptr;
    QWidget* chevron = nullptr;
    QLabel* body = nullptr;
    bool expanded = false;
  };

  ProviderSetupHelpOptions m_o;
  QList<SetupStep> m_steps;
  QList<Tile> m_tiles;
};
