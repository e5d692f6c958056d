/*
 * Builds one tall widget tree that shows the design system's controls side by side, in states a
 * still picture can capture. A caller picks one of the four text sets, and buildPage fills a grid
 * from it: three columns above, a strip of dialog and feedback panels below. The small helpers in
 * the unnamed namespace wrap widgets into rows and columns, and adding a widget to a layout hands
 * it to that container, so the returned page ends up owning the tree. Callbacks are empty or do
 * nothing, so the page shows looks and reacts to nothing by itself. The caller keeps just the
 * phone value.
 */
#include "component_gallery_page.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_device_card.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_otp_field.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/design_system/widgets/halvix_phone_field.h"
#include "core/i18n/message_format.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The colours are looked up inside paintEvent and not stored, so a repaint after a theme change
// fills with the new background.
class GalleryBackdrop final : public QWidget {
protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.fillRect(rect(), c.bg);
  }
};

// AlignLeading keeps a widget at its own width on the reading side instead of stretching it across
// the column. The closing stretch takes spare height, so a short column stays at the top of its
// grid cell.
QWidget* galleryColumn(const QList<QWidget*>& widgets) {
  auto* w = new QWidget;
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(14);
  for (QWidget* x : widgets) l->addWidget(x, 0, Qt::AlignLeading);
  l->addStretch(1);
  return w;
}

// Hands back the same pointer, so a control can be given its accessible name in the middle of a
// list of widgets.
QWidget* named(QWidget* w, const QString& name) {
  w->setAccessibleName(name);
  return w;
}

// The closing stretch takes the spare width, which keeps the widgets together at the reading
// start.
QWidget* galleryRow(const QList<QWidget*>& widgets) {
  auto* w = new QWidget;
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(10);
  for (QWidget* x : widgets) l->addWidget(x);
  l->addStretch(1);
  return w;
}

}  // namespace

