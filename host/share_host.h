#pragma once

// The desktop's share target. Files named on the command line (paths or
// file: URLs, as a file manager passes them through the desktop entry's %U)
// and halvix://shared?text=... links become a share of the application: each
// regular file of 1 byte to 10 MiB is copied into the user's private share
// folder (0600) and named and typed there. The launch's own share is
// answered once to "getInitialShare"; shares that later launches hand over
// reach the application as answers to its waiting "onShared" call.

#include "platform/engine_api.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class HostShare final : public QObject {
public:
  static HostShare& instance();

  // Whether `arguments` hold anything to share (an existing file or a shared link).
  static bool hasShare(const QStringList& arguments);
  // The share map of `arguments`, the files copied into `folder`; empty when
  // nothing passes.
  static QVariantMap shareFromArguments(const QStringList& arguments, const QString& folder);
  // <the user's cache>/halvix_share, made 0700 when missing.
  static QString shareFolder();
  // The line a later launch hands over, and its reading by the running one.
  static QString handOffLine(const QStringList& arguments);
  static bool isHandOffLine(const QString& line);

  void setInitialShare(QVariantMap share) { m_initial = std::move(share); }
  // A later launch's arguments, read from its hand-off line.
  void receive(const QString& line);

  void attach(Engine* engine);
  void detach();

private:
  HostShare() = default;
  void answerWaiting();

  QVariantMap m_initial;
  bool m_initialAsked = false;
  QVariantList m_queue;
  std::unique_ptr<MethodResult> m_waiting;
};
