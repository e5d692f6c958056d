#pragma once

// One product the user holds: its picture, name, key, type and description
// with a button that opens the part of the app that uses it, the
// subscription's details, the token counts and the detector models offered
// for it. Opened with the card's arguments, or with only a product id.

#include "features/products/presentation/controller/product_detail_controller.h"

#include <QWidget>

class DashboardScaffold;
class QVBoxLayout;

class ProductDetailScreen final : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();

  // Loads once the page has drawn its first frame.
  explicit ProductDetailScreen(const QVariant& arguments = {}, QWidget* parent = nullptr);
  // Shows `controller`'s state as it stands; loads only when asked.
  explicit ProductDetailScreen(ProductDetailController* controller, QWidget* parent = nullptr);

  ProductDetailController* controller() const { return m_controller; }
  DashboardScaffold* scaffold() const { return m_scaffold; }
  // "loading", "error" or "content".
  QString shownState() const { return m_shown; }

private:
  void build();
  void refresh();
  QWidget* content();
  QWidget* productPanel();
  QWidget* detailsPanel();
  QWidget* tokensPanel();
  QWidget* modelsPanel();
  // Nothing for a value that is empty once trimmed.
  QWidget* infoRow(const QString& label, const QString& value, const QString& name = QString());

  ProductDetailController* m_controller;
  DashboardScaffold* m_scaffold = nullptr;
  QWidget* m_body = nullptr;
  QVBoxLayout* m_bodyColumn = nullptr;
  QWidget* m_page = nullptr;
  QString m_shown;
};
