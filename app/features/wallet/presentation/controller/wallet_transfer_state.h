#pragma once

// The transfer form's state: the recipient mode, the currency and the
// currencies on offer, and one send from the press of "Send" to its answer.
//
// A send reads the form once: the recipient, amount, currency and note it
// approves with the user's face are the ones it posts, and the whole form
// stays locked from the press to the end. One idempotency key belongs to one
// intent: it is kept while the form is unchanged and no definite answer came
// back, so pressing again after an unknown outcome can never pay twice.

#include "core/shared/utils/money.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLocalizations;

// What the fields held at the press of "Send".
struct WalletTransferForm {
  QString recipient;
  QString amount;
  QString note;
};

class WalletTransferState final : public QObject {
  Q_OBJECT
public:
  explicit WalletTransferState(QObject* parent = nullptr);

  static QStringList defaultCurrencies();

  // The backend's currencies for this computer's country; keeps the current
  // one when offered, else takes the list's first.
  QCoro::Task<> loadAllowed();
  // The offered currencies as they came from the backend.
  void applyAllowed(const QStringList& offered);

  const QStringList& allowed() const { return m_allowed; }
  // The currency the drop-down shows and a send uses.
  QString currency() const;
  void setCurrency(const QString& code);
  bool byEmail() const { return m_byEmail; }
  void setByEmail(bool byEmail);
  // From the press of "Send" until the send ends.
  bool isSending() const { return m_sending; }

  // One press of "Send" on `page` (where the face check shows its dialogs).
  // A press while a send runs does nothing.
  QCoro::Task<> send(QWidget* page, WalletTransferForm form);

  // The key the next send of an unchanged form reuses; empty when none.
  const QString& pendingKey() const { return m_key; }

  std::function<void(QString)> message;
  // Why the typed amount was refused, in the user's words; none once taken.
  std::function<void(std::optional<QString>)> amountError;
  // Empties the recipient, amount and note after a transfer went through.
  std::function<void()> clearFields;

Q_SIGNALS:
  void changed();

private:
  struct Intent {
    QString recipient;
    bool byEmail = true;
    Money amount;
    QString note;
    bool operator==(const Intent&) const = default;
  };
  enum class Posted { sent, refused, unknown };

  const AppLocalizations& texts(QWidget* page) const;
  void say(const QString& text);
  QString keyFor(const Intent& intent);

  QString m_currency = QStringLiteral("GBP");
  bool m_byEmail = true;
  bool m_sending = false;
  QStringList m_allowed = defaultCurrencies();
  std::optional<Intent> m_intent;
  QString m_key;
};
