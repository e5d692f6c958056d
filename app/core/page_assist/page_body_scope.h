#pragma once

// Marks the body of a framed page with its route, so the page AI can read
// what the page shows when the user asks. The common page frame puts one on
// every body; it lives as long as the body and stands in a process-wide list
// meanwhile, in the order bodies appeared (a page pushed twice has two).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class PageBodyScope final : public QObject {
  Q_OBJECT
public:
  // A child of `body`.
  PageBodyScope(QString route, QWidget* body);
  ~PageBodyScope() override;

  const QString& route() const { return m_route; }
  QWidget* body() const { return m_body; }

  // The body of the newest live scope of the route, or null.
  static QWidget* contextFor(const QString& route);
  static PageBodyScope* of(const QWidget* body);

private:
  QString m_route;
  QPointer<QWidget> m_body;
};
