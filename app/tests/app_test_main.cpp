// Test main of the window's tests: a QApplication, offscreen, with the user's settings out of
// reach.
#include "app_test_main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "app/config.h"
#include "app/mainform.h"

namespace tarvello::apptest {

// Each call makes a new object on the same user-scope store, owned by the caller. The path must
// have been redirected by then, because QSettings::setPath has no effect on objects that already
// exist.
std::unique_ptr<QSettings> OpenSettings() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QLatin1String(config::Organization),
                                       QLatin1String(config::Application));
}

void ClearSettings() {
    const std::unique_ptr<QSettings> settings = OpenSettings();
    settings->clear();
    // Writes the removal out at once.
    settings->sync();
}

QString DataPath(const QString& name) { return QStringLiteral(TARVELLO_APP_TEST_DATA "/") + name; }

}  // namespace tarvello::apptest

int main(int argc, char* argv[]) {
    // A platform already named in the environment is kept. The choice must be made before
    // QApplication is constructed, which reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QTemporaryDir settingsHome;
    // Stops before any test could touch settings outside the temporary folder.
    if (!settingsHome.isValid()) return 2;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsHome.path());
    QApplication application(argc, argv);
    tarvello::mainform::LoadFonts();
    tarvello::mainform::InstallRussianTranslations();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
