#pragma once
// The service pages' tests: the binding world with a simulated machine built
// in its folder. Shell commands go to a fake runner.

#include "ui/tests/pages/PageFixture.h"

#include "machine/core/NMachine.h"
#include "nutils/system/NCommandRunner.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <filesystem>
#include <memory>

using PageTest::RoundTrip;

class ServicePageTest : public BindingFixture {
protected:
    void SetUp() override
    {
        BindingFixture::SetUp();
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        folder.WriteFile("setup/machine.xml", "<?xml version=\"1.0\"?>\n<root>\n<hardware>\n"
                                              "<SimulationMode valid=\"yes\" empty=\"no\">true</SimulationMode>\n"
                                              "</hardware>\n</root>\n");
        machine = std::make_unique<NMachine>(false);
        StartInbound();
    }
    void TearDown() override
    {
        machine.reset();
        std::filesystem::current_path(previousFolder);
        BindingFixture::TearDown();
    }

    std::shared_ptr<NUtils::NFakeCommandRunner> runner = std::make_shared<NUtils::NFakeCommandRunner>();
    NUtils::NScopedCommandRunner scoped{runner};
    std::filesystem::path previousFolder;
    std::unique_ptr<NMachine> machine;
};
