/*
 * Tests the phone field at three levels: its controller without a widget, the visible field under
 * real key events, and the country picker opened from the field's button. A HalvixTextValue holds
 * the whole number with its country code and works both ways: typing writes to it and calls
 * onChanged, while setting it from outside updates the field without that call. The callbacks
 * append to lists, so the tests see how often something was reported as well as what. The picker
 * is looked up by object name in the parent window.
 */
#include "core/design_system/widgets/halvix_phone_field.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QtTest/QTest>

namespace {

struct Reports {
  QList<bool> validity;
  QStringList changes;
};

// The callbacks hold a reference to r, so it has to outlive the controller that gets these
// options; the tests declare it first for that reason.
HalvixPhoneFieldController::Options optionsFor(Reports& r, bool mobileRequired = true,
                                               std::optional<QString> locale = std::nullopt) {
  HalvixPhoneFieldController::Options o;
  o.mobileRequired = mobileRequired;
  o.localeCountry = locale;
  o.onValidityChanged = [&r](bool v) { r.validity << v; };
  o.onChanged = [&r](const QString& t) { r.changes << t; };
  return o;
}

}  // namespace

TEST(HalvixPhoneField, StartsFromTheStoredNumberOrTheLocale) {
  // A stored number with a country code wins over the locale: +93 with locale DE gives AF.
  // Otherwise the locale decides, in either letter case, and without one the country is GB.
  struct Case {
    const char* stored;
    std::optional<QString> locale;
    const char* iso;
    const char* national;
    bool valid;
  } cases[] = {
      {"+447400123456", std::nullopt, "GB", "07400 123456", true},
      {"+93701234567", QStringLiteral("DE"), "AF", "070 123 4567", true},
      {"", std::nullopt, "GB", "", false},
      {"", QStringLiteral("de"), "DE", "", false},
      {"0701234567", QStringLiteral("US"), "US", "", false},  // no country in it: ignored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    HalvixTextValue controller(QString::fromLatin1(c.stored));
    Reports r;
    HalvixPhoneFieldController field(&controller, optionsFor(r, true, c.locale));
    EXPECT_EQ(field.country().iso, c.iso);
    EXPECT_EQ(field.nationalText(), c.national);
    field.notifyValidity();
    // The second call must add nothing, because the validity is the same as at the first.
    field.notifyValidity();
    EXPECT_EQ(r.validity, QList<bool>{c.valid});  // reported once
    // Loading a stored number is not an edit, so onChanged stays silent.
    EXPECT_TRUE(r.changes.isEmpty());
  }
}

TEST(HalvixPhoneField, TypingWritesE164AndReportsValidityChanges) {
  HalvixTextValue controller;
  Reports r;
  HalvixPhoneFieldController field(&controller, optionsFor(r, true, QStringLiteral("GB")));
  // Reports the empty field as invalid and so sets the starting point. The three incomplete steps
  // below add nothing, and the fourth adds the true expected after the loop.
  field.notifyValidity();
  // Each step passes the whole text of the input, not just the new characters. The trunk 0 is
  // shown but left out of the stored number: 7 is displayed as 07 and stored as +447.
  struct Step {
    const char* typed;
    const char* shown;
    const char* e164;
  } steps[] = {
      {"7", "07", "+447"},
      {"07400", "07400", "+447400"},
      {"07400 1234ab", "07400 1234", "+4474001234"},
      {"07400-123456", "07400 123456", "+447400123456"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.typed);
    EXPECT_EQ(field.nationalEdited(QString::fromLatin1(s.typed)), s.shown);
    EXPECT_EQ(controller.value(), s.e164);
    EXPECT_EQ(r.changes.last(), s.e164);
  }
  EXPECT_EQ(r.validity, QList<bool>({false, true}));
  // No error while typing for the first time.
  EXPECT_FALSE(field.errorText());

  // Another country keeps the digits and reports the new number.
  field.chooseCountry(*HalvixPhone::byIso(QStringLiteral("FR")));
  // The digits 7400123456 stay and +44 becomes +33. They do not form a valid French number, hence
  // the report of false.
  EXPECT_EQ(controller.value(), "+337400123456");
  EXPECT_EQ(r.validity.last(), false);

  field.nationalEdited(QString());
  // With no digits left the value is empty, not a lone +33.
  EXPECT_EQ(controller.value(), "");
  EXPECT_EQ(r.changes.last(), "");
  field.focusLost();
  EXPECT_FALSE(field.errorText());  // an empty field shows no error
}

