#pragma once

#include "gui/tessaryngui_export.h"

#include <QtWidgets/QWidget>

namespace VXS {

class CredentialManager;

namespace Ui {
    class NetworkSettings;
}

/**
 * The network section of the settings window: the switch that pauses syncing on
 * metered connections, and the proxy (none, the system's, or a manual HTTP(S)
 * or SOCKS5 proxy with optional authentication).
 *
 * Every change is stored at once and applied to the application, every folder
 * and every account. The proxy password lives in the credential store under the
 * client's own scope; this page is its only reader, so the application's proxy
 * gets the password when the page is built and on every save.
 */
class TESSARYN_GUI_EXPORT NetworkSettings : public QWidget
{
    Q_OBJECT

public:
    explicit NetworkSettings(QWidget *parent = nullptr);
    ~NetworkSettings() override;

private Q_SLOTS:
    void saveProxySettings();
    void saveMeteredSettings();
    void checkEmptyProxyHost();
    void checkAccountLocalhost();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadProxySettings();
    /** A password kept in the settings file by older versions goes to the credential store; empty when there was none. */
    QString migrateLegacyPassword();
    void readStoredPassword();
    void applyEditionLook();
    void setUpMeteredSwitch();
    void connectSaving();
    static void removeBandwidthLimits();
    bool usesEditionLook() const;

    CredentialManager *_credentialManager;
    Ui::NetworkSettings *_ui;
};

} // namespace VXS
