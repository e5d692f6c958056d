#pragma once

// The notice that the company page shows sample data.

#include <QWidget>

class CompanyDataSourceBanner : public QWidget {
  Q_OBJECT
public:
  explicit CompanyDataSourceBanner(QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;
};
