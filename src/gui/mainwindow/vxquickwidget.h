#pragma once

#include "gui/tessaryngui_export.h"

#include <QtQml/QJSEngine>
#include <QtQml/qqmlregistration.h>
#include <QtQuickWidgets/QQuickWidget>

namespace VXS::QmlUtils {

/**
 * The host of every QML view of the client. It hands the view itself
 * ("vxQuickWidget") and a context object ("vxContext"), installs the icon
 * provider "Tessaryn", passes keyboard focus between the widget focus chain
 * and the view, and ends the program when a view does not load: the views are
 * compiled in, so a broken one is a broken build, never a user's problem.
 */
class TESSARYN_GUI_EXPORT VXQuickWidget : public QQuickWidget
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged FINAL)
    Q_PROPERTY(QWidget *parentFocusWidget READ parentFocusWidget WRITE setParentFocusWidget FINAL)
    QML_ELEMENT
    QML_UNCREATABLE("C++")

public:
    explicit VXQuickWidget(QWidget *parent = nullptr);

    /**
     * Prepares the engine and loads the view. The focus widget must offer the
     * invokable methods focusNext and focusPrevious, which the view calls when
     * Tab or Backtab leave it. Under CppOwnership the scene is emptied as soon
     * as the context object dies.
     */
    void setVXContext(const QUrl &source, QWidget *focusWidget, QObject *contextObject, QJSEngine::ObjectOwnership ownership);
    /** The same with the widget as focus widget and context object, owned by C++. */
    void setVXContext(const QUrl &source, QWidget *contextWidget);

    QWidget *parentFocusWidget() const { return _parentFocusWidget; }
    void setParentFocusWidget(QWidget *widget);

Q_SIGNALS:
    /** Focus entered by Tab: the view focuses its first item. */
    void focusFirst();
    /** Focus entered by Backtab: the view focuses its last item. */
    void focusLast();
    void enabledChanged();

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void failOnErrors();

    QWidget *_parentFocusWidget = nullptr;
};

} // namespace VXS::QmlUtils
