#pragma once

// The second-factor step of a sign-in, pushed by the sign-in screen with the
// challenge; it pops with true once the session is stored. The widget only
// renders its controller.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class HalvixButton;
class HalvixTextField;
class LoginTwoFactorController;
class QHBoxLayout;
class QLabel;
class RateLimitBanner;

class LoginTwoFactorScreen final : public QWidget {
  Q_OBJECT
public:
  LoginTwoFactorScreen(QString challengeId, QStringList methods, std::optional<QString> primaryMethod,
                       QWidget* parent = nullptr);
  ~LoginTwoFactorScreen() override;

  LoginTwoFactorController* controller() const { return m_controller; }
  static void registerRoute();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void build();
  void render();

  LoginTwoFactorController* m_controller = nullptr;
  QWidget* m_content = nullptr;
  QLabel* m_icon = nullptr;
  QLabel* m_title = nullptr;
  QLabel* m_subtitle = nullptr;
  QLabel* m_verifyWith = nullptr;
  QWidget* m_chips = nullptr;
  QLabel* m_hint = nullptr;
  HalvixTextField* m_code = nullptr;
  std::unique_ptr<RateLimitBanner> m_rateLimit;
  HalvixButton* m_verify = nullptr;
  HalvixButton* m_cancel = nullptr;
};
