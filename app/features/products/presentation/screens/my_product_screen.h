#pragma once

// An old address of the products page: a plain page that says it is loading
// and, once drawn, gives its place in the history to the products page.

#include <QWidget>

class MyProductScreen final : public QWidget {
public:
  explicit MyProductScreen(QWidget* parent = nullptr);
};
