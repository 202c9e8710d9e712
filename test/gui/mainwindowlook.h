#pragma once

#include "gui/mainwindow/notificationbadgebutton.h"
#include "gui/mainwindow/pavorostylesheet.h"
#include "gui/mainwindow/settingsdialog.h"

#include <QtGui/QPalette>
#include <QtQuickWidgets/QQuickWidget>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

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

/**
 * Makes the window a stand-in for the main window around its Sync page: the
 * main window's sheet, the page stack, and in it the page (returned), so that
 * what is laid on the page looks as it does there.
 */
inline QWidget *syncPageIn(QWidget &window, bool dark)
{
    window.setStyleSheet(PavoroStyleSheet::styleSheet(dark));
    auto *stack = new QStackedWidget(&window);
    stack->setObjectName(QStringLiteral("stack"));
    auto *syncPage = new QWidget(stack);
    syncPage->setProperty("pavoroSync", true);
    stack->addWidget(syncPage);
    (new QVBoxLayout(&window))->addWidget(stack);
    return syncPage;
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
