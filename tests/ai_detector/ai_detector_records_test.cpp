// The detector page's readers: the product model records, the training
// catalogue, the label key, the colour reader and the size texts.

#include "support/test_world.h"

#include "core/services/cameras/ai_models_service.h"
#include "features/ai_models/presentation/controller/ai_model_option.h"
#include "features/ai_models/presentation/controller/detector_labels.h"
#include "features/ai_models/presentation/widgets/region_overlay.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Feeds literal JSON and short texts to the detector page's readers and compares the values that
// come out, mostly on input that is incomplete or oddly typed. recordsObject() turns a literal
// into the map the readers take; a literal that does not parse becomes an empty object without any
// error, so a typo shows up as missing values. Only the service test needs the signed-in world and
// its backend; the others share no state and can run in any order.
QJsonObject recordsObject(const char* json) { return QJsonDocument::fromJson(json).object(); }

TEST(AiModelRecords, ReadsKeysNumbersAndListsByTheirRules) {
  struct Case {
    const char* json;
    QString id;
    QString name;
    std::optional<qint64> size;
  };
  // A size given as text is not read as a number, and 1024.7 loses its fraction. A null "id"
  // counts as absent, so "Id" is tried next, and the number 17 becomes the text "17".
  const Case cases[] = {
      {R"({"fileSizeBytes": "1024"})", "", "", std::nullopt},
      {R"({"fileSizeBytes": 1024.7})", "", "", 1024},
      {R"({"id": null, "Id": "x"})", "x", "", std::nullopt},
      {R"({"Id": 17, "ModelName": "Doors"})", "17", "Doors", std::nullopt},
  };
  for (const Case& c : cases) {
    const AiModelDto m = AiModelDto::fromMap(recordsObject(c.json));
    EXPECT_EQ(m.id, c.id) << c.json;
    EXPECT_EQ(m.modelName, c.name) << c.json;
    EXPECT_EQ(m.fileSizeBytes, c.size) << c.json;
    EXPECT_FALSE(m.version.has_value());
  }
  // The first entry has no runners and still counts. In the second the capitalised keys are read,
  // the bare 3 is skipped, and the order "2", being text, becomes 0.
  const AiModelDto runners = AiModelDto::fromMap(recordsObject(
      R"({"detectorRunners": [{"os": "windows"}, {"Os": "linux", "Runners": [{"order": "2", "runnerName": "a"}, 3]}]})"));
  ASSERT_EQ(runners.detectorRunners.size(), 2);
  EXPECT_TRUE(runners.detectorRunners[0].runners.isEmpty());
  ASSERT_EQ(runners.detectorRunners[1].runners.size(), 1);
  EXPECT_EQ(runners.detectorRunners[1].runners[0].order, 0);
  EXPECT_TRUE(AiModelDto::fromMap(recordsObject(R"({"detectorRunners": {}})")).detectorRunners.isEmpty());
}

class AiModelsServiceTest : public TestWorld {};

TEST_F(AiModelsServiceTest, ListsByProductAndRefusesANonList) {
  signIn("u1");
  // An empty product id is answered with an empty list before any request is made.
  EXPECT_TRUE(taskResult(AiModelsService::listByProductId(QString())).isEmpty());
  EXPECT_TRUE(backend.requestsTo("/ai-models/by-product").isEmpty());

  // The list may come bare, without the success envelope. The number and the text in it are
  // skipped.
  backend.on("GET", "/ai-models/by-product", FakeReply::json(QJsonArray{1, "x", QJsonObject{{"id", "a"}}}));
  const QList<AiModelDto> models = taskResult(AiModelsService::listByProductId("p 1"));
  ASSERT_EQ(models.size(), 1);
  EXPECT_EQ(models[0].id, "a");
  // The space travels encoded, so the value is fully decoded before it is compared.
  EXPECT_EQ(backend.requestsTo("/ai-models/by-product").last().query.queryItemValue("productId", QUrl::FullyDecoded), "p 1");

  backend.on("GET", "/ai-models/by-product", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"value", QJsonArray{}}}}}));
  EXPECT_TRUE(taskResult(AiModelsService::listByProductId("p")).isEmpty());
  // An empty list is a valid answer, but data that contains no list at all is an error and throws.
  backend.on("GET", "/ai-models/by-product", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"a", 1}}}}));
  EXPECT_THROW(runTask(AiModelsService::listByProductId("p")), std::runtime_error);
}

