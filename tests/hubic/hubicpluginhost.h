// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef HUBICPLUGINHOST_H
#define HUBICPLUGINHOST_H

#include "fakebrowser.h"
#include "fakehubicservice.h"
#include "testsettings.h"

#include "cloudfile.h"
#include "serverinterface.h"

#include <memory>

// The hubicstore plug-in loaded as a host loads it, with settings of its
// own, the fake browser, and the fake hubiC API given, which hands out the
// object store's endpoint and token. The provider is the library's one root
// object and its flow lives as long: a test program makes one and keeps it.
class HubicPluginHost
{
public:
    explicit HubicPluginHost(std::unique_ptr<FakeHubicService> hubic);
    ~HubicPluginHost();

    HubicPluginHost(const HubicPluginHost &) = delete;
    HubicPluginHost &operator=(const HubicPluginHost &) = delete;

    // Starts the fake API, points the plug-in's settings at it and loads the
    // plug-in; false with the reason otherwise.
    bool start(QString *error);

    ServerInterface *server() const { return m_server; }
    FakeHubicService &hubic() const { return *m_hubic; }
    FakeBrowser &browser() const { return *m_browser; }

    // A new device for the path, kept until the next one or dropDevice();
    // null when the provider gives none.
    CloudFile *device(const QString &path);
    CloudFile *currentDevice() const { return m_device.get(); }
    void dropDevice();

private:
    TestSettings m_settings;
    std::unique_ptr<FakeHubicService> m_hubic;
    std::unique_ptr<FakeBrowser> m_browser;
    ServerInterface *m_server = nullptr;
    std::unique_ptr<CloudFile> m_device;
};

#endif // HUBICPLUGINHOST_H
