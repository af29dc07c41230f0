// A fresh run of the game on the headless kit: process-wide tables emptied, stand-in data files
// in a scratch folder, and the script the test gives.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game.h"
#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "tests/support/fixtures.h"
#include "tests/support/game_harness.h"

class GameRunTest : public ::testing::Test {
  protected:
    void SetUp() override { fixtures::WriteStandInGameData(); }

    // A fresh program run: empty process-wide tables, a new terrain and the headless kit reset.
    static void PrepareRun(headless::Script* script, bool failStart = false) {
        headless::Options options;
        options.script = script;
        options.failStart = failStart;
        harness::PrepareFreshRun(options);
    }

    // Runs a whole program life as the entry point does, with the given script.
    int RunGame(headless::Script* script, bool failStart = false) {
        PrepareRun(script, failStart);
        auto game = std::make_unique<CGame>();
        const int result = game->Run();
        lastState = game->screenState;
        return result;
    }

    // The sound starts and stops as "p<handle>m<mode>" and "s<handle>".
    static std::vector<std::string> SoundLog() {
        std::vector<std::string> log;
        for (const auto& call : headless::SoundCalls()) {
            log.push_back(call.kind == headless::SoundCall::Play
                              ? "p" + std::to_string(call.handle) + "m" +
                                    std::to_string(call.playMode)
                              : "s" + std::to_string(call.handle));
        }
        return log;
    }

    fixtures::ScratchDir dir;
    int lastState = -1;
};
