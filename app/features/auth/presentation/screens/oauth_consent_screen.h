#pragma once

// The screen of "/oauth-consent": an outside application's request for
// access, answered with a second-factor code. The widget only renders its
// controller.

#include <QString>
#include <QVariant>
#include <QWidget>

class HalvixButton;
class OAuthConsentController;

class OAuthConsentScreen final : public QWidget {
  Q_OBJECT
public:
  OAuthConsentScreen(QVariant arguments, QString routeName, QWidget* parent = nullptr);

  OAuthConsentController* controller() const { return m_controller; }
  static void registerRoute();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void render();
  QString layoutKey() const;
  void buildCard();

  OAuthConsentController* m_controller = nullptr;
  QWidget* m_content = nullptr;
  QString m_builtKey;
  HalvixButton* m_authorize = nullptr;
};
