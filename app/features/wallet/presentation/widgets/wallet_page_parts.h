#pragma once

// Pieces the wallet pages share: plain-text labels, the body that
// cross-fades between loading, error and content in 200 ms (at once when
// motion is reduced), and a centred column.

#include <QColor>
#include <QList>
#include <QPointer>
#include <QStackedWidget>

class QLabel;
class QPropertyAnimation;

// Outside texts (server messages, references) stay plain text.
QLabel* walletText(const QString& text, const QColor& color, qreal points, int weight = 400, const char* name = nullptr);
// `widgets` stacked and centred on a page of their own.
QWidget* walletCentered(const QList<QWidget*>& widgets);

class WalletFade final : public QStackedWidget {
  Q_OBJECT
public:
  static constexpr int fadeMs = 200;

  explicit WalletFade(QWidget* parent = nullptr);
  // Shows `page` in place of the one shown, which is deleted.
  void showPage(QWidget* page);
  // Whether a fade is under way (tests).
  bool isFading() const;

private:
  QPointer<QPropertyAnimation> m_fade;
};