TEST(AiModelOptions, ReadsTheCatalogueEntries) {
  const QList<AiModelOption> list = AiModelOption::listFromData(recordsObject(R"({"Items": [
    {"id": "1", "model": "beta"},
    {"Id": 8, "Model": "Alpha", "modelVersion": "2", "parameterCount": "12x", "fileSizeBytes": "2048",
     "pythonRunners": ["r1", {"Name": "r2"}, {"runnerId": "r3"}, {}],
     "preRequirementApps": [{"cmd": "pip"}, {"downloadUrl": "https://d", "Cmd": "x"}, {"downloadUrl": " "}],
     "preRequirementCodes": [{"name": "n", "code": "c"}, {"code": "d"}, {"name": "only"}],
     "minRequirements": {"storage": "1 GB", "Cpu": "4 cores", "gpu": " "}},
    {"id": "2", "model": "   "}, {"model": "no id"}, 5]})"));
  // Five entries go in and two come out: a blank model name, a missing id and a bare number are
  // dropped. Alpha comes first although beta was listed before it.
  ASSERT_EQ(list.size(), 2);
  const AiModelOption& a = list[0];
  EXPECT_EQ(a.modelId, "8");
  EXPECT_EQ(a.title(), "Alpha (2)");
  // "12x" is not a number and leaves the count empty, while the text "2048" is accepted as a size
  // here, unlike in AiModelDto.
  EXPECT_FALSE(a.parameterCount);
  EXPECT_EQ(a.fileSizeBytes, 2048);
  // A runner may be plain text or an object with a name or an id; the empty object adds nothing.
  EXPECT_EQ(a.pythonRunners, (QStringList{"r1", "r2", "r3"}));
  // A command stands alone or follows its address in brackets, and a blank address with no command
  // is dropped.
  EXPECT_EQ(a.preRequirementApps, (QStringList{"pip", "https://d (cmd: x)"}));
  // Code without a name is kept, a name without code is not.
  EXPECT_EQ(a.preRequirementCodes, (QStringList{"n: c", "d"}));
  // The blank gpu value is left out.
  ASSERT_EQ(a.minRequirements.size(), 2);
  EXPECT_EQ(a.minRequirements[0], (QPair<QString, QString>{"CPU", "4 cores"}));
  EXPECT_EQ(a.minRequirements[1], (QPair<QString, QString>{"Storage", "1 GB"}));
  EXPECT_EQ(list[1].modelName, "beta");
  // "models" is not among the keys under which a list is looked for.
  EXPECT_TRUE(AiModelOption::listFromData(recordsObject(R"({"models": [{"id": "1", "model": "m"}]})")).isEmpty());
}

TEST(AiModelOptions, FormatsSizesAndCounts) {
  // Zero reads like an unknown size. Values below 10 units get two decimals and 10 units or more
  // get one, so 1536 bytes are 1.50 KB and 10240 are 10.0 KB. TB is the largest unit, which is why
  // 2 to the power of 50 gives 1024.0 TB.
  const std::pair<std::optional<qint64>, QString> sizes[] = {
      {std::nullopt, "—"}, {0, "—"}, {512, "512 bytes"}, {1023, "1023 bytes"}, {1024, "1.00 KB"},
      {1536, "1.50 KB"}, {10240, "10.0 KB"}, {1073741824, "1.00 GB"}, {qint64(1) << 50, "1024.0 TB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(AiModelText::formatBytes(bytes), text);
  EXPECT_EQ(AiModelText::formatNumber(1234567), "1,234,567");
  EXPECT_EQ(AiModelText::formatNumber(123), "123");
  EXPECT_EQ(AiModelText::formatNumber(std::nullopt), "—");
}

TEST(DetectorLabelsTest, KeysRoundTripAndColoursParse) {
  // A key without a separator is all label, with an empty type.
  EXPECT_EQ(DetectorLabels::labelInfoFromKey("cat"), (LabelType{"cat", ""}));
  // The label contains the separator itself, so the key must be split at its last one to give the
  // same pair back.
  const LabelType odd{"a|||b", "object"};
  EXPECT_EQ(DetectorLabels::labelInfoFromKey(DetectorLabels::keyFor(odd)), odd);

  // Three digits are doubled, so 0f8 becomes 00FF88, and eight digits start with the alpha. In
  // rgba() the 300 is capped at 255 and the 0.5 is ignored, while a negative part gives the
  // default green, as unreadable text does. Color(0x112233) has no alpha digits and ends up with
  // alpha 0.
  const std::pair<const char*, QRgb> colours[] = {
      {"#0f8", 0xFF00FF88},       {"80FF0000", 0x80FF0000},  {"rgba(300, 20, 7, 0.5)", 0xFFFF1407},
      {"rgb(-1, 2, 3)", 0xFF4CAF50}, {"Color(0x112233)", 0x00112233}, {"Color(0xff336699)", 0xFF336699},
      {"", 0xFF4CAF50},           {"blue", 0xFF4CAF50},      {" 0x00FF00 ", 0xFF00FF00},
      {"#12345", 0xFF4CAF50}};
  for (const auto& [text, rgba] : colours) EXPECT_EQ(DetectorLabels::fromHex(text).rgba(), rgba) << text;
}

TEST(RegionOverlayTest, MapsThePointsSpaceByTheFit) {
  // No stored size: the 224 × 224 space on a 120 × 90 thumbnail.
  const QRectF r = RegionOverlay::boxRect({{10, 10}, {110, 60}}, RegionMapping::of(RegionFit::contain, {120, 90}, {224, 224}));
  // The smaller scale, 90 / 224 = 0.4018, fits the square into the height and leaves 15 pixels on
  // each side. So the left edge is 15 + 10 × 0.4018 = 19.02 and the top is 4.02.
  EXPECT_NEAR(r.left(), 19.02, 0.01);
  EXPECT_NEAR(r.top(), 4.02, 0.01);
  EXPECT_NEAR(r.right(), 59.20, 0.01);
  EXPECT_NEAR(r.bottom(), 24.11, 0.01);
  // Each axis has its own scale, 2 across and 3 down, so the centre stays the centre.
  const RegionMapping fill = RegionMapping::of(RegionFit::fill, {120, 90}, {60, 30});
  EXPECT_EQ(fill.map({30, 15}), QPointF(60, 45));
  // The larger scale, 3, is used for both axes. The width becomes 180, 60 more than the thumbnail
  // has, so the origin lies 30 to the left of it.
  const RegionMapping cover = RegionMapping::of(RegionFit::cover, {120, 90}, {60, 30});
  EXPECT_EQ(cover.sx, 3);
  EXPECT_EQ(cover.map({0, 0}), QPointF(-30, 0));
  // A single point spans no box.
  EXPECT_TRUE(RegionOverlay::boxRect({{5, 5}}, fill).isNull());
}

}  // namespace
