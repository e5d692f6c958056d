#pragma once

// The phone number input: a country button and the national digits, laid
// out while they are typed, handing the caller one E.164 number.

#include "core/phone/phone_number.h"
#include "core/runtime/value_notifier.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class HalvixInputFrame;
class HalvixSearchField;

using HalvixTextValue = ValueNotifier<QString>;

// The rows of the table that a picker search matches, in table order.
QList<const PhoneCountry*> halvixFilterCountries(const QString& query);

// What the phone field knows and decides, without a widget: the chosen
// country, the national text, when to show an error and what it reports.
class HalvixPhoneFieldController : public QObject {
  Q_OBJECT
public:
  struct Options {
    bool mobileRequired = false;
    std::function<void(bool)> onValidityChanged;
    std::function<void(const QString&)> onChanged;
    // The country part of the system locale; none when it has none.
    std::optional<QString> localeCountry;
  };
  HalvixPhoneFieldController(HalvixTextValue* controller, Options options, QObject* parent = nullptr);
  ~HalvixPhoneFieldController() override;

  static std::optional<QString> systemLocaleCountry();

  const PhoneCountry& country() const { return *m_country; }
  QString nationalText() const { return m_national; }
  QString digits() const { return HalvixPhone::digitsOnly(m_national); }
  std::optional<PhoneInvalidReason> reason() const;
  bool isValid() const;
  bool isTouched() const { return m_touched; }
  // The message under the field, once the field has lost focus.
  std::optional<QString> errorText() const;
  // The example number laid out for the chosen country (the hint).
  QString hint() const;

  // The national field changed by the user; returns what it should show.
  QString nationalEdited(const QString& text);
  void chooseCountry(const PhoneCountry& country);
  void focusLost();
  // After the first frame.
  void notifyValidity();

Q_SIGNALS:
  // Country, national text or error changed: the widget re-renders.
  void changed();

private:
  void emitNumber();
  void externalChange();

  QPointer<HalvixTextValue> m_controller;
  Options m_options;
  const PhoneCountry* m_country;
  QString m_national;
  bool m_touched = false;
  bool m_emitting = false;
  std::optional<bool> m_lastValid;
};

class HalvixPhoneField : public QWidget {
  Q_OBJECT
public:
  struct Options {
    std::optional<QString> label;
    std::optional<QString> caption;
    bool mobileRequired = false;
    std::function<void(bool)> onValidityChanged;
    std::function<void(const QString&)> onChanged;
    bool enabled = true;
  };
  HalvixPhoneField(HalvixTextValue* controller, Options options, QWidget* parent = nullptr);

  HalvixPhoneFieldController* logic() const { return m_logic; }
  QLineEdit* nationalInput() const { return m_national; }
  QWidget* countryButton() const { return m_countryButton; }
  QLabel* messageLabel() const { return m_message; }

  // The picker opened by the country button.
  static QCoro::Task<std::optional<const PhoneCountry*>> pickCountry(QWidget* context, const PhoneCountry& current);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void render();
  void openPicker();

  Options m_options;
  HalvixPhoneFieldController* m_logic;
  QLabel* m_label = nullptr;
  QWidget* m_countryButton;
  QLineEdit* m_national;
  HalvixInputFrame* m_frame;
  QLabel* m_message;
  bool m_notified = false;
};

// The country list of the picker.
class HalvixCountryListModel : public QAbstractListModel {
public:
  explicit HalvixCountryListModel(const PhoneCountry* current, QObject* parent = nullptr);
  void setRows(QList<const PhoneCountry*> rows);
  const PhoneCountry* rowAt(int row) const { return m_rows.value(row); }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  const PhoneCountry* current() const { return m_current; }

private:
  QList<const PhoneCountry*> m_rows;
  const PhoneCountry* m_current;
};
