// A GoogleTest fixture over the fake game: a fresh game before each test, and no fault left by the
// plug-in after it.
#pragma once

#include <gtest/gtest.h>

#include "fakegame/fakegame.h"

class FakeGameTest : public testing::Test {
protected:
    void SetUp() override { fakegame::Reset(); }
    void TearDown() override {
        for (const std::string& fault : fakegame::Game().faults) ADD_FAILURE() << "fake game fault: " << fault;
    }
    fakegame::State& game() { return fakegame::Game(); }
};
