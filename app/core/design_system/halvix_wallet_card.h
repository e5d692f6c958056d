#pragma once

// The wallet's balance card on the brand gradient. Every text comes from the
// caller, formatted; the heading is coreBalance in the current language unless the caller sets one.

#include <QPointer>
#include <QWidget>

class HalvixShadowLayer;
class HalvixTextLabel;

class HalvixWalletCard : public QWidget {
  Q_OBJECT
public:
  HalvixWalletCard(const QString& balance, const QString& currency, const QString& lastDigits,
                   const QString& symbol, QWidget* parent = nullptr);
  ~HalvixWalletCard() override;

  void setBalance(const QString& balance, const QString& symbol);
  void setCurrency(const QString& currency);
  // Empty: no card number, and no mask shown.
  void setLastDigits(const QString& lastDigits);
  void setHeading(const QString& heading);

  QString amountText() const;
  QString digitsText() const;
  qreal cornerRadius() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void restyle();

  HalvixTextLabel* m_heading;
  QWidget* m_icon;
  HalvixTextLabel* m_amount;
  HalvixTextLabel* m_currency;
  HalvixTextLabel* m_digits;
  bool m_ownHeading = false;
  QString m_balance;
  QString m_symbol;
  QPointer<HalvixShadowLayer> m_shadow;
};
