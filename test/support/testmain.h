#pragma once

#include "childprocess.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <memory>

namespace VXS::Test {

/**
 * The tests of one test program. Several closely related tests share one
 * executable (it is built and linked once), with a link named after each test;
 * the program runs the test whose name it was started under.
 */
class TestPrograms
{
public:
    using Create = std::unique_ptr<QObject> (*)();
    using SetSourcePath = void (*)();

    /** Registers the test of the source file; use VX_TEST_MAIN instead of calling this. */
    static bool add(const char *sourceFile, Create create, SetSourcePath setSourcePath);

    /**
     * The main function of every test program: runs a child scenario when the
     * process was started for one, else the tests of the test object named by the
     * program's file name (the only one, when the program holds one) under a
     * QApplication on the offscreen platform.
     */
    static int main(int argc, char **argv);
};

} // namespace VXS::Test

#define VX_TEST_MAIN_CONCAT_(a, b) a##b
#define VX_TEST_MAIN_CONCAT(a, b) VX_TEST_MAIN_CONCAT_(a, b)

// Registers the test object of this source under the source's base name, the
// name of its test program.
#define VX_TEST_MAIN(TestObject)                                                                                    \
    static const bool VX_TEST_MAIN_CONCAT(vxTestRegistered_, __COUNTER__) = VXS::Test::TestPrograms::add(            \
        __FILE__, [] { return std::unique_ptr<QObject>(new TestObject); }, [] { QTEST_SET_MAIN_SOURCE_PATH });
