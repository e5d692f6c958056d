/*
 * Checks how device keys become icon paths, and that the icons behind them can be drawn. The first
 * test runs a table of spellings through hvIotIconAsset and compares paths; the second takes 32
 * keys, renders their icons in one colour and inspects the pixels. Both rest on the same rule: a
 * key that is not recognised falls back to the socket icon.
 */
#include "core/design_system/widgets/halvix_device_card.h"
#include "core/design_system/widgets/halvix_glyphs.h"

#include <gtest/gtest.h>

#include <QSet>

// Case and outer spaces do not stop a match: " MAIN_DOOR " still finds doorrail. Holding a known
// word is not enough, though: toaster-oven gets the socket.
TEST(HvIotIconAsset, RewritesAndDefault) {
  struct Case {
    std::optional<QString> key;
    const char* asset;
  } cases[] = {
      {QStringLiteral("ICON_DEFAULT_DOOR_LOCK"), "lock"},
      {QStringLiteral(" MAIN_DOOR "), "doorrail"},
      {QStringLiteral("parking_door"), "doorrail"},
      {QStringLiteral("sensor"), "temperature"},
      {QStringLiteral("SOLAR_PANEL"), "power"},
      {QStringLiteral("energy-meter"), "power"},
      {QStringLiteral("joystick"), "remote"},
      {QStringLiteral("game_console"), "remote"},
      {QStringLiteral("microphone"), "mic"},
      {QStringLiteral("washing_machine"), "socket"},
      {QStringLiteral("gps"), "socket"},
      {QStringLiteral("Bulb"), "lamp-table"},
      {QStringLiteral("lamp_wall"), "lamp-wall"},
      {QStringLiteral("multisocket"), "power-strip"},
      {QStringLiteral("aircon"), "air-conditioner"},
      {QStringLiteral("waterTankLevel"), "humidifier"},
      {QStringLiteral("plant_watering"), "humidifier"},
      {QStringLiteral("tv"), "radio"},
      {QStringLiteral("gasDetector"), "gas"},
      {QStringLiteral("garageDoor"), "garage"},
      {QStringLiteral("blinds"), "blind"},
      {QStringLiteral("voicehub"), "mic"},
      {QStringLiteral("ir"), "remote"},
      {QStringLiteral("charger"), "power"},
      {QStringLiteral("controller"), "hub"},
      {QStringLiteral("switch"), "switch"},
      {QStringLiteral("doorrail"), "doorrail"},
      // Joined words spelt with an underscore are not in the table.
      {QStringLiteral("door_rail"), "socket"},
      {QStringLiteral("icon_default"), "socket"},
      {QStringLiteral("default"), "socket"},
      {QStringLiteral(""), "socket"},
      {std::nullopt, "socket"},
      {QStringLiteral("toaster-oven"), "socket"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key.value_or(QStringLiteral("<none>")).toStdString());
    EXPECT_EQ(hvIotIconAsset(c.key), QStringLiteral("assets/icons/%1.svg").arg(QLatin1String(c.asset)));
  }
}

TEST(HvIotIconAsset, EveryMappedIconShips) {
  // Each key here must lead to a different icon. One that slipped to the fallback would share the
  // path of "socket", and the set at the end would hold 31 entries instead of 32.
  const QStringList keys = {"fan", "lamp", "lamp-wall", "lamp-pendant", "strip", "group", "ac", "heater",
                            "kettle", "coffee", "toaster", "blender", "juicer", "irrigation", "radio", "lock",
                            "camera", "thermostat", "fire", "gas", "smoke", "curtain", "garage", "window",
                            "door", "blind", "mic", "remote", "pc", "hub", "switch", "socket"};
  QSet<QString> assets;
  for (const QString& key : keys) {
    const QString asset = hvIotIconAsset(key);
    assets.insert(asset);
    EXPECT_TRUE(HalvixGlyphs::hasAsset(asset)) << asset.toStdString();
    // Single-colour glyphs: the tint decides every painted pixel.
    const QImage img = HalvixGlyphs::svg(asset, 26, QColor(10, 200, 30)).toImage().convertToFormat(QImage::Format_ARGB32);
    int painted = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QColor px = img.pixelColor(x, y);
        // Faint edge pixels are skipped: at low alpha the stored colour is too coarse to recover
        // the tint within 3 steps.
        if (px.alpha() < 128) continue;
        ++painted;
        // ASSERT ends the test at the first wrong pixel, where EXPECT could report hundreds for
        // one icon.
        ASSERT_NEAR(px.red(), 10, 3);
        ASSERT_NEAR(px.green(), 200, 3);
      }
    // Guards against an icon that loads but draws next to nothing, which the colour checks above
    // would pass without testing a pixel.
    EXPECT_GT(painted, 20) << asset.toStdString();
  }
  EXPECT_EQ(assets.size(), 32);
}
