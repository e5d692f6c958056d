/*
 * Registers the demo's product catalogue, the pictures it points to and the account's entitlements
 * on the fake backend. Pictures and catalogue are built once during registration and answered
 * unchanged, while the entitlements are put together on each request. The two answers are joined
 * by the product ids and service keys, which are written out in both places, so a change to one
 * has to be made in the other. The picture paths are likewise repeated, once where they are served
 * and once in the catalogue.
 */
#include "demo_products.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace {

// The success envelope used for the catalogue and the entitlements; the pictures are sent raw,
// without it.
FakeReply productsDemoOk(const QJsonValue& data) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

// Negative values give past days: -20 is twenty days ago at the current time of day, in UTC.
QString productsDemoDay(int daysFromNow) {
  return QDateTime::currentDateTimeUtc().addDays(daysFromNow).toString(Qt::ISODateWithMs);
}

// A speech bubble on a blue sky, drawn here so the demo needs no image file.
QByteArray productsAssistantPng() {
  // A new QImage of this kind starts with undefined pixels. The gradient fill below covers the
  // whole rectangle, so no leftover memory shows in the picture.
  QImage image(640, 320, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The gradient runs from the top left corner to the bottom right one, so the colour changes
  // along the diagonal.
  QLinearGradient sky(0, 0, 640, 320);
  sky.setColorAt(0, QColor(0x3B, 0x82, 0xF6));
  sky.setColorAt(1, QColor(0x8B, 0x5C, 0xF6));
  p.fillRect(image.rect(), sky);
  // Without this the painter's default pen would draw a thin dark outline around the bubble and
  // the dots.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 235));
  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(200, 90, 240, 120), 36, 36);
  // The tail is a second, triangular subpath that starts at y 200, inside the body, whose lower
  // edge is at y 210.
  bubble.moveTo(250, 200);
  bubble.lineTo(236, 246);
  bubble.lineTo(290, 206);
  // simplified() merges body and tail into one outline. Drawn as they are, the path's default
  // odd-even fill would leave a hole where the two overlap.
  p.drawPath(bubble.simplified());
  p.setBrush(QColor(0x3B, 0x82, 0xF6));
  // The centres fall at x 270, 320 and 370 on y 150, which is the middle of the bubble: 200 + 240
  // / 2 = 320 and 90 + 120 / 2 = 150.
  for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(270 + i * 50, 150), 12, 12);
  // Painting ends before the image is encoded, so the painter no longer holds it when save() reads
  // it.
  p.end();
  QByteArray png;
  // The buffer writes straight into png and does not own it, so png has to be declared first and
  // outlive it. It must also be open for writing before save() is called.
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

// Uses the same 640 by 320 canvas as the raster picture, so all three pictures have the same 2:1
// shape.
const char* kCameraSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 640 320\">"
    "<rect width=\"640\" height=\"320\" fill=\"#0F766E\"/>"
    "<circle cx=\"520\" cy=\"60\" r=\"120\" fill=\"#14B8A6\" opacity=\"0.5\"/>"
    "<rect x=\"220\" y=\"110\" width=\"170\" height=\"110\" rx=\"22\" fill=\"#F0FDFA\"/>"
    "<path d=\"M390 145 L450 115 L450 215 L390 185 Z\" fill=\"#F0FDFA\"/>"
    "<circle cx=\"305\" cy=\"165\" r=\"32\" fill=\"#0F766E\"/>"
    "<circle cx=\"305\" cy=\"165\" r=\"14\" fill=\"#5EEAD4\"/>"
    "</svg>";

// The yellow path is a four-pointed star around (320, 160): four curves whose control points lie
// near the centre pull the sides inwards between the tips.
const char* kPlanSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 640 320\">"
    "<rect width=\"640\" height=\"320\" fill=\"#1E1B4B\"/>"
    "<path d=\"M320 70 Q332 150 410 160 Q332 170 320 250 Q308 170 230 160 Q308 150 320 70 Z\" fill=\"#FACC15\"/>"
    "<circle cx=\"450\" cy=\"100\" r=\"16\" fill=\"#FDE68A\"/>"
    "<circle cx=\"190\" cy=\"230\" r=\"10\" fill=\"#FDE68A\"/>"
    "</svg>";

}  // namespace

