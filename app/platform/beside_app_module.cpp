/*
 * Finds the folder of the binary that holds this very code, loads the named module from there
 * through QLibrary and returns the requested symbol.
 */
#include "platform/beside_app_module.h"

#include <QDebug>
#include <QFileInfo>
#include <QLibrary>

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace BesideAppModule {

QFunctionPointer resolve(const QString& name, const char* symbol) {
  QString folder;
#ifndef _WIN32
  Dl_info info{};
  // The address of resolve() itself tells dladdr which binary to report.
  if (dladdr(reinterpret_cast<void*>(&resolve), &info) && info.dli_fname)
    folder = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
#endif
  // QLibrary leaves the module loaded when it goes: the process keeps it.
  QLibrary module(folder.isEmpty() ? name : folder + u'/' + name);
  const QFunctionPointer found = module.resolve(symbol);
  if (!found) qDebug().noquote() << "[Modules]" << name << "is not available:" << module.errorString();
  return found;
}

}  // namespace BesideAppModule
