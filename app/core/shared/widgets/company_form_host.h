#pragma once

// How the company edition shows its forms: a dialog on screens at least 600
// logical pixels wide, a bottom sheet below that. The host tells the form
// how tall its body may grow (CompanyFormMetrics); a CompanyFormBody keeps
// its row of actions in sight under fields that scroll.

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QScrollArea;

// The greatest height a form body may take, published on a host widget for
// the forms inside it.
class CompanyFormMetrics {
public:
  static constexpr int dialogFromWidth = 600;

  static void publish(QWidget* host, double maxHeight);
  // The height published above `widget`; none without a form host.
  static std::optional<double> maybeOf(const QWidget* widget);

  // Dialog: screen height − keyboard inset − 131.
  static double dialogContentHeight(double screenHeight, double keyboardInset = 0);
  // Sheet: 0.9 × screen height − keyboard inset − (bottom padding + 96).
  static double sheetContentHeight(double screenHeight, double keyboardInset = 0, double bottomPadding = 0);
};

class CompanyFormBody : public QWidget {
  Q_OBJECT
public:
  CompanyFormBody(QList<QWidget*> fields, QWidget* actions, QWidget* parent = nullptr);
  // Whether the fields scroll inside a bounded column (a host published a height).
  bool isBounded() const { return m_bounded; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  void applyMetrics();
  QWidget* m_fields;
  QScrollArea* m_scroll;
  QWidget* m_actions;
  bool m_bounded = false;
};

// What a form gets: `close` ends the host with a value (an invalid one for
// no result).
using CompanyFormClose = std::function<void(const QVariant& result)>;
using CompanyFormBuilder = std::function<QWidget*(const CompanyFormClose& close)>;

// The value the form closed with; an invalid one when it was dismissed.
QCoro::Task<QVariant> showCompanyForm(QWidget* context, CompanyFormBuilder content, QString title);
// The dialog's panel alone, for the host and for tests.
QWidget* buildCompanyFormDialog(const QString& title, QWidget* content, const QSize& screen);
