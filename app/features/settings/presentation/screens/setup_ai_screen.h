#pragma once

// "Setup AI": the menu of every page where the user sets AI up, in five
// large tiles. It holds nothing; each tile opens a page and waits for nothing.

#include <QStringList>
#include <QWidget>

class QVBoxLayout;

class SetupAiScreen final : public QWidget {
  Q_OBJECT
public:
  explicit SetupAiScreen(QWidget* parent = nullptr);

  // The tiles' keys, top to bottom.
  static QStringList tileKeys();
  // The set-up pages by their screen names, and the names of those not built yet.
  static void registerRoutes();

private:
  void rebuild();
  void openTile(const QString& key);

  QVBoxLayout* m_column = nullptr;
};
