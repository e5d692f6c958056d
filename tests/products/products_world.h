/*
 * Builds product and entitlement JSON, serves it on the backend's two routes, and owns a single
 * page that the lookup and screenshot helpers share. A test has to call show before shoot, because
 * shoot uses the page without a check, while find gives null when there is none.
 */
#pragma once

// The products pages against the fake backend with user "u1" signed in: a
// catalogue, entitlements and models to serve, pages opened offscreen, and
// shots in the three looks.

#include "dashboard_widgets/widget_world.h"

#include "features/products/data/products_cache.h"

#include <QJsonArray>
#include <QWidget>

#include <memory>

class ProductsWorld : public WidgetWorld {
protected:
  void TearDown() override {
    // The page goes first, while the base fixture it was built on still stands.
    page.reset();
    setLook(HalvixThemeMode::system);
    WidgetWorld::TearDown();
  }

  static QJsonObject product(const QString& id, const QString& key, const QString& name, const QString& picture = {}) {
    QJsonObject p{{"id", id}, {"serviceKey", key}, {"name", name}, {"type", "subscription"},
                  {"description", name + " for the whole home"}, {"isActive", true}};
    // With no picture the key is absent, not an empty string.
    if (!picture.isEmpty()) p.insert("pictureUrl", picture);
    return p;
  }
  static QJsonObject entitlement(const QString& productId, const QString& startsAt, QJsonValue tokens = {},
                                 QJsonValue subscription = {}) {
    QJsonObject e{{"id", "ent-" + productId}, {"productId", productId}, {"serviceKey", "key_" + productId},
                  {"name", QString()}, {"startsAt", startsAt}, {"expiresAt", "2027-01-01T00:00:00Z"}};
    // A default QJsonValue is null, not undefined, so leaving tokens out sends "tokens": null.
    // Pass QJsonValue::Undefined to drop the key.
    if (!tokens.isUndefined()) e.insert("tokens", tokens);
    if (!subscription.isUndefined()) e.insert("subscription", subscription);
    return e;
  }
  void serve(const QJsonArray& catalog, const QJsonArray& entitlements) {
    backend.on("GET", "/products", ok(catalog));
    backend.on("GET", "/entitlements/me", ok(entitlements));
  }

  template <typename W>
  W* find(const QString& name) const {
    return page ? page->findChild<W*>(name) : nullptr;
  }
  void show(QWidget* w, QSize size = QSize(900, 1300)) {
    // Takes ownership of w and deletes the page shown before.
    page.reset(w);
    w->resize(size);
    w->show();
    settle();
  }
  void shoot(const char* name) {
    const QDir dir = shotDir("products");
    for (auto [mode, suffix] : {std::pair{HalvixThemeMode::light, "light"}, std::pair{HalvixThemeMode::dark, "dark"}}) {
      setLook(mode);
      EXPECT_TRUE(page->grab().save(dir.filePath(QStringLiteral("%1_%2.png").arg(name, suffix))));
    }
    setLook(HalvixThemeMode::light, "ar");
    page->setLayoutDirection(Qt::RightToLeft);
    // Lets the mirrored layout finish before the grab.
    settle();
    EXPECT_TRUE(page->grab().save(dir.filePath(QStringLiteral("%1_ar.png").arg(name))));
    page->setLayoutDirection(Qt::LeftToRight);
    // Leaves the page light, English and left to right, whatever look it had before.
    setLook(HalvixThemeMode::light, "en");
  }
  int requestsTo(const char* path) const { return int(backend.requestsTo(QLatin1String(path)).size()); }

  std::unique_ptr<QWidget> page;
};
