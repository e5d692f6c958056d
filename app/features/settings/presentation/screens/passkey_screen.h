#pragma once

// The account's passkeys: the list with removal, and adding one for this
// computer where its platform authenticator can make one (never on Linux,
// which has none: the page says so and keeps Add switched off).

#include <QWidget>

class PasskeyController;
class QueuedRebuild;
class QVBoxLayout;
struct PasskeyPorts;

class PasskeyScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* routeName = "PasskeyScreen";
  explicit PasskeyScreen(QWidget* parent = nullptr);
  PasskeyScreen(PasskeyPorts ports, QWidget* parent);
  ~PasskeyScreen() override;
  static void registerRoute();

  PasskeyController* controller() const { return m_controller; }

private:
  void render();

  PasskeyController* m_controller = nullptr;
  QueuedRebuild* m_rebuild = nullptr;
  QVBoxLayout* m_bodyLayout = nullptr;
  QWidget* m_view = nullptr;
};
