#pragma once

// The invitation sheet's content: the devices to invite for, the level, the
// channel and the expiry; after creating, what the backend answered (its
// link, code and, for the QR channel, the code of the link). The link and
// the code are bearer secrets: they are shown and copied, never logged.

#include "core/design_system/widgets/halvix_pickers.h"
#include "features/sharing/access/sharing_records.h"
#include "features/sharing/presentation/sheets/sharing_sheets.h"

#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class HalvixButton;
class QLabel;
class QVBoxLayout;

// The date and time questions of the expiry; tests answer them directly.
struct CreateInvitePrompts {
  std::function<QCoro::Task<std::optional<QDate>>(QWidget*, HalvixPickers::DayPick)> pickDay;
  std::function<QCoro::Task<std::optional<QTime>>(QWidget*, HalvixPickers::TimePick)> pickTime;

  // The design's day and time dialogs unless replaced.
  static CreateInvitePrompts& current();
  static void reset();
};

// The white tile that carries an invitation's QR code.
class InviteQrTile final : public QWidget {
public:
  InviteQrTile(const QString& payload, int side, QWidget* parent = nullptr);
  const QImage& image() const { return m_image; }
  QSize sizeHint() const override { return {m_side + 2 * kPad, m_side + 2 * kPad}; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  static constexpr int kPad = 12;
  QImage m_image;
  int m_side;
};

class CreateInviteSheet final : public QWidget {
  Q_OBJECT
public:
  CreateInviteSheet(QList<AccessDeviceRef> devices, std::function<void()> done, QWidget* parent = nullptr);

  // Year unpadded, the rest two digits: "2026-03-14 23:59", local time.
  static QString expiryText(const QDateTime& local);

  const QStringList& selection() const { return m_selected; }
  const QString& level() const { return m_level; }
  const QString& channel() const { return m_channel; }
  const std::optional<QDateTime>& expiry() const { return m_expiry; }
  bool creating() const { return m_creating; }
  // Why the last create was refused, shown under the create button.
  const std::optional<QString>& refusal() const { return m_refusal; }
  const std::optional<Invitation>& created() const { return m_created; }

  // Ticking adds the device at the end of the selection, unticking removes it.
  void setTicked(const QString& deviceId, bool ticked);
  void clearExpiry();
  QCoro::Task<> pickExpiry();
  QCoro::Task<> create();
  void copy(const QString& value, const QString& name);
  // The sheet turns to the answer; it stays there until closed.
  void showAnswer(const Invitation& invitation);

private:
  void render();
  // Creating and a refusal change the form in place: rebuilt, the sheet
  // would lose where the user had scrolled to.
  void showCreating();
  void showRefusal(std::optional<QString> refusal);
  QWidget* buildForm();
  QWidget* buildResult(const Invitation& invitation);
  QWidget* copyRow(const QString& value, const QString& name, const QString& objectName);

  QList<AccessDeviceRef> m_devices;
  std::function<void()> m_done;
  QStringList m_selected;
  QString m_level = QStringLiteral("view");
  QString m_channel = QStringLiteral("link");
  std::optional<QDateTime> m_expiry;
  bool m_creating = false;
  std::optional<Invitation> m_created;
  std::optional<QString> m_refusal;
  QPointer<HalvixButton> m_createButton;
  QPointer<QLabel> m_refusalLine;
  QVBoxLayout* m_column = nullptr;
  QWidget* m_face = nullptr;
};
