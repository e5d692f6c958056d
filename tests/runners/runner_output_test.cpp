// Runner output lines: masked before they are logged, and kept to the cap
// however they arrive.

#include "core/services/cameras/runner_output.h"

#include <gtest/gtest.h>

TEST(RunnerOutputTest, LinesAreMaskedBeforeTheyAreLogged) {
  const QStringList secrets{"sub-4f1c9e27", "acc-99d1", ""};
  struct Case {
    QString line;
    QString logged;
  };
  // The first two rows rest on the secrets list, and the second shows that two secrets with
  // nothing between them are masked one by one. The next four hold values outside the list, found
  // by what stands before them: a key with "=" or its escaped form "%3D", or the word bearer in
  // either case. The last two must pass unchanged; "100% of" has a percent sign that starts no
  // valid escape.
  const QList<Case> cases = {
      {"got sub-4f1c9e27 from stdin", "got «redacted» from stdin"},
      {"both:sub-4f1c9e27acc-99d1", "both:«redacted»«redacted»"},
      {"password=hunter2 next", "password=«redacted» next"},
      {"Authorization: Bearer abc.def", "Authorization: Bearer «redacted»"},
      {"sent bearer abc.def", "sent bearer «redacted»"},
      {"api_key%3Dxyz&x=1", "api_key%3D«redacted»&x=1"},
      {"frame 12 done, 100% of 3 objects", "frame 12 done, 100% of 3 objects"},
      {"plain words only", "plain words only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    EXPECT_EQ(maskRunnerLine(c.line, secrets), c.logged);
  }
}

TEST(RunnerOutputTest, TheLogKeepsTheNewestLinesWhateverTheBatches) {
  QStringList hundreds;
  // Each entry's text is its own index, so the first one left tells how many were dropped.
  for (int i = 0; i < 700; ++i) hundreds << QString::number(i);
  struct Case {
    const char* label;
    QStringList before;
    QStringList more;
    QString first;
    QString last;
    qsizetype size;
  };
  // With a cap of 500, 700 new lines leave 200 to 699 and push out "old" too. In the second row
  // 490 + 20 = 510, so 0 to 9 go and "10" comes first.
  const QList<Case> cases = {
      {"a batch longer than the cap alone", {"old"}, hundreds, "200", "699", 500},
      {"a batch that pushes out the oldest", hundreds.mid(0, 490), hundreds.mid(490, 20), "10", "509", 500},
      {"room for all", {"a"}, {"b", "c"}, "a", "c", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const QStringList log = RunnerLog::appended(c.before, c.more);
    EXPECT_EQ(log.size(), c.size);
    EXPECT_EQ(log.first(), c.first);
    EXPECT_EQ(log.last(), c.last);
  }
  // The overload for a single line keeps the same cap: 500 + 1 drops "0".
  QStringList one = hundreds.mid(0, 500);
  one = RunnerLog::appended(one, QStringLiteral("501st"));
  EXPECT_EQ(one.size(), 500);
  EXPECT_EQ(one.first(), "1");
}
