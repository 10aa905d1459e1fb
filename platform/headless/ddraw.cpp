// DirectDraw in memory: one device, a primary surface with one back buffer, a clipper.
//
// The interface structs of win32.h have no data; every object is an element of a static
// pool and its index in the pool names its record.  Pool slots are never reused within a
// run, so a stale pointer to a released object is recognised as such.
//
// The back buffer lies between two guard bands of GUARD_BYTES each, filled with a pattern
// and checked at every Unlock and at the end of the run.  A buffer replaced by another
// (a later lock with another pitch, or the chain released) becomes guard in all its bytes.
#include <cstring>

#include "platform/winapi/codes.h"
#include "platform/headless/state.h"

namespace {

using namespace winapi;

constexpr DWORD DDSCAPS_VIDEOMEMORY_FLAG = 0x4000;

IDirectDraw device_objects[headless::detail::POOL_SIZE];
IDirectDrawSurface surface_objects[headless::detail::POOL_SIZE];
IDirectDrawClipper clipper_objects[headless::detail::POOL_SIZE];

}  // namespace

namespace headless {

using namespace detail;

namespace {

template <typename T>
int index_in(const T* object, const T (&pool)[POOL_SIZE]) {
    for (std::size_t i = 0; i < POOL_SIZE; ++i) {
        if (object == &pool[i]) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const std::vector<std::uint8_t>& guard_pattern() {
    static const std::vector<std::uint8_t> pattern = [] {
        std::vector<std::uint8_t> bytes(GUARD_BYTES);
        for (std::size_t i = 0; i < GUARD_BYTES; ++i) {
            bytes[i] = static_cast<std::uint8_t>(((i * 0x9E3779B1u) >> 24) ^ 0xA5u);
        }
        return bytes;
    }();
    return pattern;
}

void fill_guard(std::uint8_t* start, std::size_t length) {
    const auto& pattern = guard_pattern();
    for (std::size_t done = 0; done < length; done += GUARD_BYTES) {
        const std::size_t step = length - done < GUARD_BYTES ? length - done : GUARD_BYTES;
        std::memcpy(start + done, pattern.data(), step);
    }
}

void fill_undrawn(BufferMemory& memory) {
    std::uint8_t* pixels = memory.pixels();
    for (std::size_t i = 0; i < memory.pixel_bytes(); i += 2) {
        pixels[i] = static_cast<std::uint8_t>(UNDRAWN_PIXEL & 0xFF);
        pixels[i + 1] = static_cast<std::uint8_t>(UNDRAWN_PIXEL >> 8);
    }
}

// Compares a region with the pattern; records and repairs any change.  `origin` is the
// byte offset of the region's first byte from the pixel (0, 0) of the buffer.
void check_region(std::uint8_t* start, std::size_t length, std::int64_t origin, const char* where) {
    const auto& pattern = guard_pattern();
    std::size_t changed = 0;
    std::int64_t first = 0;
    std::int64_t last = 0;
    for (std::size_t done = 0; done < length; done += GUARD_BYTES) {
        const std::size_t step = length - done < GUARD_BYTES ? length - done : GUARD_BYTES;
        if (std::memcmp(start + done, pattern.data(), step) == 0) {
            continue;
        }
        for (std::size_t i = 0; i < step; ++i) {
            if (start[done + i] != pattern[i]) {
                const std::int64_t offset = origin + static_cast<std::int64_t>(done + i);
                if (changed == 0) {
                    first = offset;
                }
                last = offset;
                ++changed;
            }
        }
        std::memcpy(start + done, pattern.data(), step);
    }
    if (changed != 0) {
        State& s = state();
        s.guard_violations.push_back(GuardViolation{s.frames_started, where, first, last, changed});
        record(std::string("guard-violation ") + where + " bytes=" + std::to_string(changed) + " from=" +
               std::to_string(first) + " to=" + std::to_string(last));
    }
}

BufferMemory allocate_buffer(LONG pitch) {
    BufferMemory memory;
    memory.pitch = pitch;
    memory.size = 2 * GUARD_BYTES + memory.pixel_bytes();
    memory.bytes = std::make_unique<std::uint8_t[]>(memory.size);
    fill_guard(memory.bytes.get(), GUARD_BYTES);
    fill_guard(memory.pixels() + memory.pixel_bytes(), GUARD_BYTES);
    fill_undrawn(memory);
    return memory;
}

void retire_back_buffer() {
    State& s = state();
    if (!s.back.bytes) {
        return;
    }
    check_guards();
    fill_guard(s.back.bytes.get(), s.back.size);
    s.retired.push_back(std::move(s.back));
    s.back = BufferMemory{};
    s.unlocked_hash_valid = false;
}

std::uint64_t pixel_hash(const BufferMemory& memory) {
    const std::uint8_t* bytes = memory.pixels();
    const std::size_t length = memory.pixel_bytes();
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ length;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 29;
    }
    for (; i < length; ++i) {
        hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    }
    return hash;
}

// The pixels as they are now are what the program left at its last Unlock.
void seal_back_buffer() {
    State& s = state();
    s.unlocked_hash_valid = static_cast<bool>(s.back.bytes);
    if (s.unlocked_hash_valid) {
        s.unlocked_hash = pixel_hash(s.back);
    }
}

// Records a write through a kept pointer since the last Unlock, then takes the pixels as
// they are, so that one stray write is reported once.
void check_sealed(const char* when) {
    State& s = state();
    if (!s.unlocked_hash_valid || !s.back.bytes) {
        return;
    }
    const std::uint64_t now = pixel_hash(s.back);
    if (now != s.unlocked_hash) {
        violation(std::string("write while unlocked: the back buffer changed between Unlock and ") + when);
        s.unlocked_hash = now;
    }
}

bool step_fails(SetupStep step, HRESULT& code) {
    const auto& failure = state().script.setup_failures[static_cast<std::size_t>(step)];
    if (failure.has_value()) {
        code = *failure;
        return true;
    }
    return false;
}

// The records behind `this`, or null (with a violation) when it is no live object.
DeviceRecord* live_device(const IDirectDraw* object, const char* call) {
    const int i = index_in(object, device_objects);
    if (i < 0 || !state().devices[static_cast<std::size_t>(i)].alive) {
        violation(std::string("IDirectDraw::") + call + (i < 0 ? " on an unknown object" : " on a released device"));
        return nullptr;
    }
    return &state().devices[static_cast<std::size_t>(i)];
}

int live_surface(const IDirectDrawSurface* object, const char* call) {
    const int i = index_in(object, surface_objects);
    if (i < 0 || !state().surfaces[static_cast<std::size_t>(i)].alive) {
        violation(std::string("IDirectDrawSurface::") + call + (i < 0 ? " on an unknown object" : " on a released surface"));
        return -1;
    }
    return i;
}

int live_clipper(const IDirectDrawClipper* object, const char* call) {
    const int i = index_in(object, clipper_objects);
    if (i < 0 || !state().clippers[static_cast<std::size_t>(i)].alive) {
        violation(std::string("IDirectDrawClipper::") + call + (i < 0 ? " on an unknown object" : " on a released clipper"));
        return -1;
    }
    return i;
}

const char* surface_name(int index) {
    return state().surfaces[static_cast<std::size_t>(index)].primary ? "primary" : "back-buffer";
}

ULONG drop_clipper_reference(int index) {
    ClipperRecord& clipper = state().clippers[static_cast<std::size_t>(index)];
    clipper.references -= 1;
    if (clipper.references == 0) {
        clipper.alive = false;
    }
    return clipper.references;
}

// Destroys a primary and its chain; returns what went with it.
std::string destroy_chain(int primary) {
    State& s = state();
    SurfaceRecord& head = s.surfaces[static_cast<std::size_t>(primary)];
    std::string gone;
    head.alive = false;
    head.references = 0;
    if (head.partner >= 0) {
        SurfaceRecord& back = s.surfaces[static_cast<std::size_t>(head.partner)];
        if (back.alive) {
            back.alive = false;
            gone += " back-buffer";
            if (back.locked) {
                gone += "(locked)";
            }
            retire_back_buffer();
        }
    }
    if (head.clipper >= 0) {
        const ULONG left = drop_clipper_reference(head.clipper);
        gone += left == 0 ? " clipper" : " clipper-reference";
        head.clipper = -1;
    }
    return gone;
}

}  // namespace

namespace detail {

void lose_surfaces(const char* why) {
    State& s = state();
    bool any = false;
    for (SurfaceRecord& surface : s.surfaces) {
        if (surface.alive && !surface.lost) {
            surface.lost = true;
            any = true;
        }
    }
    if (any) {
        record(std::string("surfaces lost (") + why + ")");
    }
}

void check_guards() {
    State& s = state();
    if (s.back.bytes) {
        check_region(s.back.bytes.get(), GUARD_BYTES, -static_cast<std::int64_t>(GUARD_BYTES), "before");
        check_region(s.back.pixels() + s.back.pixel_bytes(), GUARD_BYTES, static_cast<std::int64_t>(s.back.pixel_bytes()),
                     "after");
    }
    for (BufferMemory& old : s.retired) {
        check_region(old.bytes.get(), old.size, -static_cast<std::int64_t>(GUARD_BYTES), "retired");
    }
}

bool back_buffer_locked(const char* call) {
    for (const SurfaceRecord& surface : state().surfaces) {
        if (surface.alive && !surface.primary && surface.locked) {
            violation(std::string(call) + " while the back buffer is locked");
            return true;
        }
    }
    return false;
}

}  // namespace detail

std::uint8_t* back_buffer_pixels() {
    return state().back.bytes ? state().back.pixels() : nullptr;
}

LONG back_buffer_pitch() {
    return state().back.pitch;
}

}  // namespace headless

using namespace headless;
using namespace headless::detail;

HRESULT DirectDrawCreate(GUID* driver, IDirectDraw** device, IUnknown* outer) {
    State& s = state();
    HRESULT result = DD_OK;
    if (device == nullptr || driver != nullptr || outer != nullptr) {
        violation("DirectDrawCreate with driver " + std::string(driver == nullptr ? "null" : "set") + ", outer " +
                  (outer == nullptr ? "null" : "set") + ", device " + (device == nullptr ? "null" : "set"));
        result = DDERR_INVALIDPARAMS_CODE;
    } else if (step_fails(SetupStep::create, result)) {
        *device = nullptr;
    } else if (s.devices_used >= POOL_SIZE) {
        *device = nullptr;
        result = DDERR_OUTOFMEMORY_CODE;
    } else {
        const std::uint32_t index = s.devices_used++;
        s.devices[index] = DeviceRecord{true, 1, false, false};
        *device = &device_objects[index];
    }
    record("ddraw DirectDrawCreate -> " + hresult_text(result));
    return result;
}

HRESULT IDirectDraw::SetCooperativeLevel(HWND target, DWORD flags) {
    DeviceRecord* device = live_device(this, "SetCooperativeLevel");
    HRESULT result = DD_OK;
    if (device == nullptr) {
        result = DDERR_INVALIDOBJECT_CODE;
    } else if (target != headless::window() || flags != (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)) {
        violation("SetCooperativeLevel " + window_name(target) + " " + hex(flags));
        result = DDERR_INVALIDPARAMS_CODE;
    } else if (!step_fails(SetupStep::cooperative_level, result)) {
        device->exclusive = true;
    }
    record("ddraw SetCooperativeLevel " + window_name(target) + " " + hex(flags) + " -> " + hresult_text(result));
    return result;
}

HRESULT IDirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bits_per_pixel) {
    DeviceRecord* device = live_device(this, "SetDisplayMode");
    HRESULT result = DD_OK;
    if (device == nullptr) {
        result = DDERR_INVALIDOBJECT_CODE;
    } else if (!device->exclusive) {
        result = DDERR_NOEXCLUSIVEMODE_CODE;
    } else if (width != SCREEN_WIDTH || height != SCREEN_HEIGHT || bits_per_pixel != 16) {
        result = DDERR_UNSUPPORTEDMODE_CODE;
    } else if (!step_fails(SetupStep::display_mode, result)) {
        device->mode_set = true;
    }
    record("ddraw SetDisplayMode " + std::to_string(width) + " " + std::to_string(height) + " " +
           std::to_string(bits_per_pixel) + " -> " + hresult_text(result));
    return result;
}

