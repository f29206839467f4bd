// The main() of every test binary: isolates the XDG folders in a temporary home, then runs
// GoogleTest inside a Qt application (a QApplication for GUI tests).
#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QTemporaryDir>

#ifdef VX_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <cstdlib>

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!qEnvironmentVariableIsSet("VX_TEST_KEEP_XDG") && home.isValid()) {
        const QByteArray root = home.path().toLocal8Bit();
        ::setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
        ::setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
        ::setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestApplication app(argc, argv);
    // The application's diagnostics are off by default; tests read some of them.
    QLoggingCategory::setFilterRules(QStringLiteral("vextaro.*.debug=true"));
    return RUN_ALL_TESTS();
}