void addDemoProducts(FakeBackend& backend) {
  // The PNG is drawn and encoded here, once; later requests get the same stored bytes.
  backend.on("GET", "/demo-products/assistant.png", FakeReply::raw(200, productsAssistantPng(), "image/png"));
  backend.on("GET", "/demo-products/camera-ai.svg", FakeReply::raw(200, kCameraSvg, "image/svg+xml"));
  // The upper-case ending is part of the path and has to match the plan's picture address below,
  // which also adds a query.
  backend.on("GET", "/demo-products/ai-pro.SVG", FakeReply::raw(200, kPlanSvg, "image/svg+xml"));

  // Addresses on "localhost", as the backend writes them; the client moves
  // them to its API endpoint.
  const auto picture = [&backend](const QString& path) {
    // Only the host is replaced; the scheme, port and path stay as backend.url() gave them. The
    // lambda holds the backend by reference, which is fine because it is used only while this
    // function runs.
    QUrl address = backend.url(path);
    address.setHost(QStringLiteral("localhost"));
    return address.toString();
  };
  // The "id" here is what the monthly plan and the entitlement refer to as "productId".
  const QJsonObject assistant{{"id", "prod-assistant"},
                              {"serviceKey", "ai_assistant"},
                              {"name", "Home Assistant Plus"},
                              {"description", "More AI credits and longer conversations"},
                              {"pictureUrl", picture(QStringLiteral("/demo-products/assistant.png"))},
                              {"type", "subscription"},
                              {"isActive", true}};
  const QJsonObject cameras{{"id", "prod-cameras"},
                            {"serviceKey", "camera_ai"},
                            {"name", "Camera AI"},
                            {"description", "Person and package detection on your cameras"},
                            {"pictureUrl", picture(QStringLiteral("/demo-products/camera-ai.svg"))},
                            {"type", "subscription"},
                            {"isActive", true}};
  const QJsonObject plan{{"id", "prod-ai-plan"},
                         {"serviceKey", "ai_plan"},
                         {"name", "Halvix AI Pro"},
                         {"description", "The managed AI with priority answers"},
                         {"pictureUrl", picture(QStringLiteral("/demo-products/ai-pro.SVG?v=2"))},
                         {"type", "plan"},
                         {"isActive", true}};
  // The price is in minor units, so 499 with USD means 4.99. The token count is a QJsonValue and
  // not an int so that a plan without one can pass null, as "plan-pro" does.
  const auto monthly = [](const char* id, const char* product, int price, QJsonValue tokens) {
    return QJsonObject{{"id", id},          {"productId", product}, {"name", "Monthly"},
                       {"durationMonths", 1}, {"currencyISO", "USD"}, {"priceMinor", price},
                       {"tokensIncluded", tokens}, {"isActive", true}};
  };
  backend.on("GET", "/products",
             productsDemoOk(QJsonArray{
                 QJsonObject{{"product", assistant}, {"plans", QJsonArray{monthly("plan-monthly", "prod-assistant", 499, 200000)}}},
                 QJsonObject{{"product", cameras}, {"plans", QJsonArray{monthly("plan-cam", "prod-cameras", 299, 50000)}}},
                 QJsonObject{{"product", plan}, {"plans", QJsonArray{monthly("plan-pro", "prod-ai-plan", 999, QJsonValue())}}}}));

  // Asked afresh each time, so the dates stay around today.
  backend.on("GET", "/entitlements/me", [](const RecordedRequest&) {
    // Taken once per request, so an entitlement and the subscription inside it carry exactly the
    // same dates. Both periods span 30 days: -20 to 10, and -3 to 27.
    const QString start = productsDemoDay(-20);
    const QString end = productsDemoDay(10);
    const QString camStart = productsDemoDay(-3);
    const QString camEnd = productsDemoDay(27);
    // The token figures have to keep adding up when edited. For the assistant, 20400 sent + 40850
    // received = 61250 used, and 200000 - 61250 = 138750 remain; the api counts are a separate
    // sum, 18200 + 39100 = 57300. The cameras carry a different set of keys, with 25000 + 25000 =
    // 50000 granted and one token used. The plan entitlement has no "tokens" object at all.
    return productsDemoOk(QJsonArray{
        QJsonObject{{"id", "ent-plan"},
                    {"productId", "prod-ai-plan"},
                    {"serviceKey", "ai_plan"},
                    {"name", "Halvix AI Pro"},
                    {"startsAt", start},
                    {"expiresAt", end},
                    {"subscription", QJsonObject{{"startsAt", start}, {"expiresAt", end}, {"isActive", true}}}},
        QJsonObject{{"id", "ent-1"},
                    {"productId", "prod-assistant"},
                    {"serviceKey", "ai_assistant"},
                    {"name", "Home Assistant Plus"},
                    {"startsAt", start},
                    {"expiresAt", end},
                    {"subscription", QJsonObject{{"startsAt", start}, {"expiresAt", end}, {"isActive", true}}},
                    {"tokens", QJsonObject{{"totalTokensGranted", 200000},
                                           {"totalTokensUsed", 61250},
                                           {"remainingTokens", 138750},
                                           {"sentTokensUsed", 20400},
                                           {"receivedTokensUsed", 40850},
                                           {"apiPromptTokenCount", 18200},
                                           {"apiCompletionTokenCount", 39100},
                                           {"apiTotalTokenCount", 57300}}}},
        QJsonObject{{"id", "ent-cam"},
                    {"productId", "prod-cameras"},
                    {"serviceKey", "camera_ai"},
                    {"name", "Camera AI"},
                    {"startsAt", camStart},
                    {"expiresAt", camEnd},
                    {"subscription", QJsonObject{{"startsAt", camStart}, {"expiresAt", camEnd}, {"isActive", true}}},
                    {"tokens", QJsonObject{{"totalTokensGranted", 50000},
                                           {"totalTokensUsed", 1},
                                           {"remainingTokens", 49999},
                                           {"sentTokensIncluded", 25000},
                                           {"receivedTokensIncluded", 25000},
                                           {"peurSentTokensUsed", 1}}}}});
  });
}
