// The game's rectangle function as the Windows test programs stand it in on a real Direct3D 9
// device: a filled, alpha-blended quad. rect is {left, bottom, right, top} in screen pixels and
// colour the game's R, G, B, A bytes. It sets the state it needs and leaves it set, as the game's
// own 2D drawing does; a caller that must keep the device's state wraps it in a state block.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>

inline HRESULT DrawGameRect(IDirect3DDevice9* device, const float* rect, uint32_t colour) {
    const float left = rect[0], bottom = rect[1], right = rect[2], top = rect[3];
    const auto* c = reinterpret_cast<const uint8_t*>(&colour);  // R, G, B, A
    const D3DCOLOR diffuse = D3DCOLOR_ARGB(c[3], c[0], c[1], c[2]);
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR colour;
    };
    const Vertex corners[4] = {{left - 0.5f, top - 0.5f, 0, 1, diffuse},
                               {right - 0.5f, top - 0.5f, 0, 1, diffuse},
                               {left - 0.5f, bottom - 0.5f, 0, 1, diffuse},
                               {right - 0.5f, bottom - 0.5f, 0, 1, diffuse}};
    device->SetPixelShader(nullptr);
    device->SetVertexShader(nullptr);
    device->SetTexture(0, nullptr);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, corners, sizeof(Vertex));
}
