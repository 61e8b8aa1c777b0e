#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "hostkit/plugin_host.h"
#include "pcsc_rig.h"
#include "scripted_interaction.h"
#include "test_secrets.h"

// The program's private rig, the real device plug-in loaded through the host, and scripted dialogs.
class AppRigTest : public testsupport::PcscRigTest {
protected:
    void SetUp() override {
        testsupport::exportAdminCode();
        PcscRigTest::SetUp();
        m_host = std::make_unique<hostkit::PluginHost>();
        ASSERT_FALSE(m_host->loadPlugin(CARDBRIDGE_PATH, "ReaderConnectionPlugin").has_value());
    }

    ScriptedInteraction m_ui;
    std::unique_ptr<hostkit::PluginHost> m_host;
};
