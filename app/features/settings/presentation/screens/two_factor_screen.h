#pragma once

// The two-step verification page: the authenticator app (set up with a QR
// code), e-mail codes and SMS codes, each on its own card. Pushed from the
// account page, the settings page and the OAuth consent page.

#include <QWidget>

class HalvixTextField;
class QueuedRebuild;
class QVBoxLayout;
class TwoFactorController;
struct TwoFactorPorts;

class TwoFactorScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* routeName = "TwoFactorScreen";
  explicit TwoFactorScreen(QWidget* parent = nullptr);
  TwoFactorScreen(TwoFactorPorts ports, QWidget* parent);
  ~TwoFactorScreen() override;
  static void registerRoute();

  TwoFactorController* controller() const { return m_controller; }

private:
  void render();
  QWidget* card(const char* name, const QString& title, bool enabled, QWidget* content);
  QWidget* authenticatorCard();
  QWidget* emailCard();
  QWidget* smsCard();
  HalvixTextField* takeField(HalvixTextField*& field, const char* name, const QString& hint);

  TwoFactorController* m_controller = nullptr;
  QueuedRebuild* m_rebuild = nullptr;
  QVBoxLayout* m_bodyLayout = nullptr;
  QWidget* m_view = nullptr;
  // The code fields outlive each rebuild, so typed digits stay.
  HalvixTextField* m_totpCode = nullptr;
  HalvixTextField* m_emailCode = nullptr;
  HalvixTextField* m_smsCode = nullptr;
};
