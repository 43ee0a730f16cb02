/*
 * Imitates clip playback without sound by handing out made-up interface values and checking each
 * later call on one against the set still live. A call starts from the result chosen in `failing`,
 * may replace it with a failure of its own, then changes the state and appends a record to
 * `calls`. The graph comes first, since the media control and the audio interface are obtained
 * through it, yet each is released separately. A misuse throws nothing: it is logged and the call
 * goes on to its own record.
 */
#include "plugin/platform/substitute/audio.h"

namespace platform {

Audio::Interface SubstituteAudio::Hand() {
    // Advancing first makes the first value 0x5010. Values are never reused, so a released one
    // stays recognisable as dead; here they serve as keys and are not dereferenced.
    nextInterface_ += 0x10;
    Interface object = reinterpret_cast<Interface>(nextInterface_);
    live.insert(object);
    return object;
}

bool SubstituteAudio::Holds(AudioOp op, Interface object) {
    if (object != nullptr && live.count(object)) return true;
    misuses.push_back({op, object, 0, {}});
    return false;
}

int32_t SubstituteAudio::Result(AudioOp op) const {
    auto it = failing.find(op);
    return it == failing.end() ? 0 : it->second;
}

int32_t SubstituteAudio::InitializeCom() {
    int32_t hr = Result(AudioOp::InitializeCom);
    // As CoInitializeEx: S_OK the first time on a thread, S_FALSE after.
    if (hr >= 0) {
        // A failure leaves the flag alone, so the next success still counts as the first. The flag
        // belongs to this object, whatever thread calls.
        hr = comInitialised_ ? 1 : 0;
        comInitialised_ = true;
    }
    calls.push_back({AudioOp::InitializeCom, nullptr, hr, {}});
    return hr;
}

int32_t SubstituteAudio::CreateFilterGraph(Interface& graph) {
    const int32_t hr = Result(AudioOp::CreateFilterGraph);
    graph = hr >= 0 ? Hand() : nullptr;
    calls.push_back({AudioOp::CreateFilterGraph, graph, hr, {}});
    return hr;
}

int32_t SubstituteAudio::RenderFile(Interface graph, const std::filesystem::path& file) {
    int32_t hr = Result(AudioOp::RenderFile);
    std::error_code error;
    if (hr >= 0 && !std::filesystem::exists(file, error)) hr = kFileNotFound;
    // Checked last so that a bad graph outranks both a chosen failure and a missing file.
    if (!Holds(AudioOp::RenderFile, graph)) hr = static_cast<int32_t>(0x80004003);  // E_POINTER
    calls.push_back({AudioOp::RenderFile, graph, hr, file});
    return hr;
}

int32_t SubstituteAudio::QueryMediaControl(Interface graph, Interface& control) {
    int32_t hr = Result(AudioOp::QueryMediaControl);
    if (!Holds(AudioOp::QueryMediaControl, graph)) hr = static_cast<int32_t>(0x80004003);
    control = hr >= 0 ? Hand() : nullptr;
    calls.push_back({AudioOp::QueryMediaControl, graph, hr, {}});
    return hr;
}

int32_t SubstituteAudio::QueryBasicAudio(Interface graph, Interface& audio) {
    int32_t hr = Result(AudioOp::QueryBasicAudio);
    if (!Holds(AudioOp::QueryBasicAudio, graph)) hr = static_cast<int32_t>(0x80004003);
    audio = hr >= 0 ? Hand() : nullptr;
    calls.push_back({AudioOp::QueryBasicAudio, graph, hr, {}});
    return hr;
}

bool SubstituteAudio::ReadDuration(Interface graph, int64_t& length) {
    // The interface is checked before the chosen result, so a misuse is logged even when failure
    // was requested. On failure `length` keeps the caller's value.
    const bool ok = Holds(AudioOp::ReadDuration, graph) && Result(AudioOp::ReadDuration) >= 0;
    if (ok) length = duration;
    calls.push_back({AudioOp::ReadDuration, graph, ok ? 0 : -1, {}});
    return ok;
}

int32_t SubstituteAudio::PutVolume(Interface audio, int32_t volume) {
    int32_t hr = Result(AudioOp::PutVolume);
    if (!Holds(AudioOp::PutVolume, audio)) hr = static_cast<int32_t>(0x80004003);
    // Like put_Volume, a value outside -10000..0 is refused.
    if (hr >= 0 && (volume < -10000 || volume > 0)) hr = static_cast<int32_t>(0x80070057);  // E_INVALIDARG
    if (hr >= 0) volumes[audio] = volume;
    // The volume asked for is recorded even when refused: -10001 appears here but not in
    // `volumes`.
    calls.push_back({AudioOp::PutVolume, audio, volume, {}});
    return hr;
}

int32_t SubstituteAudio::Run(Interface control) {
    int32_t hr = Result(AudioOp::Run);
    if (!Holds(AudioOp::Run, control)) hr = static_cast<int32_t>(0x80004003);
    if (hr >= 0) running.insert(control);
    calls.push_back({AudioOp::Run, control, hr, {}});
    return hr;
}

void SubstituteAudio::Stop(Interface control) {
    if (Holds(AudioOp::Stop, control)) running.erase(control);
    calls.push_back({AudioOp::Stop, control, 0, {}});
}

void SubstituteAudio::Release(Interface object) {
    if (Holds(AudioOp::Release, object)) {
        // An object may be in several collections; erasing an absent key does nothing, so its kind
        // need not be known.
        live.erase(object);
        volumes.erase(object);
        running.erase(object);
    }
    calls.push_back({AudioOp::Release, object, 0, {}});
}

size_t SubstituteAudio::Count(AudioOp op) const {
    size_t n = 0;
    for (const Call& call : calls) n += call.op == op;
    return n;
}

std::vector<SubstituteAudio::Call> SubstituteAudio::CallsOf(AudioOp op) const {
    std::vector<Call> out;
    for (const Call& call : calls)
        if (call.op == op) out.push_back(call);
    return out;
}

}  // namespace platform
