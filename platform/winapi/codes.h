// Values of the Windows interfaces that the model and its drivers answer with but the program
// never names: MCI error codes, DirectDraw's error codes, the surface-description flags a lock
// fills in, and the keyboard's messages with their lParam.
#pragma once

#include <cstdint>

#include "platform/win32.h"

namespace winapi {

// MCI error codes, as mciSendStringA returns them.
constexpr MCIERROR MCIERR_UNRECOGNIZED_KEYWORD_CODE = 259;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND_CODE = 261;
constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME_CODE = 263;
constexpr MCIERROR MCIERR_MISSING_COMMAND_STRING_CODE = 267;
constexpr MCIERROR MCIERR_MISSING_PARAMETER_CODE = 273;
constexpr MCIERROR MCIERR_FILE_NOT_FOUND_CODE = 275;
constexpr MCIERROR MCIERR_EXTENSION_NOT_FOUND_CODE = 281;
constexpr MCIERROR MCIERR_DUPLICATE_ALIAS_CODE = 289;
constexpr MCIERROR MCIERR_MISSING_DEVICE_NAME_CODE = 292;
constexpr MCIERROR MCIERR_NO_CLOSING_QUOTE_CODE = 294;
constexpr MCIERROR MCIERR_INVALID_FILE_CODE = 296;
constexpr MCIERROR MCIERR_SEQ_NOMIDIPRESENT_CODE = 343;

// DirectDraw's error codes (and the COM ones it answers with).
constexpr HRESULT DDERR_GENERIC_CODE = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DDERR_INVALIDPARAMS_CODE = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DDERR_OUTOFMEMORY_CODE = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT CLASS_E_NOAGGREGATION_CODE = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT DDERR_INVALIDOBJECT_CODE = static_cast<HRESULT>(0x88760082u);
constexpr HRESULT DDERR_NOEXCLUSIVEMODE_CODE = static_cast<HRESULT>(0x887600E1u);
constexpr HRESULT DDERR_NOTFOUND_CODE = static_cast<HRESULT>(0x887600FFu);
constexpr HRESULT DDERR_SURFACEBUSY_CODE = static_cast<HRESULT>(0x887601AEu);
constexpr HRESULT DDERR_PRIMARYSURFACEALREADYEXISTS_CODE = static_cast<HRESULT>(0x88760234u);
constexpr HRESULT DDERR_NODIRECTDRAWHW_CODE = static_cast<HRESULT>(0x88760235u);
constexpr HRESULT DDERR_NOTLOCKED_CODE = static_cast<HRESULT>(0x88760248u);
constexpr HRESULT DDERR_WRONGMODE_CODE = static_cast<HRESULT>(0x8876024Bu);
constexpr HRESULT DDERR_IMPLICITLYCREATED_CODE = static_cast<HRESULT>(0x8876024Cu);
constexpr HRESULT DDERR_UNSUPPORTEDMODE_CODE = static_cast<HRESULT>(0x8876024Eu);

// The lParam of a key message as Windows makes it: repeat count 1, `scan_bits` in place (the
// scan code in bits 16-23 and bit 24 for an extended key; 0 when not known), the context bit
// 29 (Alt held), the previous-state bit 30 (the key was down before) and the transition bit
// 31 (released).  Windows makes a 32-bit value; a wider LPARAM holds it sign-extended, as a
// 32-bit LPARAM widened would be, so a release is negative on every platform.
inline LPARAM key_message_lparam(std::uint32_t scan_bits, bool context, bool was_down, bool released) {
    std::uint32_t bits = 1u | (scan_bits & 0x01FF0000u);
    if (context) bits |= 1u << 29;
    if (was_down) bits |= 1u << 30;
    if (released) bits |= 1u << 31;
    return static_cast<LPARAM>(static_cast<std::int32_t>(bits));
}

// The key message the keyboard makes for a key going down (`pressed`) or up: the "system"
// forms (WM_SYSKEYDOWN, WM_SYSKEYUP) for F10, and for any key while Alt is held (or for Alt
// itself) without Ctrl.
inline UINT key_message(int virtual_key, bool alt, bool ctrl, bool pressed) {
    const bool system = virtual_key == VK_F10 || ((alt || virtual_key == VK_MENU) && !ctrl);
    if (pressed) return system ? WM_SYSKEYDOWN : WM_KEYDOWN;
    return system ? WM_SYSKEYUP : WM_KEYUP;
}

// The lParam of that message when the system gives no scan code: the context bit for a
// system key, the previous-state bit for an auto-repeat or a release, the transition bit
// for a release.
inline LPARAM key_lparam(UINT message, bool repeat) {
    const bool released = message == WM_KEYUP || message == WM_SYSKEYUP;
    const bool system = message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
    return key_message_lparam(0, system, repeat || released, released);
}

// What a lock of the 640 x 480 RGB 5-6-5 back buffer reports: every field cleared but
// dwSize, then the size, the pitch, the address, the pixel format and the capabilities.
inline void describe_locked_back_buffer(DDSURFACEDESC* desc, void* pixels, LONG pitch, DWORD extra_caps = 0) {
    constexpr DWORD DDSD_HEIGHT_FLAG = 0x00000002;
    constexpr DWORD DDSD_WIDTH_FLAG = 0x00000004;
    constexpr DWORD DDSD_PITCH_FLAG = 0x00000008;
    constexpr DWORD DDSD_LPSURFACE_FLAG = 0x00000800;
    constexpr DWORD DDSD_PIXELFORMAT_FLAG = 0x00001000;
    constexpr DWORD DDPF_RGB_FLAG = 0x00000040;
    const DWORD size = desc->dwSize;
    *desc = DDSURFACEDESC{};
    desc->dwSize = size;
    desc->dwFlags = DDSD_CAPS | DDSD_HEIGHT_FLAG | DDSD_WIDTH_FLAG | DDSD_PITCH_FLAG | DDSD_LPSURFACE_FLAG |
                    DDSD_PIXELFORMAT_FLAG;
    desc->dwWidth = 640;
    desc->dwHeight = 480;
    desc->lPitch = pitch;
    desc->lpSurface = pixels;
    desc->ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc->ddpfPixelFormat.dwFlags = DDPF_RGB_FLAG;
    desc->ddpfPixelFormat.dwRGBBitCount = 16;
    desc->ddpfPixelFormat.dwRBitMask = 0xF800;
    desc->ddpfPixelFormat.dwGBitMask = 0x07E0;
    desc->ddpfPixelFormat.dwBBitMask = 0x001F;
    desc->ddsCaps.dwCaps = DDSCAPS_BACKBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX | extra_caps;
}

}  // namespace winapi