HRESULT IDirectDraw::CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface, IUnknown* outer) {
    State& s = state();
    DeviceRecord* device = live_device(this, "CreateSurface");
    const int device_index = index_in(static_cast<const IDirectDraw*>(this), device_objects);
    HRESULT result = DD_OK;
    std::string described = "null";
    if (desc != nullptr) {
        described = "size=" + std::to_string(desc->dwSize) + " flags=" + hex(desc->dwFlags) +
                    " backbuffers=" + std::to_string(desc->dwBackBufferCount) + " caps=" + hex(desc->ddsCaps.dwCaps);
    }
    const DWORD wanted_caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    if (device == nullptr) {
        result = DDERR_INVALIDOBJECT_CODE;
    } else if (desc == nullptr || surface == nullptr || outer != nullptr || desc->dwSize != sizeof(DDSURFACEDESC) ||
               desc->dwFlags != (DDSD_CAPS | DDSD_BACKBUFFERCOUNT) || desc->dwBackBufferCount != 1 ||
               desc->ddsCaps.dwCaps != wanted_caps) {
        violation("CreateSurface " + described + " (expected size=" + std::to_string(sizeof(DDSURFACEDESC)) +
                  " flags=0x21 backbuffers=1 caps=0x218)");
        result = DDERR_INVALIDPARAMS_CODE;
    } else if (!device->exclusive) {
        result = DDERR_NOEXCLUSIVEMODE_CODE;
    } else if (step_fails(SetupStep::surface, result)) {
        *surface = nullptr;
    } else {
        if (!device->mode_set) {
            // Windows makes the primary in whatever mode the desktop is in.
            violation("CreateSurface before SetDisplayMode 640 480 16");
        }
        bool primary_exists = false;
        for (const SurfaceRecord& existing : s.surfaces) {
            primary_exists = primary_exists || (existing.alive && existing.primary);
        }
        if (primary_exists) {
            result = DDERR_PRIMARYSURFACEALREADYEXISTS_CODE;
            *surface = nullptr;
        } else if (s.surfaces_used + 2 > POOL_SIZE) {
            result = DDERR_OUTOFMEMORY_CODE;
            *surface = nullptr;
        } else {
            const int head = static_cast<int>(s.surfaces_used++);
            const int back = static_cast<int>(s.surfaces_used++);
            s.surfaces[static_cast<std::size_t>(head)] = SurfaceRecord{true, true, 1, device_index, back, -1, false, false};
            s.surfaces[static_cast<std::size_t>(back)] = SurfaceRecord{true, false, 0, device_index, head, -1, false, false};
            retire_back_buffer();
            s.back = allocate_buffer(static_cast<LONG>(s.script.pitch));
            seal_back_buffer();
            *surface = &surface_objects[head];
        }
    }
    record("ddraw CreateSurface " + described + " -> " + hresult_text(result));
    return result;
}

