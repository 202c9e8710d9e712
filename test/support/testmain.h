#pragma once

#include "childprocess.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

// The main function of every test program: runs a child scenario when the
// process was started for one, else the test object's tests under a QApplication
// (the tests run on the offscreen platform).
#define VX_TEST_MAIN(TestObject)                                                                                    \
    int main(int argc, char **argv)                                                                                 \
    {                                                                                                               \
        int scenarioExit = 0;                                                                                       \
        if (VXS::Test::ChildProcess::runScenarioIfRequested(argc, argv, &scenarioExit)) {                           \
            return scenarioExit;                                                                                    \
        }                                                                                                           \
        QApplication app(argc, argv);                                                                               \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                    \
        TestObject tc;                                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                  \
        return QTest::qExec(&tc, argc, argv);                                                                       \
    }
