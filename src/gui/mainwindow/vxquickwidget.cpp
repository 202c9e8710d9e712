#include "vxquickwidget.h"

#include "resources/coreimageprovider.h"

#include <QtCore/QDebug>
#include <QtCore/QTimer>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtWidgets/QMessageBox>

namespace VXS::QmlUtils {

namespace {
    // The engine of this Qt does not look for modules in the resource tree's
    // standard place, where the client's modules keep their qmldir files.
    void addResourceImportPath(QQmlEngine *engine)
    {
        const QString resourceModules = QStringLiteral("qrc:/qt/qml");
        if (!engine->importPathList().contains(resourceModules)) {
            engine->addImportPath(resourceModules);
        }
    }
}

VXQuickWidget::VXQuickWidget(QWidget *parent)
    : QQuickWidget(parent)
{
}

void VXQuickWidget::setVXContext(const QUrl &source, QWidget *focusWidget, QObject *contextObject, QJSEngine::ObjectOwnership ownership)
{
    if (ownership == QJSEngine::CppOwnership) {
        // The view binds to the object: it must not outlive it by a single evaluation.
        connect(contextObject, &QObject::destroyed, this, [this] { setSource(QUrl()); }, Qt::DirectConnection);
    }
    rootContext()->setContextProperty(QStringLiteral("vxQuickWidget"), this);
    rootContext()->setContextProperty(QStringLiteral("vxContext"), contextObject);
    QJSEngine::setObjectOwnership(contextObject, ownership);
    engine()->addImageProvider(QStringLiteral("Tessaryn"), new Resources::CoreImageProvider);
    addResourceImportPath(engine());
    setResizeMode(QQuickWidget::SizeRootObjectToView);
    _parentFocusWidget = focusWidget;
    setSource(source);
    if (!errors().isEmpty()) {
        failOnErrors();
    }
}

void VXQuickWidget::setVXContext(const QUrl &source, QWidget *contextWidget)
{
    setVXContext(source, contextWidget, contextWidget, QJSEngine::CppOwnership);
}

void VXQuickWidget::setParentFocusWidget(QWidget *widget)
{
    if (_parentFocusWidget != widget) {
        _parentFocusWidget = widget;
    }
}

bool VXQuickWidget::event(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // Inside setEnabled the children are not updated yet: tell QML once the change is complete.
        QTimer::singleShot(0, this, &VXQuickWidget::enabledChanged);
    }
    return QQuickWidget::event(event);
}

void VXQuickWidget::focusInEvent(QFocusEvent *event)
{
    switch (event->reason()) {
    case Qt::TabFocusReason:
        Q_EMIT focusFirst();
        break;
    case Qt::BacktabFocusReason:
        Q_EMIT focusLast();
        break;
    default:
        break;
    }
    QQuickWidget::focusInEvent(event);
}

void VXQuickWidget::failOnErrors()
{
    QString text;
    QDebug(&text) << errors();
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("QML Error"), text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->exec();
    qFatal("A qml error occured %s", text.toLocal8Bit().constData());
}

} // namespace VXS::QmlUtils