HRESULT IDirectDraw::CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) {
    State& s = state();
    DeviceRecord* device = live_device(this, "CreateClipper");
    HRESULT result = DD_OK;
    if (device == nullptr) {
        result = DDERR_INVALIDOBJECT_CODE;
    } else if (clipper == nullptr || flags != 0 || outer != nullptr) {
        violation("CreateClipper " + hex(flags));
        result = DDERR_INVALIDPARAMS_CODE;
    } else if (step_fails(SetupStep::clipper, result)) {
        *clipper = nullptr;
    } else if (s.clippers_used >= POOL_SIZE) {
        *clipper = nullptr;
        result = DDERR_OUTOFMEMORY_CODE;
    } else {
        const std::uint32_t index = s.clippers_used++;
        s.clippers[index] =
            ClipperRecord{true, 1, index_in(static_cast<const IDirectDraw*>(this), device_objects)};
        *clipper = &clipper_objects[index];
    }
    record("ddraw CreateClipper " + hex(flags) + " -> " + hresult_text(result));
    return result;
}

ULONG IDirectDraw::Release() {
    State& s = state();
    DeviceRecord* device = live_device(this, "Release");
    if (device == nullptr) {
        return 0;
    }
    device->references -= 1;
    std::string gone;
    if (device->references == 0) {
        device->alive = false;
        const int me = index_in(static_cast<const IDirectDraw*>(this), device_objects);
        for (std::size_t i = 0; i < POOL_SIZE; ++i) {
            if (s.surfaces[i].alive && s.surfaces[i].device == me && s.surfaces[i].primary) {
                gone += " primary" + destroy_chain(static_cast<int>(i));
            }
        }
        for (ClipperRecord& clipper : s.clippers) {
            if (clipper.alive && clipper.device == me) {
                clipper.alive = false;
                clipper.references = 0;
                gone += " clipper";
            }
        }
    }
    record("ddraw release device -> " + std::to_string(device->references) +
           (gone.empty() ? std::string() : " (destroyed with it:" + gone + ")"));
    return device->references;
}

