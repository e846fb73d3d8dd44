// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "hubicpluginhost.h"

#include "hubictestsupport.h"
#include "testhost.h"

#include <QSettings>

// Holds the fake services and the one current device around a loaded plug-in. start() must have
// succeeded before device() is called, since device() asks the loaded server interface for each
// CloudFile.
HubicPluginHost::HubicPluginHost(std::unique_ptr<FakeHubicService> hubic)
    : m_hubic(std::move(hubic))
    , m_browser(std::make_unique<FakeBrowser>())
{
}

HubicPluginHost::~HubicPluginHost() = default;

bool HubicPluginHost::start(QString *error)
{
    if (!m_hubic->listen()) {
        *error = QStringLiteral("the fake hubiC API cannot listen");
        return false;
    }
    // Written before the load, so the address is in place whenever the plug-in reads it.
    QSettings().setValue(QStringLiteral("hubic/oauth/apiUrl"), m_hubic->apiUrl().toString());
    m_server = TestHost::loadAs<ServerInterface>(QStringLiteral("hubicstore"),
                                                 QStringLiteral("org.korvanel.hubicinterface"),
                                                 QStringLiteral("HubicServer"), error);
    return m_server;
}

CloudFile *HubicPluginHost::device(const QString &path)
{
    // The old device is deleted here, so pointers from earlier calls end.
    m_device.reset(m_server->cloudFile(hubicUrl(path)));
    return m_device.get();
}

void HubicPluginHost::dropDevice()
{
    m_device.reset();
}
