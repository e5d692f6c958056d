#pragma once

// The top-up form's state: the currency (chosen on the page, or fixed by
// the page that opened it), the currencies and payment methods on offer,
// and the hand-off to the web checkout. The payment happens on the web;
// its outcome comes back later through the app's return link.

#include "core/shared/utils/money.h"

#include <QObject>
#include <QStringList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLocalizations;

struct WalletCurrencyRow {
  QString code;
  QString symbol;
};

class WalletTopupState final : public QObject {
  Q_OBJECT
public:
  explicit WalletTopupState(QObject* parent = nullptr);

  // The known currencies in the order the drop-down lists them.
  static const QList<WalletCurrencyRow>& knownCurrencies();
  static const QList<int>& quickAmounts();
  // The code a route argument names: a text, or a map's "currency", upper-cased.
  static QString currencyFromArgument(const QVariant& argument);

  // Read once: a code fixes the currency and hides the choice.
  void readArgument(const QVariant& argument);
  QCoro::Task<> loadOptions();

  const QString& currency() const { return m_currency; }
  bool currencyFromRoute() const { return m_fromRoute; }
  bool isProcessing() const { return m_processing; }
  const QStringList& allowed() const { return m_allowed; }
  // The payment methods on offer, by their keys ("stripe", "ach").
  const QStringList& methods() const { return m_methods; }
  // The rows the drop-down offers: the known ones the backend allows.
  QList<WalletCurrencyRow> offeredRows() const;
  // The row the amount field and the quick amounts take their sign from:
  // the current currency's, else the GBP row.
  WalletCurrencyRow currentRow() const;
  void setCurrency(const QString& code);

  // Checks the typed amount; a refused one names why and opens nothing.
  // Otherwise opens the web checkout. `fieldError` receives the reason
  // (or none), `message` the snack bars.
  QCoro::Task<> processTopup(QString amountText);

  // After a press that reached the checkout: whether the browser took it,
  // and the address to open by hand when no page showed. The address leaves
  // out the one-time sign-in code, so the web site asks to sign in.
  struct Handoff {
    bool opened = false;
    QString address;
  };
  const std::optional<Handoff>& handoff() const { return m_handoff; }

  std::function<void(std::optional<QString>)> fieldError;
  std::function<void(QString)> message;

Q_SIGNALS:
  void changed();

private:
  const AppLocalizations& texts() const;

  QString m_currency = QStringLiteral("GBP");
  bool m_fromRoute = false;
  bool m_argumentRead = false;
  bool m_processing = false;
  QStringList m_allowed = {QStringLiteral("GBP"), QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("IRR")};
  QStringList m_methods;
  std::optional<Handoff> m_handoff;
};