HRESULT IDirectDrawSurface::GetAttachedSurface(DDSCAPS* caps, IDirectDrawSurface** attached) {
    State& s = state();
    const int me = live_surface(this, "GetAttachedSurface");
    HRESULT result = DD_OK;
    if (me < 0) {
        result = DDERR_INVALIDOBJECT_CODE;
    } else if (caps == nullptr || attached == nullptr) {
        violation("GetAttachedSurface without caps or result");
        result = DDERR_INVALIDPARAMS_CODE;
    } else if (!s.surfaces[static_cast<std::size_t>(me)].primary || caps->dwCaps != DDSCAPS_BACKBUFFER) {
        *attached = nullptr;
        result = DDERR_NOTFOUND_CODE;
    } else if (step_fails(SetupStep::attach, result)) {
        *attached = nullptr;
    } else {
        const int back = s.surfaces[static_cast<std::size_t>(me)].partner;
        s.surfaces[static_cast<std::size_t>(back)].references += 1;
        *attached = &surface_objects[back];
    }
    record("ddraw GetAttachedSurface " + (caps == nullptr ? std::string("null") : hex(caps->dwCaps)) + " -> " +
           hresult_text(result));
    return result;
}

HRESULT IDirectDrawSurface::SetClipper(IDirectDrawClipper* clipper) {
    State& s = state();
    const int me = live_surface(this, "SetClipper");
    HRESULT result = DD_OK;
    if (me < 0) {
        result = DDERR_INVALIDOBJECT_CODE;
    } else {
        SurfaceRecord& surface = s.surfaces[static_cast<std::size_t>(me)];
        const int wanted = clipper == nullptr ? -1 : live_clipper(clipper, "(attached by SetClipper)");
        if (clipper != nullptr && wanted < 0) {
            result = DDERR_INVALIDOBJECT_CODE;
        } else if (!surface.primary) {
            violation("SetClipper on the back buffer");
            result = DDERR_INVALIDPARAMS_CODE;
        } else {
            if (wanted >= 0) {
                s.clippers[static_cast<std::size_t>(wanted)].references += 1;
            }
            if (surface.clipper >= 0) {
                drop_clipper_reference(surface.clipper);
            }
            surface.clipper = wanted;
        }
    }
    record("ddraw SetClipper " + std::string(clipper == nullptr ? "null" : "clipper") + " -> " + hresult_text(result));
    return result;
}

