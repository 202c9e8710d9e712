# Tests of the user-interface library.
vx_add_test(testtranslations SOURCES translationsfixture.qrc LIBS tessarynGui ENV LANGUAGE=fr_FR)
vx_add_test_variant(testtranslations traditionalchinese ENV LANGUAGE=zh_TW)

# Network information: a stand-in back end plays the system's signals.
vx_add_test(testnetworkinformation)

# Proxy set-up against the loopback forward proxy; the system lookup reads the
# proxy environment once per process: one registration per value.
vx_add_test(testclientproxy)
vx_add_test_variant(testclientproxy environmentproxy ENV http_proxy=http://proxy.invalid:3128)

# The connection validator against the loopback server; TESSARYN_TIMEOUT is read
# once per process: a short one lets a stalled status request time out.
vx_add_test(testconnectionvalidator)
vx_add_test_variant(testconnectionvalidator shorttimeout ENV TESSARYN_TIMEOUT=3)

# The network adapters of the sign-in against the loopback server.
vx_add_test(testnetworkadapters)

# The untrusted-certificate dialog answered under the offscreen platform, and
# the main window its callers reach through the application object.
vx_add_test(testtlserrordialog)

# The account state machine with real checks against the loopback server.
vx_add_test(testaccountstate)

# The status-address adapter, with the certificate question over the main window.
vx_add_test(testresolveurladapter)

# The OAuth sign-in and token refresh against the test server's OpenID Connect
# provider, the test playing the browser.
vx_add_test(testoauth)

# The access manager of an account with OAuth credentials: refusals and the
# bearer token by host, against the loopback server.
vx_add_test(testcredentialsaccessmanager)

# The OAuth credentials of an account: refresh, retry table, log-outs and the
# browser sign-in, against the loopback provider and a real Secret Service.
vx_add_test(testoauthcredentials KEYRING)
