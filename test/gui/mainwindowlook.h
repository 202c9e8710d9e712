#pragma once

#include "gui/mainwindow/notificationbadgebutton.h"
#include "gui/mainwindow/settingsdialog.h"

#include <QtGui/QPalette>
#include <QtQuickWidgets/QQuickWidget>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

namespace VXS::Test {

/** The parts of a real main window that the tests of its look reach by object name. */
inline QQuickWidget *quickHostOf(const SettingsDialog *window)
{
    return window->findChild<QQuickWidget *>(QStringLiteral("quickWidget"));
}

inline QStackedWidget *pageStackOf(const SettingsDialog *window)
{
    return window->findChild<QStackedWidget *>(QStringLiteral("stack"));
}

/** The bell among the header's tools. */
inline NotificationBadgeButton *bellOf(const SettingsDialog *window)
{
    const auto tools = window->findChildren<QPushButton *>(QStringLiteral("pavoroHeaderTool"));
    for (auto *tool : tools) {
        if (auto *found = dynamic_cast<NotificationBadgeButton *>(tool)) {
            return found;
        }
    }
    return nullptr;
}

/** Shows the window at its usual size and waits until it is active, so that its shortcuts and focus work. */
inline bool showActive(SettingsDialog *window)
{
    window->resize(1280, 820);
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

/** Plays a system palette around the window colour, its texts readable on it. */
inline void setSystemWindowColour(const QColor &colour)
{
    const QColor text = colour.lightness() < 128 ? QColor(0xE8, 0xE8, 0xE8) : QColor(0x20, 0x20, 0x20);
    QPalette palette = QGuiApplication::palette();
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
        palette.setColor(role, colour);
    }
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(role, text);
    }
    QApplication::setPalette(palette);
}

} // namespace VXS::Test
