#pragma once

// "or continue with" and one button per browser sign-in provider (Google,
// GitHub, Microsoft). Self-contained: the sign-in and sign-up screens place
// it and listen to `providerChosen`. While busy the buttons take no taps.
// Sign in with Apple has no button on this platform.

#include <QAbstractButton>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class QLabel;

// One provider's button: a 48-high bordered box with the logo and the label.
class SocialButton final : public QAbstractButton {
  Q_OBJECT
public:
  SocialButton(const QString& label, QWidget* parent = nullptr);
  void setLogo(const QPixmap& logo);
  bool hasLogo() const { return !m_logo.isNull(); }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QPixmap m_logo;
};

class SocialAuthButtons final : public QWidget {
  Q_OBJECT
public:
  explicit SocialAuthButtons(QWidget* parent = nullptr);

  void setBusy(bool busy);
  bool isBusy() const { return m_busy; }
  SocialButton* button(const QString& provider) const;

  // BT.709 luma into every colour channel; alpha kept.
  static QImage greyscale(const QImage& image);

Q_SIGNALS:
  // "google", "github" or "microsoft".
  void providerChosen(const QString& provider);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct PendingLogo {
    QPointer<SocialButton> button;
    QUrl url;
  };

  void build();
  void loadLogo(SocialButton* button, const QString& settingKey);
  void fetchPendingLogos();

  bool m_busy = false;
  QLabel* m_caption = nullptr;
  SocialButton* m_google = nullptr;
  SocialButton* m_github = nullptr;
  SocialButton* m_microsoft = nullptr;
  // Logos neither kept nor waiting after a failure: fetched on the first
  // key, click, wheel or touch in this window.
  QList<PendingLogo> m_pendingLogos;
};
