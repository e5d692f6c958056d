#pragma once

// A currency's transactions as one list view: each row is worked out once
// (label, amount in the app language's digits, local time) when it is first
// shown, and painted by a delegate, so a long history lays out at once.

#include "features/billing/services/billing_service.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QListView>
#include <QStyledItemDelegate>

#include <optional>

class AppLocalizations;

struct WalletTransactionRow {
  QString title;     // "Top up - 12.34", or a credit's plain label
  QString subtitle;  // the local time, or the backend's text as it came
  QString trailing;  // "+$12.34" on the currency page; empty on the detail page
  bool credit = false;
};

class WalletTransactionModel final : public QAbstractListModel {
  Q_OBJECT
public:
  enum Roles { subtitleRole = Qt::UserRole + 1, trailingRole, creditRole };
  // `signedStyle`: the currency page's form, with a +/− mark and the amount
  // at the end; otherwise the detail page's "label - amount".
  WalletTransactionModel(bool signedStyle, QObject* parent = nullptr);

  void setTransactions(const QList<WalletTransaction>& transactions, const QString& currency,
                       const AppLocalizations& t);
  QList<WalletTransactionRow> rows() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
  // A row's texts are written when the row is first asked for: a ledger of a
  // thousand entries shows a screenful, and writing a local time and an
  // amount costs more than drawing them.
  const WalletTransactionRow& rowAt(qsizetype index) const;

  bool m_signed;
  QList<WalletTransaction> m_transactions;
  QString m_currency;
  QString m_locale;
  QHash<qint64, QString> m_labels;  // by transaction type
  mutable QList<std::optional<WalletTransactionRow>> m_rows;
};

class WalletTransactionDelegate final : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class WalletTransactionList final : public QListView {
  Q_OBJECT
public:
  explicit WalletTransactionList(bool signedStyle, QWidget* parent = nullptr);
  WalletTransactionModel* rowsModel() const { return m_model; }

private:
  WalletTransactionModel* m_model;
};