TEST(HalvixPhoneField, ErrorsAfterTheFirstBlur) {
  HalvixTextValue controller;
  Reports r;
  HalvixPhoneFieldController field(&controller, optionsFor(r, true, QStringLiteral("GB")));
  // A valid number but not a mobile one, so it fails just because the options require a mobile
  // number. Nothing is shown until the field has lost the focus.
  field.nationalEdited(QStringLiteral("020 7946 0018"));
  EXPECT_FALSE(field.errorText());
  field.focusLost();
  EXPECT_EQ(field.reason(), PhoneInvalidReason::notMobile);
  EXPECT_EQ(field.errorText(), QString::fromUtf8("Enter a mobile number \u2014 the verification code is sent by SMS."));
  // After the first blur the message follows each edit: the shortened number gets its new text
  // without another loss of focus.
  field.nationalEdited(QStringLiteral("0740"));
  EXPECT_EQ(field.errorText(), QStringLiteral("That isn't a valid United Kingdom number. Example: 07400 123456"));
}

TEST(HalvixPhoneField, OutsideChangesSwitchCountryWithoutOnChanged) {
  HalvixTextValue controller;
  Reports r;
  HalvixPhoneFieldController field(&controller, optionsFor(r, true, QStringLiteral("GB")));
  field.notifyValidity();
  // Validity is still reported for a change from outside, although onChanged is not called.
  controller.setValue(QStringLiteral("+12015550123"));
  EXPECT_EQ(field.country().iso, "US");
  EXPECT_EQ(field.nationalText(), "(201) 555-0123");
  EXPECT_EQ(r.validity, QList<bool>({false, true}));
  // Clearing the value from outside leaves the country and the displayed number as they were.
  controller.setValue(QString());
  EXPECT_EQ(field.country().iso, "US");
  EXPECT_EQ(field.nationalText(), "(201) 555-0123");
  EXPECT_TRUE(r.changes.isEmpty());
}

TEST(HalvixPhoneField, WidgetFormatsAsTheUserTypes) {
  HalvixTextValue controller(QStringLiteral("+49 1512 3456789"));
  Reports r;
  HalvixPhoneField::Options options;
  options.mobileRequired = true;
  options.onChanged = [&](const QString& t) { r.changes << t; };
  HalvixPhoneField field(&controller, options);
  field.show();
  QLineEdit* input = field.nationalInput();
  EXPECT_EQ(input->text(), "01512 3456789");
  input->setFocus();
  input->selectAll();
  // Deleting the selected text empties the value but keeps the country, so the digits typed next
  // are read as German ones.
  QTest::keyClick(input, Qt::Key_Backspace);
  EXPECT_EQ(controller.value(), "");
  // The x is dropped, while the leading 0 and the space are added by the formatting.
  QTest::keyClicks(input, "1512x3456789");
  EXPECT_EQ(input->text(), "01512 3456789");
  // Formatting adds characters that were not typed, so the caret must stand at the end of the
  // longer text or the next key would land inside the number.
  EXPECT_EQ(input->cursorPosition(), input->text().size());
  EXPECT_EQ(controller.value(), "+4915123456789");
  EXPECT_EQ(input->placeholderText(), HalvixPhone::formatNational(field.logic()->country(), field.logic()->country().example));
}

