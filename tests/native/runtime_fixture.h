// A fresh plug-in over a fresh fake game for the start-up, hook, frame and reset tests: every
// process-wide value of the plug-in back to its state at load, the substitutes in place, and a
// temporary folder as the folder the plug-in file lies in.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fakegame/fixture.h"
#include "plugin/host/tasks.h"
#include "plugin/core/notice.h"
#include "plugin/platform/substitute/substitute.h"
#include "plugin/core/catalog.h"
#include "plugin/population/genders.h"
#include "plugin/population/person_grid.h"
#include "plugin/population/population.h"
#include "plugin/population/registry.h"
#include "plugin/population/restore.h"
#include "plugin/population/save.h"
#include "plugin/population/world.h"
#include "plugin/core/bindings.h"
#include "plugin/runtime/frame.h"
#include "plugin/core/process.h"
#include "plugin/runtime/hooks.h"
#include "plugin/runtime/restart.h"
#include "plugin/runtime/lifecycle.h"
#include "tests/support/plugin_state.h"
#include "tests/support/temp_dir.h"


class RuntimeTest : public FakeGameTest {
protected:
    void SetUp() override {
        FakeGameTest::SetUp();
        subs = &platform::UseSubstitutes();
        ResetPluginState();
        pluginFile = folder.path / "Velmarra.asi";
        plugin.pluginModule = reinterpret_cast<void*>(0x10000000);
        subs->modules.paths[plugin.pluginModule] = pluginFile.u16string();
    }
    void TearDown() override {
        ResetPluginState();
        FakeGameTest::TearDown();
    }

    // The data folder as start-up makes it, for tests that do not run start-up.
    void UseDataFolder() {
        plugin.dataFolder = folder.path / "Velmarra";
        std::filesystem::create_directories(plugin.dataFolder);
    }
    // The shipped translation table in the data folder.
    void ShipLanguages() {
        std::filesystem::create_directories(folder.path / "Velmarra");
        std::filesystem::copy_file(std::filesystem::path(VELMARRA_SOURCE_DIR) / "data" / "languages.tsv",
                                   folder.path / "Velmarra" / "languages.tsv",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void WriteSettings(const std::string& text) {
        std::filesystem::create_directories(folder.path / "Velmarra");
        WriteFileBytes(folder.path / "Velmarra" / "settings.ini", text);
    }

    // The messages of the log, without their tick counts.
    std::vector<std::string> LogMessages() const {
        std::vector<std::string> out;
        const std::filesystem::path log = folder.path / "Velmarra" / "Velmarra.log";
        if (!std::filesystem::exists(log)) return out;
        const std::string text = ReadFileBytes(log);
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            const size_t blank = line.find(' ');
            out.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
            at = end + 1;
        }
        return out;
    }
    size_t CountLog(const std::string& message) const {
        const auto lines = LogMessages();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), message));
    }

    void AdvanceTicks(uint32_t ms) { subs->clock.ticks += ms; }
    uint32_t Now() const { return static_cast<uint32_t>(subs->clock.ticks); }

    TempDir folder;
    std::filesystem::path pluginFile;
    platform::Substitutes* subs = nullptr;
};
