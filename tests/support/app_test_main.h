#pragma once

#include "app/app_startup.h"

#include <QGuiApplication>
#include <QTest>

// main() of a UI test of the app's screens: the toolkit prepared before the
// application exists, as the app prepares it (OpenGL through EGL, the text
// from the platform's glyphs, the picture atlas's size), so that what is
// tested and photographed is what the app shows.
#define VELNORA_APP_TEST_MAIN(TestClass)                                                           \
    int main(int argc, char **argv)                                                               \
    {                                                                                             \
        velnora::AppStartup::prepareToolkit();                                                    \
        QGuiApplication app(argc, argv);                                                          \
        TestClass test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                \
        return QTest::qExec(&test, argc, argv);                                                   \
    }
