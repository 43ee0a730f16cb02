// The game's Direct3D 9 device through its COM interface. Nothing here creates a device or links
// against d3d9.dll: every call goes through the device the game made.
#include "plugin/platform/win32/graphics.h"

#include <windows.h>
#include <d3d9.h>

#include <cstring>

namespace platform {
namespace {

IDirect3DDevice9* D(Graphics::Device device) { return static_cast<IDirect3DDevice9*>(device); }

// Vertices carry a position already in screen space (x, y, z, rhw), a diffuse colour and one u, v
// pair: 16 + 4 + 8 = 28 bytes. QuadVertex must keep that order and size.
constexpr DWORD kQuadFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
static_assert(kQuadFvf == 0x144);

struct Win32GraphicsImpl : Graphics {
    // A lost device, or one waiting for a reset, reports a negative code here and so counts as
    // unusable.
    bool IsUsable(Device device) override { return device != nullptr && D(device)->TestCooperativeLevel() >= 0; }

    // `pixels` holds width * height 32-bit ARGB values with no padding between rows. The managed
    // pool keeps its own copy in system memory, so the texture survives a device reset.
    Texture CreateTexture(Device device, uint32_t width, uint32_t height, const uint32_t* pixels) override {
        IDirect3DTexture9* texture = nullptr;
        if (FAILED(
                D(device)->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)) ||
            texture == nullptr)
            return nullptr;
        D3DLOCKED_RECT locked{};
        if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
            texture->Release();
            return nullptr;
        }
        // The driver may pad rows, so they are copied one at a time. With width 100 and a pitch of
        // 512, row 2 is read from byte 800 and written at byte 1024.
        for (uint32_t row = 0; row < height; ++row)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(row) * locked.Pitch,
                        pixels + static_cast<size_t>(row) * width, static_cast<size_t>(width) * 4);
        texture->UnlockRect(0);
        return texture;
    }

    // Lets `fill` write straight into the locked texture, stepping by `pitch` from row to row. If
    // it returns false, the texture is released and the caller gets null.
    Texture CreateFilledTexture(Device device, uint32_t width, uint32_t height,
                                const std::function<bool(uint8_t* bits, uint32_t pitch)>& fill) override {
        IDirect3DTexture9* texture = nullptr;
        if (FAILED(
                D(device)->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)) ||
            texture == nullptr)
            return nullptr;
        D3DLOCKED_RECT locked{};
        if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
            texture->Release();
            return nullptr;
        }
        const bool filled = fill(static_cast<uint8_t*>(locked.pBits), static_cast<uint32_t>(locked.Pitch));
        // Unlocked before the result is looked at, so both outcomes leave the lock closed.
        texture->UnlockRect(0);
        if (!filled) {
            texture->Release();
            return nullptr;
        }
        return texture;
    }

    void ReleaseTexture(Texture texture) override {
        if (texture != nullptr) static_cast<IDirect3DTexture9*>(texture)->Release();
    }

    // Saves the device state so that the game's own settings can be put back after drawing. Call
    // it before either quad state method, and pass a non-null result to EndStateBlock.
    StateBlock BeginStateBlock(Device device) override {
        IDirect3DStateBlock9* block = nullptr;
        if (FAILED(D(device)->CreateStateBlock(D3DSBT_ALL, &block)) || block == nullptr) return nullptr;
        block->Capture();
        return block;
    }

    // Restores the saved state and then gives up the block, so each block serves once. The pointer
    // is used without a null test.
    void EndStateBlock(StateBlock block) override {
        auto* b = static_cast<IDirect3DStateBlock9*>(block);
        b->Apply();
        b->Release();
    }

    void UseTexturedQuadState(Device device, Texture texture) override {
        IDirect3DDevice9* d = D(device);
        // With both shaders cleared, the fixed-function pipeline draws, and the settings below
        // take effect.
        d->SetPixelShader(nullptr);
        d->SetVertexShader(nullptr);
        d->SetFVF(kQuadFvf);
        d->SetTexture(0, static_cast<IDirect3DTexture9*>(texture));
        // Quads neither test nor write depth, so they cover what is already drawn and leave the
        // depth buffer alone.
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        // Result = source * alpha + target * (1 - alpha): at alpha 0x80, about half of the
        // background shows through.
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_FOGENABLE, FALSE);
        d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        d->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
        d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
        d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        // Texture and vertex colour are multiplied: opaque white leaves the texture as it is, and
        // a diffuse alpha of 0x80 halves its opacity.
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        // Ends the stage cascade here, so stages the game has set up further on add nothing.
        d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        // Without clamping, linear filtering at a border could blend in texels from the opposite
        // edge.
        d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }

    // Changes only texture stage 0; blending, vertex format and the rest must already be set by
    // UseTexturedQuadState. Call that again before the next textured quad.
    void UseUntexturedQuadState(Device device) override {
        IDirect3DDevice9* d = D(device);
        d->SetTexture(0, nullptr);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    }

    bool DrawQuad(Device device, const QuadVertex (&corners)[4]) override {
        // The strip's two triangles are corners 0, 1, 2 and 1, 2, 3, so corners go in zigzag
        // order, such as top left, top right, bottom left, bottom right. Direct3D clears the
        // stream 0 binding after this call.
        return SUCCEEDED(D(device)->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, corners, sizeof(QuadVertex)));
    }
};

}  // namespace

Graphics& Win32Graphics() {
    static Win32GraphicsImpl graphics;
    return graphics;
}

}  // namespace platform