HRESULT IDirectDrawSurface::IsLost() {
    const int me = live_surface(this, "IsLost");
    if (me < 0) {
        return DDERR_INVALIDOBJECT_CODE;
    }
    if (state().surfaces[static_cast<std::size_t>(me)].lost) {
        record(std::string("ddraw IsLost ") + surface_name(me) + " -> " + hresult_text(DDERR_SURFACELOST));
        return DDERR_SURFACELOST;
    }
    return DD_OK;
}

HRESULT IDirectDrawSurface::Restore() {
    State& s = state();
    const int me = live_surface(this, "Restore");
    HRESULT result = DD_OK;
    if (me < 0) {
        result = DDERR_INVALIDOBJECT_CODE;
    } else if (!s.surfaces[static_cast<std::size_t>(me)].primary) {
        result = DDERR_IMPLICITLYCREATED_CODE;
    } else if (!s.window.active) {
        result = DDERR_WRONGMODE_CODE;
    } else {
        SurfaceRecord& head = s.surfaces[static_cast<std::size_t>(me)];
        const bool was_lost = head.lost || s.surfaces[static_cast<std::size_t>(head.partner)].lost;
        head.lost = false;
        s.surfaces[static_cast<std::size_t>(head.partner)].lost = false;
        if (was_lost && s.back.bytes) {
            check_sealed("Restore");
            fill_undrawn(s.back);   // video memory comes back with nothing in it
            seal_back_buffer();
        }
    }
    record(std::string("ddraw Restore ") + (me < 0 ? "?" : surface_name(me)) + " -> " + hresult_text(result));
    return result;
}

