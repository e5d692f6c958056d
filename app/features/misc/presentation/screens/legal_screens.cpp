/*
 * Gives the shared document page its two texts: each constructor hands one LegalContent document
 * to LegalDocumentView and sets an object name. Each registerRoute files a builder with AppRoutes
 * under the class name; it ignores the route and returns a new, unparented screen.
 */
#include "features/misc/presentation/screens/legal_screens.h"

#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/route.h"

PrivacyScreen::PrivacyScreen(QWidget* parent) : LegalDocumentView(LegalContent::privacyPolicy(), parent) {
  setObjectName(QStringLiteral("privacy-screen"));
}

void PrivacyScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("PrivacyScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new PrivacyScreen; });
}

TermsScreen::TermsScreen(QWidget* parent) : LegalDocumentView(LegalContent::terms(), parent) {
  setObjectName(QStringLiteral("terms-screen"));
}

void TermsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("TermsScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new TermsScreen; });
}
