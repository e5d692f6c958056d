#pragma once

// Opens the test dialog of one model on one host: the engine (id and
// label), the model, the host's device id and whether the host is this
// computer. Completes when the dialog closes.

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

class TestModelDialog {
public:
  static QCoro::Task<> show(QWidget* context, QString engineId, QString engineLabel, QString modelId,
                            QString hostDeviceId, bool isLocal);
};