HRESULT IDirectDrawSurface::Lock(RECT* rect, DDSURFACEDESC* desc, DWORD flags, HANDLE event) {
    State& s = state();
    const int me = live_surface(this, "Lock");
    HRESULT result = DD_OK;
    std::string note;
    if (me < 0) {
        result = DDERR_INVALIDOBJECT_CODE;
    } else if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC) || rect != nullptr || event != nullptr) {
        violation("Lock with " + std::string(desc == nullptr ? "no description" : "size " + std::to_string(desc->dwSize)) +
                  (rect != nullptr ? ", a rectangle" : "") + (event != nullptr ? ", an event" : ""));
        result = DDERR_INVALIDPARAMS_CODE;
    } else if (s.surfaces[static_cast<std::size_t>(me)].primary) {
        violation("Lock of the primary surface");
        result = DDERR_INVALIDPARAMS_CODE;
    } else if (s.surfaces[static_cast<std::size_t>(me)].references == 0) {
        violation("use after Release: Lock of the back buffer with no reference left");
        result = DDERR_INVALIDOBJECT_CODE;
    } else if (s.surfaces[static_cast<std::size_t>(me)].locked) {
        violation("Lock of a locked back buffer");
        result = DDERR_SURFACEBUSY_CODE;
    } else if (s.surfaces[static_cast<std::size_t>(me)].lost) {
        result = DDERR_SURFACELOST;
    } else if (s.pending_lock_failures > 0) {
        s.pending_lock_failures -= 1;
        result = DDERR_SURFACEBUSY_CODE;
        note = " (scripted)";
    }
    if (result != DD_OK) {
        if (desc != nullptr && result != DDERR_INVALIDPARAMS_CODE) {
            desc->lpSurface = nullptr;
        }
        record("ddraw lock -> " + hresult_text(result) + note);
        return result;
    }
    check_sealed("Lock");
    s.unlocked_hash_valid = false;
    if (s.pending_pitch != 0) {
        retire_back_buffer();
        s.back = allocate_buffer(static_cast<LONG>(s.pending_pitch));
        s.pending_pitch = 0;
        note = " (new buffer)";
    }
    winapi::describe_locked_back_buffer(desc, s.back.pixels(), s.back.pitch, DDSCAPS_VIDEOMEMORY_FLAG);
    s.surfaces[static_cast<std::size_t>(me)].locked = true;
    s.locks += 1;
    record("ddraw lock " + std::to_string(s.locks) + " pitch=" + std::to_string(s.back.pitch) +
           (flags == DDLOCK_WAIT ? std::string() : " flags=" + hex(flags)) + " -> 0x0" + note);
    return DD_OK;
}

HRESULT IDirectDrawSurface::Unlock(LPVOID surface_data) {
    State& s = state();
    const int me = live_surface(this, "Unlock");
    HRESULT result = DD_OK;
    if (me < 0) {
        result = DDERR_INVALIDOBJECT_CODE;
    } else if (!s.surfaces[static_cast<std::size_t>(me)].locked) {
        violation("Unlock of a surface that is not locked");
        result = DDERR_NOTLOCKED_CODE;
    } else {
        if (surface_data != nullptr && surface_data != s.back.pixels()) {
            violation("Unlock with a pointer that is not the locked surface");
        }
        s.surfaces[static_cast<std::size_t>(me)].locked = false;
    }
    record("ddraw unlock -> " + hresult_text(result));
    check_guards();
    if (result == DD_OK) {
        seal_back_buffer();
    }
    return result;
}

