// The test stand-in for DirectShow's clip playback: every call is recorded, every interface it
// hands out is tracked until released, and each call can be told to fail with a chosen HRESULT.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "plugin/platform/audio.h"

namespace platform {

enum class AudioOp {
    InitializeCom,
    CreateFilterGraph,
    RenderFile,
    QueryMediaControl,
    QueryBasicAudio,
    ReadDuration,
    PutVolume,
    Run,
    Stop,
    Release,
};

struct SubstituteAudio : Audio {
    static constexpr int32_t kFileNotFound = static_cast<int32_t>(0x80070002);  // as RenderFile of a missing file

    struct Call {
        AudioOp op;
        Interface object;  // the interface the call was made on (null for InitializeCom and the graph's creation)
        int32_t value;     // the volume of PutVolume, else the result
        std::filesystem::path file;
    };
    // Calls told to fail and the HRESULT each returns; a failing ReadDuration just has no duration.
    std::map<AudioOp, int32_t> failing;
    std::vector<Call> calls;
    // What a rendered file reports as its duration, in 100-ns units.
    int64_t duration = 15000000;  // 1.5 s
    // Interfaces handed out and not yet released.
    std::set<Interface> live;
    // The last volume put on each IBasicAudio, and the controls running now.
    std::map<Interface, int32_t> volumes;
    std::set<Interface> running;
    // Faults of the caller: a call on an interface it does not hold, a release of one it never got
    // or already released.
    std::vector<Call> misuses;

    int32_t InitializeCom() override;
    int32_t CreateFilterGraph(Interface& graph) override;
    int32_t RenderFile(Interface graph, const std::filesystem::path& file) override;
    int32_t QueryMediaControl(Interface graph, Interface& control) override;
    int32_t QueryBasicAudio(Interface graph, Interface& audio) override;
    bool ReadDuration(Interface graph, int64_t& duration) override;
    int32_t PutVolume(Interface audio, int32_t volume) override;
    int32_t Run(Interface control) override;
    void Stop(Interface control) override;
    void Release(Interface object) override;

    size_t Count(AudioOp op) const;
    std::vector<Call> CallsOf(AudioOp op) const;

private:
    Interface Hand();
    bool Holds(AudioOp op, Interface object);
    int32_t Result(AudioOp op) const;
    bool comInitialised_ = false;
    uintptr_t nextInterface_ = 0x5000;
};

}  // namespace platform