TEST(HalvixCountryPicker, Search) {
  auto isos = [](const QString& q) {
    QStringList out;
    for (const PhoneCountry* c : halvixFilterCountries(q)) out << c->iso;
    return out;
  };
  EXPECT_EQ(isos(QString()).size(), 245);
  // Four countries share this code and come in the order of their names, which puts GB last.
  const QStringList plus44 = isos(QStringLiteral("+44"));
  EXPECT_EQ(plus44, QStringList({"GG", "IM", "JE", "GB"}));
  // The query is trimmed and letter case is ignored. It matches the ISO code as well as any part
  // of the name.
  const QStringList de = isos(QStringLiteral(" DE "));
  EXPECT_TRUE(de.contains("DE"));        // by its code
  EXPECT_TRUE(de.contains("BD"));        // Bangladesh
  EXPECT_TRUE(isos(QStringLiteral("zzzz")).isEmpty());
}

TEST(HalvixCountryPicker, ChoosingACountryReformatsAndReports) {
  QWidget window;
  window.resize(600, 900);
  auto* controller = new HalvixTextValue(QStringLiteral("+447400123456"), &window);
  QStringList changes;
  HalvixPhoneField::Options options;
  options.onChanged = [&](const QString& t) { changes << t; };
  auto* field = new HalvixPhoneField(controller, options, &window);
  field->setGeometry(10, 10, 480, 120);
  window.show();
  QTest::mouseClick(field->countryButton(), Qt::LeftButton);
  auto* picker = window.findChild<QWidget*>(QStringLiteral("halvix-country-picker"));
  ASSERT_NE(picker, nullptr);
  auto* search = picker->findChild<QLineEdit*>(QStringLiteral("halvix-search-input"));
  QTest::keyClicks(search, "+33");
  auto* list = picker->findChild<QListView*>(QStringLiteral("halvix-country-list"));
  // Just France has the code 33, so the row at index 0 is the one to click.
  ASSERT_EQ(list->model()->rowCount(), 1);
  // Handles pending layout and resize events first, so that visualRect gives the row's real
  // position.
  QCoreApplication::processEvents();
  // The click goes to the viewport, because item views take mouse events there and visualRect uses
  // its coordinates.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
  EXPECT_EQ(field->logic()->country().iso, "FR");
  EXPECT_EQ(controller->value(), "+337400123456");
  EXPECT_EQ(changes, QStringList{"+337400123456"});
}

// The sheet opens at 85 % of the window's height, follows a drag of its top
// between 50 % and 95 %, and a drag through the list moves the sheet until a
// limit and then scrolls the list; the end of a drag picks no country.
TEST(HalvixCountryPicker, SheetIsDraggedBetweenItsLimits) {
  QWidget window;
  window.resize(600, 1000);
  HalvixTextValue controller(QStringLiteral("+447400123456"));
  auto* field = new HalvixPhoneField(&controller, {}, &window);
  field->setGeometry(10, 10, 480, 120);
  window.show();
  QTest::mouseClick(field->countryButton(), Qt::LeftButton);
  auto* sheet = window.findChild<QWidget*>(QStringLiteral("halvix-country-picker"));
  ASSERT_NE(sheet, nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(sheet->height(), 850);
  // Only the top edge moves in a drag. QRect::bottom is the last row inside, so it is 999 in a
  // window 1000 high.
  EXPECT_EQ(sheet->geometry().bottom(), window.height() - 1);

  // The pointer's screen position, as a real drag gives it, whatever the sheet does meanwhile.
  auto drag = [](QWidget* w, QPoint from, int dy) {
    const QPointF start = w->mapToGlobal(QPointF(from));
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    // The way is split into ten equal steps, 20 pixels each for a drag of 200, so the sheet can
    // react and move between them.
    for (int step = 1; step <= 10; ++step) {
      const QPointF at = start + QPointF(0, dy * step / 10);
      // Built by hand because the event has to say that the left button is held, for which
      // QTest::mouseMove has no parameter.
      QMouseEvent move(QEvent::MouseMove, w->mapFromGlobal(at), at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(w, &move);
    }
    QTest::mouseRelease(w, Qt::LeftButton, {}, from + QPoint(0, dy));
  };
  // Each drag starts from the height the one before left, and a positive dy shrinks the sheet: 850
  // - 200 = 650; 650 - 400 = 250, held at 500; 500 + 100 = 600; 600 + 500 = 1100, held at 950.
  struct Case {
    int dy;
    int height;
  } byHandle[] = {{200, 650}, {400, 500}, {-100, 600}, {-500, 950}};
  for (const Case& c : byHandle) {
    drag(sheet, QPoint(sheet->width() / 2, 12), c.dy);
    EXPECT_EQ(sheet->height(), c.height) << c.dy;
    EXPECT_EQ(sheet->geometry().bottom(), window.height() - 1);
  }

  auto* list = sheet->findChild<QListView*>(QStringLiteral("halvix-country-list"));
  ASSERT_NE(list, nullptr);
  // The list starts at its top, so the 200 read from the scroll bar later is due to the drag
  // alone.
  list->verticalScrollBar()->setValue(0);
  drag(sheet, QPoint(sheet->width() / 2, 12), 300);  // down to 650
  ASSERT_EQ(sheet->height(), 650);
  const QPoint inList = list->viewport()->rect().center();
  drag(list->viewport(), inList, -500);  // 300 grow the sheet to its top limit, the rest scrolls
  EXPECT_EQ(sheet->height(), 950);
  EXPECT_EQ(list->verticalScrollBar()->value(), 200);
  drag(list->viewport(), inList, 400);  // 200 scroll back, then the sheet shrinks by 200
  EXPECT_EQ(list->verticalScrollBar()->value(), 0);
  EXPECT_EQ(sheet->height(), 750);
  EXPECT_EQ(field->logic()->country().iso, "GB") << "a drag is not a tap";
  // The drags have not closed the picker either, although one of them ran into the lower limit.
  EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("halvix-country-picker")), nullptr);
}

