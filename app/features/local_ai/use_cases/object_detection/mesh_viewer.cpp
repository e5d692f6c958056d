/*
 * Reads a mesh away from the UI thread and shows a spinner, the scene or a message, depending on
 * how far that has come. The constructor and setMesh() start load(), which waits for the
 * background pool, stores a mesh or an error and calls render() to bring the widgets in line. A
 * generation number lets a newer load discard the result of an older one that is still running.
 */
#include "features/local_ai/use_cases/object_detection/mesh_viewer.h"

#include "core/design_system/widgets/halvix_feedback.h"
#include "core/runtime/async.h"
#include "l10n/keys/local.h"
#include "core/runtime/background_pool.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <stdexcept>
#include <string_view>

namespace localai {
namespace {

struct MeshRead {
  std::optional<ColoredMesh> mesh;
  QString error;
};

// Turns an exception into a value, so that load() can test whether the result is still wanted
// before it looks at success or failure.
MeshRead readMeshInWorker(const QString& path) {
  try {
    return {readColoredObjFile(path), {}};
  } catch (const std::exception& e) {
    return {std::nullopt, QString::fromUtf8(e.what())};
  }
}

}  // namespace

ColoredMesh readColoredObjFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error(QStringLiteral("Cannot open file, path = '%1' (%2)").arg(path, file.errorString()).toStdString());
  const QByteArray text = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw std::runtime_error(QStringLiteral("Cannot read file, path = '%1' (%2)").arg(path, file.errorString()).toStdString());
  return coloredObjToMesh(std::string_view(text.constData(), std::size_t(text.size())));
}

MeshViewer::MeshViewer(Mesh3DResult mesh, QWidget* parent) : QWidget(parent), m_mesh(std::move(mesh)) {
  setObjectName(QStringLiteral("mesh-viewer"));
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_spinner = new HalvixSpinner(28);
  m_spinner->setObjectName(QStringLiteral("mesh-viewer-progress"));
  m_layout->addWidget(m_spinner, 1, Qt::AlignCenter);
  m_message = new QLabel;
  m_message->setObjectName(QStringLiteral("mesh-viewer-message"));
  m_message->setTextFormat(Qt::PlainText);
  m_message->setAlignment(Qt::AlignCenter);
  m_message->setWordWrap(true);
  m_layout->addWidget(m_message, 1);
  render();
  fireAndForget(load(), QStringLiteral("localAi.mesh.load"));
}

MeshViewer::~MeshViewer() = default;

void MeshViewer::setMesh(const Mesh3DResult& mesh) {
  const bool samePath = mesh.meshPath == m_mesh.meshPath;
  m_mesh = mesh;
  if (samePath) return;
  // Mesh and error are cleared before render(), which then removes the old scene and shows the
  // spinner until the new file has been read.
  m_loadedMesh.reset();
  m_loadError.reset();
  m_loadErrorText.reset();
  render();
  fireAndForget(load(), QStringLiteral("localAi.mesh.load"));
}

QCoro::Task<> MeshViewer::load() {
  QPointer<MeshViewer> self(this);
  const int generation = ++m_generation;
  const QString path = m_mesh.meshPath;
  ++m_reads;
  QFuture<MeshRead> reading = QtConcurrent::run(&backgroundPool(), readMeshInWorker, path);
  const MeshRead read = co_await reading;
  // The viewer may be deleted during the read, so the pointer is tested before any member. If a
  // second path is set while the first is being read, the first load resumes with 1 against a
  // counter of 2 and is dropped.
  if (!self || generation != m_generation) co_return;
  if (!read.mesh) {
    m_loadError = LoadError::loadFailed;
    m_loadErrorText = read.error;
  } else if (read.mesh->isDrawable()) {
    m_loadedMesh = *read.mesh;
  } else {
    m_loadError = LoadError::unreadable;
  }
  render();
  Q_EMIT loaded();
}

void MeshViewer::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  if (m_scene && !m_loadedMesh) {
    // Resetting the scene does not delete its widget, so both are removed here, the widget first
    // because the scene is needed to reach it.
    delete m_scene->widget();
    m_scene.reset();
  }
  if (m_loadedMesh && !m_scene) {
    m_scene = MeshScene::create(*m_loadedMesh);
    m_layout->addWidget(m_scene->widget(), 1);
  }
  m_spinner->setVisible(!m_loadedMesh && !m_loadError);
  m_message->setVisible(m_loadError.has_value());
  if (m_loadError == LoadError::unreadable) m_message->setText(t.text(tx::localAiVisionMeshUnreadable));
  if (m_loadError == LoadError::loadFailed) m_message->setText(t.text(tx::localAiVisionMeshLoadFailed, m_loadErrorText.value_or(QString())));
}

}  // namespace localai