namespace ComponentGallery {

// Texts is filled by position: 21 strings in the order the struct declares them, then the locale
// name, then the remote's keys. A field added in the middle of the struct shifts the strings after
// it without a compile error, so the four sets have to change together.
Texts english() {
  return {"Save changes", "Cancel", "Delete", "Search devices", "Full name", "As shown to your family",
          "This field is required", "Your hub is back online.", "Connected", "No devices yet", "Loading devices…",
          "Model download", "Living room", "Kitchen plug", "Power strip · Socket 2", "Live", "Support", "Day",
          "Week", "TV remote", "Phone", "en", {"VOL+", "CH+", "MUTE", "VOL-", "CH-", "OK", "MENU"}};
}

Texts arabic() {
  return {"حفظ التغييرات", "إلغاء", "حذف", "ابحث عن الأجهزة", "الاسم الكامل", "كما يظهر لعائلتك",
          "هذا الحقل مطلوب", "عاد المحور إلى الاتصال.", "متصل", "لا توجد أجهزة بعد", "جارٍ تحميل الأجهزة…",
          "تنزيل النموذج", "غرفة المعيشة", "قابس المطبخ", "شريط الطاقة · المقبس 2", "مباشر", "الدعم", "يوم",
          "أسبوع", "جهاز التحكم", "الهاتف", "ar", {"صوت +", "قناة +", "كتم", "صوت −", "قناة −", "موافق", "القائمة"}};
}

// The socket number in the subtitle is typed as a Persian digit here because buildPage shows
// subtitles as they stand; just the badges and metrics go through its number helper.
Texts persian() {
  return {"ذخیرهٔ تغییرات", "انصراف", "حذف", "جست‌وجوی دستگاه‌ها", "نام کامل", "همان‌طور که خانواده‌تان می‌بیند",
          "پر کردن این فیلد الزامی است", "هاب شما دوباره آنلاین شد.", "متصل", "هنوز دستگاهی نیست", "در حال بارگیری دستگاه‌ها…",
          "دریافت مدل", "اتاق نشیمن", "پریز آشپزخانه", "چندراهی برق · پریز ۲", "زنده", "پشتیبانی", "روز",
          "هفته", "کنترل تلویزیون", "تلفن", "fa", {"صدا +", "کانال +", "بی‌صدا", "صدا −", "کانال −", "تأیید", "منو"}};
}

Texts chinese() {
  return {"保存更改", "取消", "删除", "搜索设备", "全名", "家人看到的名称",
          "此项为必填项", "你的中枢已重新上线。", "已连接", "还没有设备", "正在加载设备…",
          "模型下载", "客厅", "厨房插座", "排插 · 插座 2", "实时", "支持", "日",
          "周", "电视遥控器", "电话", "zh_Hans", {"音量+", "频道+", "静音", "音量−", "频道−", "确定", "菜单"}};
}

// The page comes back without a parent, so the caller owns it. `t` is read while the page is
// built, but `phone` is kept by the phone field.
QWidget* buildPage(const Texts& t, Qt::LayoutDirection dir, HalvixTextValue* phone) {
  const auto number = [&t](QStringView text) { return MessageFormat::localDigits(t.localeName, text); };
  auto* page = new GalleryBackdrop;
  // Widgets without a direction of their own inherit the page's, so this one call mirrors the grid
  // and what is placed in it.
  page->setLayoutDirection(dir);
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(24, 24, 24, 24);
  grid->setHorizontalSpacing(28);

  auto* save = new HalvixButton(t.save, [] {});
  auto* loading = new HalvixButton(t.save, [] {});
  loading->setLoading(true);
  auto* icon = new HalvixButton(t.remove, [] {}, HalvixButtonVariant::danger, HalvixButtonSize::sm);
  icon->setIcon(HalvixGlyphs::icon(HalvixGlyph::close));
  // The large button is given an empty function, the others one that does nothing, so both kinds
  // of callback are built.
  QList<QWidget*> buttons = {
      galleryRow({save, new HalvixButton(t.save, [] {}, HalvixButtonVariant::gradient)}),
      galleryRow({new HalvixButton(t.cancel, [] {}, HalvixButtonVariant::secondary),
           new HalvixButton(t.cancel, [] {}, HalvixButtonVariant::ghost)}),
      galleryRow({icon, loading, new HalvixButton(t.cancel, {}, HalvixButtonVariant::primary, HalvixButtonSize::lg)}),
  };
  HalvixTextFieldOptions nameOptions;
  nameOptions.label = t.name;
  nameOptions.hint = t.name;
  nameOptions.caption = t.caption;
  auto* name = new HalvixTextField(nameOptions);
  name->setText(t.name);
  // Caption and error are both set on purpose: the error takes the message line, and the caption
  // would return once the error is cleared.
  HalvixTextFieldOptions errOptions;
  errOptions.label = t.name;
  errOptions.errorText = t.error;
  errOptions.caption = t.caption;
  auto* bad = new HalvixTextField(errOptions);
  HalvixPhoneField::Options phoneOptions;
  phoneOptions.label = t.phone;
  auto* phoneField = new HalvixPhoneField(phone, phoneOptions);
  // Four of six digits are entered, so filled and empty cells can be seen together.
  auto* otp = new HalvixOtpField(6, {});
  otp->input()->setText(QStringLiteral("1234"));
  QList<QWidget*> inputs = {name, bad, new HalvixSearchField(t.search), phoneField, otp,
                            new HalvixDropdown({t.segA, t.segB}, 0, {}, t.title)};
  // The column leaves widgets at their own width, so without a shared minimum the fields would end
  // at different places.
  for (QWidget* w : inputs) w->setMinimumWidth(360);

  QList<QWidget*> toggles = {
      // Toggles without a label of their own are named by the row they sit in.
      galleryRow({new HalvixCheckbox(true, {}, t.chip), named(new HalvixCheckbox(false, {}), t.segA),
                  named(new HalvixRadio(1, 1, {}), t.segA), named(new HalvixRadio(2, 1, {}), t.segB),
                  new HalvixSwitch(true, {}, t.live), named(new HalvixSwitch(false, {}), t.segB)}),
      named(new HalvixSlider(0.4, 1, {}), t.title),
      new HalvixSegmented(QStringLiteral("a"), {{QStringLiteral("a"), t.segA}, {QStringLiteral("b"), t.segB}}, {}),
      galleryRow({new HalvixChip(t.chip, HalvixTone::primary, true), new HalvixChip(t.chip), new HalvixChip(t.live, HalvixTone::alert, true)}),
      galleryRow({new HalvixStatusPill(HalvixStatus::online, t.bannerTitle), new HalvixStatusPill(HalvixStatus::live, t.live),
           new HalvixStatusPill(HalvixStatus::connecting, t.loading), new HalvixBadge(number(u"3")),
           new HalvixBadge(number(u"128"))}),
  };
  auto* banner = new HalvixBanner(t.banner, HalvixTone::success, t.bannerTitle);
  banner->setOnClose([] {});
  banner->setMinimumWidth(360);
  // 0.125 is 12.5 percent, a value that has to be rounded: percentText turns it into 13%.
  auto* progress = new HalvixProgressBar(0.125, t.progress);
  progress->setMinimumWidth(360);
  toggles << banner << new HalvixBanner(t.error, HalvixTone::alert) << progress
          << galleryRow({new HalvixSkeleton(120, 14, 7), new HalvixSpinner(24)});

  HvDeviceCardOptions on;
  on.iconAsset = hvIotIconAsset(QStringLiteral("kettle"));
  on.title = t.device;
  on.subtitle = t.subtitle;
  on.reachable = true;
  on.onIconTap = [] {};
  on.metrics = {new HalvixChip(number(u"1.2 kW")), new HalvixChip(number(u"230 V"))};
  // The copy carries over the title, subtitle and icon callback, and also the pointers to the two
  // chips. Emptying `metrics` below matters, since a widget has one parent and cannot sit in both
  // cards.
  HvDeviceCardOptions off = on;
  off.iconAsset = hvIotIconAsset(QStringLiteral("garage"));
  off.reachable = false;
  off.metrics = {};
  off.busy = true;
  auto* cardOn = new HvDeviceCard(on);
  auto* cardOff = new HvDeviceCard(off);
  cardOn->setFixedWidth(220);
  cardOff->setFixedWidth(220);
  auto* icons = new QWidget;
  auto* iconGrid = new QGridLayout(icons);
  iconGrid->setSpacing(6);
  const QStringList names = {"fan", "lamp", "lamp-wall", "lamp-pendant", "strip", "group", "ac", "heater",
                             "kettle", "coffee", "toaster", "blender", "juicer", "humidifier", "radio", "lock",
                             "camera", "temperature", "flame", "gas", "smoke", "curtain", "garage", "window",
                             "door", "blind", "mic", "remote", "power", "hub", "switch", "socket"};
  // Eight icons to a row: index 10 lands in row 1, column 2, and the last of the 32, index 31, in
  // row 3, column 7.
  for (int i = 0; i < names.size(); ++i) iconGrid->addWidget(new HalvixIcon(hvIotIconAsset(names[i]), 26), i / 8, i % 8);
  QList<HalvixRemoteKey> keys;
  // The order of remoteKeys is the order on the remote. With three keys to a row, the seven labels
  // fill two rows and start a third.
  for (const QString& k : t.remoteKeys) keys.append({k, {}, [] {}});
  auto* remote = new HalvixIrRemote(keys, [] {}, t.remote);
  remote->setFixedWidth(300);
  HalvixIconButtonOptions ib;
  ib.icon = HalvixGlyphs::icon(HalvixGlyph::bell);
  ib.filled = true;
  ib.tooltip = t.banner;
  ib.onPressed = [] {};
  HalvixIconButtonOptions ib2;
  ib2.asset = hvIotIconAsset(QStringLiteral("camera"));
  ib2.onPressed = [] {};
  auto* bar = new HalvixAppBar(t.title, nullptr, {new HalvixIconButton(ib)});
  bar->setFixedWidth(360);
  // `ib` is an options value, not a widget, so it can make two bell buttons: one in the bar and
  // one in the row of avatars.
  QList<QWidget*> devices = {bar,
                             galleryRow({cardOn, cardOff}),
                             galleryRow({new HalvixAvatar(QStringLiteral("AK"), {}, 44), new HalvixAvatar(std::nullopt, {}, 44),
                                  new HalvixIconButton(ib), new HalvixIconButton(ib2), new HvLabel(t.title)}),
                             icons,
                             remote};

  grid->addWidget(galleryColumn(buttons + inputs), 0, 0);
  grid->addWidget(galleryColumn(toggles), 0, 1);
  grid->addWidget(galleryColumn(devices), 0, 2);
  auto* dialogs = new QWidget;
  auto* dl = new QHBoxLayout(dialogs);
  // The builders return the panel and the bar as plain widgets, so they can be laid out in the
  // page instead of opening over it.
  dl->addWidget(HalvixDialog::buildPanel(t.title, new QLabel(t.banner), t.remove, {HalvixButtonVariant::danger, {}},
                                         [](bool) {}));
  dl->addWidget(HalvixSnackbar::buildBar(t.banner, HalvixTone::alert, {}));
  dl->addWidget(new HalvixEmptyState(t.empty, t.caption));
  dl->addWidget(new HalvixLoadingState(t.loading));
  // Row 1, column 0, one row high and three columns wide: the strip runs under the whole grid.
  grid->addWidget(dialogs, 1, 0, 1, 3);
  return page;
}


}  // namespace ComponentGallery