TEST(HalvixPhoneField, DisabledFieldIgnoresTheCountryButton) {
  QWidget window;
  window.resize(600, 900);
  HalvixTextValue controller(QStringLiteral("+447400123456"));
  HalvixPhoneField::Options options;
  options.enabled = false;
  auto* field = new HalvixPhoneField(&controller, options, &window);
  field->setGeometry(10, 10, 480, 120);
  window.show();
  QTest::mouseClick(field->countryButton(), Qt::LeftButton);
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("halvix-country-picker")), nullptr);
  EXPECT_FALSE(field->nationalInput()->isEnabled());
  // The keyboard must not reach the button of a disabled field any more than a click does.
  EXPECT_EQ(field->countryButton()->focusPolicy(), Qt::NoFocus);
}

// The country button shows the flag of the country the number is in, also
// after the country changed and changed back (flags are drawn once and kept).
TEST(HalvixPhoneField, TheCountryButtonShowsTheFlagOfTheNumbersCountry) {
  QWidget window;
  window.resize(600, 300);
  HalvixTextValue controller(QStringLiteral("+12015550123"));
  auto* field = new HalvixPhoneField(&controller, HalvixPhoneField::Options(), &window);
  field->setGeometry(10, 10, 480, 120);
  window.show();
  // The button gets its preferred size before it is grabbed, so that images from different fields
  // have comparable dimensions.
  const auto shown = [field] {
    QWidget* button = field->countryButton();
    button->resize(button->sizeHint());
    return button->grab().toImage();
  };
  const QImage us = shown();
  controller.setValue(QStringLiteral("+33612345678"));
  ASSERT_EQ(field->logic()->country().iso, "FR");
  const QImage fr = shown();
  EXPECT_NE(fr, us);
  // Going back to the first country must give the same pixels, which a kept flag filed under the
  // wrong country would not.
  controller.setValue(QStringLiteral("+12015550123"));
  EXPECT_EQ(shown(), us);
  // This field starts in France instead of switching to it, and its button must still look like
  // the first one's.
  HalvixTextValue other(QStringLiteral("+33612345678"));
  HalvixPhoneField second(&other, HalvixPhoneField::Options());
  second.resize(480, 120);
  second.show();
  QWidget* button = second.countryButton();
  button->resize(button->sizeHint());
  EXPECT_EQ(button->grab().toImage(), fr);
}
