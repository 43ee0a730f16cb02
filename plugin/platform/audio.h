// DirectShow clip playback: one filter graph per clip, built from the file, its volume set and run.
// Each function is one call of the Windows API; the caller strings them together and releases what
// it obtained. Results are HRESULTs as signed 32-bit numbers: negative means failure.
#pragma once

#include <cstdint>
#include <filesystem>

namespace platform {

struct Audio {
    virtual ~Audio() = default;
    using Interface = void*;  // a COM interface pointer of the graph; null = none

    static constexpr int32_t kChangedMode = static_cast<int32_t>(0x80010106);  // RPC_E_CHANGED_MODE

    // CoInitializeEx(null, COINIT_APARTMENTTHREADED) on the calling thread.
    virtual int32_t InitializeCom() = 0;
    // CoCreateInstance of the filter graph (in-process) as IGraphBuilder.
    virtual int32_t CreateFilterGraph(Interface& graph) = 0;
    // IGraphBuilder::RenderFile: the graph that plays the file through the default audio device.
    virtual int32_t RenderFile(Interface graph, const std::filesystem::path& file) = 0;
    // QueryInterface of the graph for IMediaControl and IBasicAudio.
    virtual int32_t QueryMediaControl(Interface graph, Interface& control) = 0;
    virtual int32_t QueryBasicAudio(Interface graph, Interface& audio) = 0;
    // The graph's IMediaSeeking::GetDuration in 100-ns units; the seeking interface is released
    // again. False when the graph has no seeking interface or tells no duration.
    virtual bool ReadDuration(Interface graph, int64_t& duration) = 0;
    // IBasicAudio::put_Volume in hundredths of a decibel, -10000 (silent) to 0 (full).
    virtual int32_t PutVolume(Interface audio, int32_t volume) = 0;
    // IMediaControl::Run and IMediaControl::Stop.
    virtual int32_t Run(Interface control) = 0;
    virtual void Stop(Interface control) = 0;
    // IUnknown::Release of any interface obtained above.
    virtual void Release(Interface object) = 0;
};

}  // namespace platform
