// Handles, error texts, file times, start at log-in and the task-bar theme.

#include "common/registry.h"
#include "common/utility.h"

#include "support/testmain.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

using namespace VXS;

// Runs in a child process started from a copy of this program, because the start-up entry names
// the program that is running. The application object has to exist first: its file path is what
// the entry's Exec line is checked against.
VX_CHILD_SCENARIO(enableLaunchOnStartup)
{
    QCoreApplication app(argc, argv);
    Utility::setLaunchOnStartup(QStringLiteral("TessarynTest"), QStringLiteral("Pavoro Test"), true);
    return 0;
}

// Start-up entries and registry values outlast a test slot, so the slots that write them remove
// them at their end; others rely on finding none.
class TestWinUtility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Covers a default-constructed handle and one built from the invalid value. Neither may reach
    // a closer, whether through close() or the destructor.
    void invalidHandlesCloseNothing()
    {
        int closes = 0;
        {
            Utility::Handle none;
            QVERIFY(!none);
            none.close();
        }
        {
            // The closer is supplied on purpose: only a handle that checks its value before
            // closing leaves the counter at 0.
            Utility::Handle invalid(Utility::Handle::InvalidHandleValue, [&](int) { ++closes; });
            QVERIFY(!invalid);
        }
        QCOMPARE(closes, 0);
    }

    // The 5 is just a number to record, not an open descriptor. An explicit close() must leave the
    // handle invalid, so that the destructor at the end of the scope does not add a second 5 to
    // the list.
    void validHandleClosesExactlyOnce()
    {
        QList<int> closed;
        {
            Utility::Handle h(5, [&](int fd) { closed.append(fd); });
            QVERIFY(h);
            QCOMPARE(int(h), 5);
            h.close();
            QVERIFY(!h);
        }
        QCOMPARE(closed, QList<int>{5});
    }

    // No closer is passed, so this exercises the default one on a real descriptor. fcntl with
    // F_GETFD succeeds while the descriptor is open and returns -1 once it is closed.
    void handleOwnsARealDescriptor()
    {
        const int fd = ::open("/dev/null", O_RDONLY);
        QVERIFY(fd >= 0);
        {
            Utility::Handle h(fd);
            QVERIFY(::fcntl(fd, F_GETFD) != -1);
        }
        QCOMPARE(::fcntl(fd, F_GETFD), -1);
    }

    void moveTransfersOwnership()
    {
        QList<int> closed;
        auto closer = [&](int fd) { closed.append(fd); };
        {
            Utility::Handle a(1, closer);
            // Move construction empties the source. If "a" kept its value, both destructors would
            // run the closer and the list would hold 1 twice.
            Utility::Handle b(std::move(a));
            QVERIFY(!a);
            QVERIFY(b);
            QCOMPARE(int(b), 1);
        }
        QCOMPARE(closed, QList<int>{1});

        closed.clear();
        {
            Utility::Handle source(2, closer);
            {
                Utility::Handle target(3, closer);
                // Move assignment swaps the two values and closes nothing at this point. The
                // target closes 2 at the end of the inner scope; the source, now holding 3, closes
                // that at the end of the outer one.
                target = std::move(source);
                QCOMPARE(int(target), 2);
                // The source now holds the target's old handle.
                QCOMPARE(int(source), 3);
            }
            QCOMPARE(closed, QList<int>{2});
        }
        QCOMPARE(closed, (QList<int>{2, 3}));
    }

    // The code is printed as signed hexadecimal: 32 gives 20, and 0x80070005, negative as a
    // qint32, gives -7ff8fffb, since 0x100000000 - 0x80070005 = 0x7ff8fffb.
    void formatWinError_data()
    {
        QTest::addColumn<qint32>("code");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("access denied") << qint32(5) << QStringLiteral("WindowsError: 5: ");
        QTest::newRow("sharing violation") << qint32(32) << QStringLiteral("WindowsError: 20: ");
        QTest::newRow("hresult") << qint32(0x80070005) << QStringLiteral("WindowsError: -7ff8fffb: ");
        // The number in the text is the offset of the low word from 0x200: 0x205 - 0x200 = 5.
        QTest::newRow("idispatch") << qint32(0x80040205) << QStringLiteral("WindowsError: -7ffbfdfb: IDispatch error #5");
        QTest::newRow("unknown") << qint32(0x80001234) << QStringLiteral("WindowsError: -7fffedcc: Unknown error 0x80001234");
    }

    void formatWinError()
    {
        QFETCH(qint32, code);
        QFETCH(QString, prefix);
        const QString text = Utility::formatWinError(code);
        QVERIFY2(text.startsWith(prefix), qPrintable(text));
        // For the one-digit code this shows that a message follows the prefix, which row "access
        // denied" does not spell out.
        QVERIFY(text.size() > QStringLiteral("WindowsError: 5: ").size());
        // Windows ends its system messages with a line break, which must not reach the formatted
        // text.
        QVERIFY(!text.endsWith(QLatin1Char('\n')));
        QVERIFY(!text.endsWith(QLatin1Char('\r')));
    }

    void fileTimes()
    {
        LARGE_INTEGER li;
        Utility::UnixTimeToLargeIntegerFiletime(0, &li);
        // A FILETIME counts steps of 100 ns from 1601, Unix time counts seconds from 1970. The gap
        // is 11644473600 s, times 10000000 steps per second.
        QCOMPARE(li.QuadPart, Q_INT64_C(116444736000000000));

        FILETIME ft;
        Utility::UnixTimeToFiletime(1700000000, &ft);
        LARGE_INTEGER back;
        Utility::FiletimeToLargeIntegerFiletime(&ft, &back);
        // A FILETIME holds two 32-bit halves, so the way back also checks that they are joined in
        // the right order. The expected value is 13344473600 s * 10000000 = 133444736000000000.
        QCOMPARE(back.QuadPart, (Q_INT64_C(1700000000) + Q_INT64_C(11644473600)) * 10000000);
    }

    void launchOnStartup()
    {
        const QString app = QStringLiteral("TessarynTest");
        const QString entry = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/autostart/TessarynTest.desktop");
        // Without this check, an entry left from elsewhere could make the next assertions pass by
        // itself.
        QVERIFY(!Utility::hasLaunchOnStartup(app));

        Utility::setLaunchOnStartup(app, QStringLiteral("Pavoro Test"), true);
        QVERIFY(Utility::hasLaunchOnStartup(app));
        QFile f(entry);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
        // The line breaks on both sides make this match a whole line, not part of a longer value.
        QVERIFY(text.contains(QStringLiteral("\nName=Pavoro Test\n")));
        QVERIFY(text.contains(QStringLiteral("\nExec=\"%1\"\n").arg(QCoreApplication::applicationFilePath())));
        // The user's own entry must not be taken for a machine-wide one.
        QVERIFY(!Utility::hasSystemLaunchOnStartup(app));

        Utility::setLaunchOnStartup(app, QStringLiteral("Pavoro Test"), false);
        QVERIFY(!Utility::hasLaunchOnStartup(app));
        // Switching off deletes the file; an entry that is merely marked hidden would not do.
        QVERIFY(!QFile::exists(entry));
        QVERIFY(!Utility::hasSystemLaunchOnStartup(app));
    }

    void systemLaunchOnStartupReadsTheConfigDirs_data()
    {
        // Entries per machine-wide folder: absent, enabled or hidden.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("relativeFirst");
        QTest::addColumn<bool>("expected");
        QTest::newRow("none") << "absent" << "absent" << false << false;
        QTest::newRow("in the second folder") << "absent" << "enabled" << false << true;
        QTest::newRow("in the first folder") << "enabled" << "absent" << false << true;
        // The first folder that has an entry decides. Its hidden entry ends the search, so the
        // enabled one behind it does not count.
        QTest::newRow("hidden in the first overrides the second") << "hidden" << "enabled" << false << false;
        // The first folder is listed by its bare name, "first". Its entry is enabled, so a result
        // of true would mean that the name was resolved against the current folder.
        QTest::newRow("a relative folder is no folder") << "enabled" << "absent" << true << false;
    }
    void systemLaunchOnStartupReadsTheConfigDirs()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, relativeFirst);
        QFETCH(bool, expected);
        // Looking is quiet, also where there is nothing to find.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("No file name specified")));
        QTemporaryDir dir;
        // Returns whether the folder is in the wanted state. For "absent" nothing is written and
        // not even the folder is created.
        const auto writeEntry = [](const QString &folder, const QString &kind) {
            if (kind == QLatin1String("absent")) {
                return true;
            }
            QDir().mkpath(folder + QStringLiteral("/autostart"));
            QFile f(folder + QStringLiteral("/autostart/TessarynTest.desktop"));
            const QByteArray hidden = kind == QLatin1String("hidden") ? "Hidden=true\n" : "";
            return f.open(QIODevice::WriteOnly) && f.write("[Desktop Entry]\nType=Application\n" + hidden) > 0;
        };
        const QString firstDir = dir.filePath(QStringLiteral("first"));
        QVERIFY(writeEntry(firstDir, first));
        QVERIFY(writeEntry(dir.filePath(QStringLiteral("second")), second));
        // A relative name that would find the entry from the current folder.
        const QString previousCwd = QDir::currentPath();
        // The current folder and the variable set below belong to the whole process, so both must
        // be put back before the slot ends.
        QVERIFY(QDir::setCurrent(dir.path()));
        const QString listed = (relativeFirst ? QStringLiteral("first") : firstDir) + QStringLiteral(":") + dir.filePath(QStringLiteral("second"));
        qputenv("XDG_CONFIG_DIRS", listed.toLocal8Bit());

        // The answer is kept and compared only after the clean-up: a failing QCOMPARE returns at
        // once and would leave the changed environment to later slots.
        const bool found = Utility::hasSystemLaunchOnStartup(QStringLiteral("TessarynTest"));
        qunsetenv("XDG_CONFIG_DIRS");
        QDir::setCurrent(previousCwd);
        QCOMPARE(found, expected);
        QVERIFY(!Utility::hasLaunchOnStartup(QStringLiteral("TessarynTest")));
    }

    void launchOnStartupQuotesTheProgramPath()
    {
        // A program folder with the characters that an Exec line gives a meaning to.
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("100% \"$x\\"));
        QVERIFY(QDir().mkpath(folder));
        const QString program = folder + QStringLiteral("/client");
        // QFile::copy also copies the permissions, so the copy can be run.
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable tells the copied program which scenario to run. The rest of the environment
        // is passed on unchanged, so the child writes to the same configuration folder that is
        // read below.
        env.insert(QStringLiteral("VX_TEST_CHILD_SCENARIO"), QStringLiteral("enableLaunchOnStartup"));
        child.setProcessEnvironment(env);
        child.start(program, {});
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitCode(), 0);

        QFile f(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/TessarynTest.desktop"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // Quoted: '"', '$' and '\' get a backslash, every backslash is doubled for
        // the string value, and a literal '%' is written "%%".
        const QString expected = QStringLiteral("\nExec=\"") + dir.path() + QStringLiteral("/100%% \\\\\"\\\\$x\\\\\\\\/client\"\n");
        // Traced for one character: the backslash is first escaped to two, and doubling each of
        // those for the string value gives four. The quote becomes \" and then \\", with two
        // backslashes in the file.
        QVERIFY2(text.contains(expected), qPrintable(text + QStringLiteral("\nexpected: ") + expected));
        // Removes the entry that the child wrote, so that it does not show up as enabled in
        // another test.
        Utility::setLaunchOnStartup(QStringLiteral("TessarynTest"), QString(), false);
    }

    // The value says whether the light theme is in use, so the answer is its reverse: 1 means not
    // dark, 0 means dark. An absent value counts as dark, both before the first write and after
    // the removal.
    void darkSystrayFollowsTheStore()
    {
        const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");
        QVERIFY(Utility::hasDarkSystray()); // no value: dark
        Registry::setValue(key, QStringLiteral("SystemUsesLightTheme"), 1);
        QVERIFY(!Utility::hasDarkSystray());
        Registry::setValue(key, QStringLiteral("SystemUsesLightTheme"), 0);
        QVERIFY(Utility::hasDarkSystray());
        Registry::removeValue(key, QStringLiteral("SystemUsesLightTheme"));
        QVERIFY(Utility::hasDarkSystray());
    }
};

VX_TEST_MAIN(TestWinUtility)
#include "testwinutility.moc"
