/*
 * Plays media files through DirectShow, passing its COM interfaces around as untyped pointers. A
 * graph from CreateFilterGraph goes to RenderFile and to the query methods, whose results then
 * serve Run, Stop and PutVolume. Each interface handed out carries its own reference, which the
 * caller gives back through Release. COM has to be initialised on the thread before a graph is
 * created.
 */
#include "plugin/platform/win32/audio.h"

#include <windows.h>

#include <dshow.h>

namespace platform {
namespace {

// Nothing checks this cast, so `object` must be the very pointer that was handed out as a T.
template <typename T>
T* As(Audio::Interface object) {
    return static_cast<T*>(object);
}

struct Win32Audio : Audio {
    int32_t InitializeCom() override { return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

    int32_t CreateFilterGraph(Interface& graph) override {
        IGraphBuilder* builder = nullptr;
        const HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                            reinterpret_cast<void**>(&builder));
        // Callers get null on failure, whatever the call left in the local pointer.
        graph = SUCCEEDED(hr) ? builder : nullptr;
        return hr;
    }

    int32_t RenderFile(Interface graph, const std::filesystem::path& file) override {
        return As<IGraphBuilder>(graph)->RenderFile(file.c_str(), nullptr);
    }

    int32_t QueryMediaControl(Interface graph, Interface& control) override {
        IMediaControl* media = nullptr;
        const HRESULT hr = As<IGraphBuilder>(graph)->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&media));
        control = SUCCEEDED(hr) ? media : nullptr;
        return hr;
    }

    int32_t QueryBasicAudio(Interface graph, Interface& audio) override {
        IBasicAudio* basic = nullptr;
        const HRESULT hr = As<IGraphBuilder>(graph)->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&basic));
        audio = SUCCEEDED(hr) ? basic : nullptr;
        return hr;
    }

    // `duration` is written only on success. In DirectShow's default time format the unit is 100
    // ns, so 25000000 means 2.5 seconds. The seeking interface is released before the result is
    // tested, so neither path keeps it.
    bool ReadDuration(Interface graph, int64_t& duration) override {
        IMediaSeeking* seeking = nullptr;
        if (FAILED(As<IGraphBuilder>(graph)->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking))))
            return false;
        LONGLONG length = 0;
        const HRESULT hr = seeking->GetDuration(&length);
        seeking->Release();
        if (FAILED(hr)) return false;
        duration = length;
        return true;
    }

    // DirectShow counts volume in hundredths of a decibel, from -10000 (silence) to 0 (full).
    int32_t PutVolume(Interface audio, int32_t volume) override { return As<IBasicAudio>(audio)->put_Volume(volume); }

    int32_t Run(Interface control) override { return As<IMediaControl>(control)->Run(); }

    void Stop(Interface control) override { As<IMediaControl>(control)->Stop(); }

    // Every interface handed out derives from IUnknown alone, so its pointer is the IUnknown's.
    void Release(Interface object) override { As<IUnknown>(object)->Release(); }
};

}  // namespace

Audio* Win32AudioService() {
    static Win32Audio audio;
    return &audio;
}

}  // namespace platform
