/*
 * Collects test factories while static initialisers run, then picks one by the program's file name
 * and runs it under Qt Test. Registration fills one shared list before main starts; main reads it
 * only after a child scenario has had the chance to take over the process. Names must be unique,
 * since lookup stops at the first match.
 */
#include "testmain.h"

#include <QtCore/QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace VXS::Test {

namespace {
    struct RegisteredTest
    {
        QString name;
        TestPrograms::Create create;
        TestPrograms::SetSourcePath setSourcePath;
    };

    std::vector<RegisteredTest> &registeredTests()
    {
        // Built on first use, because registrations in other sources may run before this file's
        // own statics are initialised.
        static std::vector<RegisteredTest> tests;
        return tests;
    }

    const RegisteredTest *testNamed(const QString &name)
    {
        const auto &tests = registeredTests();
        // A lone test runs under whatever name the program has.
        if (tests.size() == 1) {
            return &tests.front();
        }
        for (const RegisteredTest &test : tests) {
            if (test.name == name) {
                return &test;
            }
        }
        return nullptr;
    }

    void reportUnknownTest(const QString &name)
    {
        fprintf(stderr, "this program holds no test named \"%s\"; run it as one of:\n", qUtf8Printable(name));
        for (const RegisteredTest &test : registeredTests()) {
            fprintf(stderr, "  %s\n", qUtf8Printable(test.name));
        }
    }
}

bool TestPrograms::add(const char *sourceFile, Create create, SetSourcePath setSourcePath)
{
    // Drops the folder and the last suffix: dir/testfoo.cpp registers as testfoo.
    const QString name = QFileInfo(QString::fromLocal8Bit(sourceFile)).completeBaseName();
    for (const RegisteredTest &test : registeredTests()) {
        if (test.name == name) {
            fprintf(stderr, "test %s is registered twice in this program\n", qUtf8Printable(name));
            std::abort();
        }
    }
    registeredTests().push_back({name, create, setSourcePath});
    return true;
}

int TestPrograms::main(int argc, char **argv)
{
    int scenarioExit = 0;
    if (ChildProcess::runScenarioIfRequested(argc, argv, &scenarioExit)) {
        return scenarioExit;
    }
    const QString name = QFileInfo(ChildProcess::programPath()).fileName();
    const RegisteredTest *test = testNamed(name);
    if (!test) {
        reportUnknownTest(name);
        return 2;
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // Declared after app, so the test object is destroyed while the QApplication still exists.
    const std::unique_ptr<QObject> testObject = test->create();
    test->setSourcePath();
    return QTest::qExec(testObject.get(), argc, argv);
}

} // namespace VXS::Test
