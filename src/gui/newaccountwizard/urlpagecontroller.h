#pragma once

#include "urlpageresults.h"
#include "wizardpagevalidator.h"

#include "gui/tessaryngui_export.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QLabel;
class QLineEdit;
class QWizardPage;

namespace VXS {

class AccessManager;

/**
 * The first page of the new-account wizard: turns the typed address into an
 * https base URL and finds out how to sign in there, by WebFinger or by the
 * status document and the bearer challenge.
 */
class TESSARYN_GUI_EXPORT UrlPageController : public QObject, public WizardPageValidator
{
    Q_OBJECT

public:
    UrlPageController(QWizardPage *page, AccessManager *accessManager, QObject *parent = nullptr);

    bool validate() override;

    /** The address field's text as the https address to test; invalid when it does not parse. */
    QUrl normalizedUrl() const;
    /** Puts the text into the address field without the field's signals. */
    void setUrl(const QString &text);

Q_SIGNALS:
    void success(const VXS::UrlPageResults &results);
    void failure(const VXS::UrlPageResults &results);

private:
    void buildPage();
    void applyPresetAddress();
    bool validateUrl(const QUrl &url);
    bool resolveByStatus(const QUrl &url);
    void setErrorMessage(const QString &message);
    bool succeed();

    QPointer<QWizardPage> _page;
    QPointer<AccessManager> _accessManager;
    QPointer<QLabel> _instructionLabel;
    QPointer<QLineEdit> _urlField;
    QPointer<QLabel> _errorLabel;
    UrlPageResults _results;
};

} // namespace VXS
