#pragma once

// The AI menu ("/dashboard/ai"): a header and four groups of tiles, each
// opening another page. Opened from the AI chat room with {"fromChat": true}
// it leaves out the tile that leads back into a chat and puts the usage tile
// first. It holds nothing but its route arguments.

#include <QStringList>
#include <QVariant>
#include <QWidget>

class DashboardScaffold;
class QVBoxLayout;

class AiHubScreen final : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* route = "/dashboard/ai";
  static constexpr const char* headerTitle = "Halvix AI";

  explicit AiHubScreen(const QVariant& routeArguments = QVariant(), QWidget* parent = nullptr);

  // Only a map whose "fromChat" is the flag true.
  static bool isFromChat(const QVariant& arguments);
  bool fromChat() const { return m_fromChat; }
  // The tiles' keys, top to bottom ("chat", "setup", …).
  QStringList tileKeys() const;

  // The shell's tab and the page the settings open by name.
  static void registerRoute();

private:
  void rebuild();
  void openProviderSettings();
  void openTile(const QString& key);

  bool m_fromChat = false;
  DashboardScaffold* m_frame = nullptr;
  QWidget* m_content = nullptr;
  QVBoxLayout* m_column = nullptr;
};
