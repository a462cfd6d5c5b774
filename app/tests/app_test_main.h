// Shared pieces of the window's tests: the settings store they use and a place for files.
#pragma once

#include <QSettings>
#include <QString>
#include <memory>

namespace tarvello::apptest {

// The store the program reads, redirected by the test main to a temporary folder of its own.
std::unique_ptr<QSettings> OpenSettings();
// Removes everything stored, as on a machine where the program never ran.
void ClearSettings();
// Path of a fixture below app/tests/data.
QString DataPath(const QString& name);

}  // namespace tarvello::apptest
