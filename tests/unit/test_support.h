// Shared fixture for the host unit tests: a fresh simulated machine and an
// installer session per test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/com.h"
#include "sim/sim.h"

class SimTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        session = sim::newSession();
    }
    void TearDown() override {
        EXPECT_EQ(sim::openRegHandles(), 0u) << "registry handles left open";
        EXPECT_EQ(sim::openMsiHandles(), 0u) << "installer handles left open";
        EXPECT_EQ(sim::liveTaskMemBlocks(), 0u) << "task memory left allocated";
        EXPECT_EQ(sim::badTaskMemFrees(), 0u) << "task memory freed twice or never allocated";
        EXPECT_EQ(sim::liveRpcStrings(), 0u) << "RPC strings left allocated";
        EXPECT_EQ(sim::openLsaHandles(), 0u) << "LSA policy handles left open";
        EXPECT_EQ(sim::openCrtStreams(), 0u) << "C runtime streams left open";
    }
    MSIHANDLE session = 0;
};

// UTF-16 text as UTF-8, for test messages.
std::string utf8(const std::u16string& s);

// Every key below HKEY_LOCAL_MACHINE refuses the rights to write values and to
// create subkeys, as it does to a standard user.
void denyMachineWrites();