HRESULT IDirectDrawSurface::Blt(RECT* dest_rect, IDirectDrawSurface* source, RECT* source_rect, DWORD flags,
                                DDBLTFX* fx) {
    State& s = state();
    const int me = live_surface(this, "Blt");
    HRESULT result = DD_OK;
    if (me < 0) {
        result = DDERR_INVALIDOBJECT_CODE;
    } else {
        const SurfaceRecord& head = s.surfaces[static_cast<std::size_t>(me)];
        const int from = source == nullptr ? -1 : live_surface(source, "(source of Blt)");
        if (!head.primary || from != head.partner || dest_rect != nullptr || source_rect != nullptr || fx != nullptr) {
            violation("Blt other than the whole back buffer onto the whole primary");
            result = DDERR_INVALIDPARAMS_CODE;
        } else if (s.surfaces[static_cast<std::size_t>(from)].references == 0) {
            violation("use after Release: Blt from the back buffer with no reference left");
            result = DDERR_INVALIDOBJECT_CODE;
        } else if (head.lost || s.surfaces[static_cast<std::size_t>(from)].lost) {
            result = DDERR_SURFACELOST;
        } else if (s.surfaces[static_cast<std::size_t>(from)].locked) {
            violation("Blt from the back buffer while it is locked");
            result = DDERR_SURFACEBUSY_CODE;
        }
        if (result == DD_OK && flags != DDBLT_WAIT) {
            violation("Blt with flags " + hex(flags));
        }
    }
    if (result != DD_OK) {
        record("ddraw present -> " + hresult_text(result));
        return result;
    }
    check_sealed("Blt");
    const std::uint8_t* pixels = s.back.pixels();
    for (std::uint32_t y = 0; y < SCREEN_HEIGHT; ++y) {
        std::memcpy(&s.screen[y * SCREEN_WIDTH], pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(s.back.pitch),
                    SCREEN_WIDTH * 2);
    }
    s.present_count += 1;
    const std::uint64_t sum = checksum(s.screen.data());
    s.presents.push_back(Present{s.frames_started, s.present_count, sum});
    record("present " + std::to_string(s.present_count) + " fnv=" + hex(sum));
    if (s.script.captures.count(s.frames_started) != 0) {
        s.captures[s.frames_started] = s.screen;
        s.capture_present[s.frames_started] = s.present_count;
    }
    if (on_present != nullptr) {
        on_present(s.frames_started);
    }
    return DD_OK;
}

ULONG IDirectDrawSurface::Release() {
    State& s = state();
    const int me = live_surface(this, "Release");
    if (me < 0) {
        return 0;
    }
    SurfaceRecord& surface = s.surfaces[static_cast<std::size_t>(me)];
    if (!surface.primary) {
        if (surface.references == 0) {
            violation("Release of the back buffer beyond its references");
            return 0;
        }
        surface.references -= 1;
        record("ddraw release back-buffer -> " + std::to_string(surface.references));
        return surface.references;
    }
    surface.references -= 1;
    std::string gone;
    if (surface.references == 0) {
        gone = destroy_chain(me);
    }
    record("ddraw release primary -> " + std::to_string(surface.references) +
           (gone.empty() ? std::string() : " (with it:" + gone + ")"));
    return surface.references;
}

HRESULT IDirectDrawClipper::SetHWnd(DWORD flags, HWND target) {
    const int me = live_clipper(this, "SetHWnd");
    HRESULT result = DD_OK;
    if (me < 0) {
        result = DDERR_INVALIDOBJECT_CODE;
    } else if (flags != 0 || target != headless::window()) {
        violation("SetHWnd " + hex(flags) + " " + window_name(target));
        result = DDERR_INVALIDPARAMS_CODE;
    }
    record("ddraw SetHWnd " + hex(flags) + " " + window_name(target) + " -> " + hresult_text(result));
    return result;
}

ULONG IDirectDrawClipper::Release() {
    const int me = live_clipper(this, "Release");
    if (me < 0) {
        return 0;
    }
    const ULONG left = drop_clipper_reference(me);
    record("ddraw release clipper -> " + std::to_string(left));
    return left;
}
