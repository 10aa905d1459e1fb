// DirectDraw in memory: one device, a primary surface with one back buffer, a clipper.
//
// The interface structs of win32.h have no data; every object is an element of a static
// pool and its index in the pool names its record.  Pool slots are never reused within a
// run, so a stale pointer to a released object is recognised as such.
//
// The back buffer is 480 rows at the pitch asked for, with the margin the harness asked
// for on either side; it starts with every pixel UNDRAWN_PIXEL.  The harness is told when a
// buffer is made or given up, locked, unlocked, restored and presented.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "platform/headless/state.h"
#include "platform/winapi/codes.h"

namespace {

using namespace winapi;

constexpr DWORD DDSCAPS_VIDEOMEMORY_FLAG = 0x4000;

IDirectDraw device_objects[headless::POOL_SIZE];
IDirectDrawSurface surface_objects[headless::POOL_SIZE];
IDirectDrawClipper clipper_objects[headless::POOL_SIZE];

}  // namespace

namespace headless {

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

// Every pixel (padding included) UNDRAWN_PIXEL, little-endian: one pixel, then what is
// done copied onto what follows, doubling.
void fill_undrawn(BufferMemory& memory) {
    std::uint8_t* pixels = memory.pixels();
    const std::size_t length = memory.pixel_bytes();
    if (length < 2) return;
    pixels[0] = static_cast<std::uint8_t>(UNDRAWN_PIXEL & 0xFF);
    pixels[1] = static_cast<std::uint8_t>(UNDRAWN_PIXEL >> 8);
    for (std::size_t done = 2; done < length;) {
        const std::size_t step = done < length - done ? done : length - done;
        std::memcpy(pixels + done, pixels, step);
        done += step;
    }
}

// Whole pages of zeros, none of them touched yet.
std::unique_ptr<std::uint8_t[], Unmap> map_pages(std::size_t length) {
    void* start = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) throw std::bad_alloc();
    return std::unique_ptr<std::uint8_t[], Unmap>(static_cast<std::uint8_t*>(start), Unmap{length});
}

void tell(DisplayMoment moment) {
    if (headless_state.hooks.display != nullptr) {
        headless_state.hooks.display(moment);
    }
}

void make_back_buffer(LONG pitch) {
    BufferMemory& memory = headless_state.back;
    memory.pitch = pitch;
    memory.margin = headless_state.buffer_margin;
    memory.size = 2 * memory.margin + memory.pixel_bytes();
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    memory.mapped = (memory.size + page - 1) / page * page;
    memory.bytes = map_pages(memory.mapped);
    fill_undrawn(memory);
    tell(DisplayMoment::buffer_made);
}

void retire_back_buffer() {
    HeadlessState& s = headless_state;
    if (!s.back.bytes) {
        return;
    }
    s.retired.push_back(std::move(s.back));
    s.back = BufferMemory{};
    tell(DisplayMoment::buffer_retired);
}

bool step_fails(SetupStep step, HRESULT& code) {
    const auto& failure = headless_state.setup_failures[static_cast<std::size_t>(step)];
    if (failure.has_value()) {
        code = *failure;
        return true;
    }
    return false;
}

// The records behind `this`, or null (with a violation) when it is no live object.
DeviceRecord* live_device(const IDirectDraw* object, const char* call) {
    const int i = index_in(object, device_objects);
    if (i < 0 || !headless_state.devices[static_cast<std::size_t>(i)].alive) {
        violation(std::string("IDirectDraw::") + call + (i < 0 ? " on an unknown object" : " on a released device"));
        return nullptr;
    }
    return &headless_state.devices[static_cast<std::size_t>(i)];
}

int live_surface(const IDirectDrawSurface* object, const char* call) {
    const int i = index_in(object, surface_objects);
    if (i < 0 || !headless_state.surfaces[static_cast<std::size_t>(i)].alive) {
        violation(std::string("IDirectDrawSurface::") + call + (i < 0 ? " on an unknown object" : " on a released surface"));
        return -1;
    }
    return i;
}

int live_clipper(const IDirectDrawClipper* object, const char* call) {
    const int i = index_in(object, clipper_objects);
    if (i < 0 || !headless_state.clippers[static_cast<std::size_t>(i)].alive) {
        violation(std::string("IDirectDrawClipper::") + call + (i < 0 ? " on an unknown object" : " on a released clipper"));
        return -1;
    }
    return i;
}

const char* surface_name(int index) {
    return headless_state.surfaces[static_cast<std::size_t>(index)].primary ? "primary" : "back-buffer";
}

ULONG drop_clipper_reference(int index) {
    ClipperRecord& clipper = headless_state.clippers[static_cast<std::size_t>(index)];
    clipper.references -= 1;
    if (clipper.references == 0) {
        clipper.alive = false;
    }
    return clipper.references;
}

// Destroys a primary and its chain; returns what went with it.
std::string destroy_chain(int primary) {
    HeadlessState& s = headless_state;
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

void lose_surfaces(const char* why) {
    HeadlessState& s = headless_state;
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

bool back_buffer_locked(const char* call) {
    for (const SurfaceRecord& surface : headless_state.surfaces) {
        if (surface.alive && !surface.primary && surface.locked) {
            violation(std::string(call) + " while the back buffer is locked");
            return true;
        }
    }
    return false;
}

}  // namespace headless

using namespace headless;

HRESULT DirectDrawCreate(GUID* driver, IDirectDraw** device, IUnknown* outer) {
    HeadlessState& s = headless_state;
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
    HeadlessState& s = headless_state;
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
            make_back_buffer(static_cast<LONG>(s.pitch));
            *surface = &surface_objects[head];
        }
    }
    record("ddraw CreateSurface " + described + " -> " + hresult_text(result));
    return result;
}

HRESULT IDirectDraw::CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) {
    HeadlessState& s = headless_state;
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
    HeadlessState& s = headless_state;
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
    HeadlessState& s = headless_state;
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
    HeadlessState& s = headless_state;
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
    if (headless_state.surfaces[static_cast<std::size_t>(me)].lost) {
        record(std::string("ddraw IsLost ") + surface_name(me) + " -> " + hresult_text(DDERR_SURFACELOST));
        return DDERR_SURFACELOST;
    }
    return DD_OK;
}

HRESULT IDirectDrawSurface::Restore() {
    HeadlessState& s = headless_state;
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
            tell(DisplayMoment::restoring);
            fill_undrawn(s.back);   // video memory comes back with nothing in it
            tell(DisplayMoment::restored);
        }
    }
    record(std::string("ddraw Restore ") + (me < 0 ? "?" : surface_name(me)) + " -> " + hresult_text(result));
    return result;
}

HRESULT IDirectDrawSurface::Lock(RECT* rect, DDSURFACEDESC* desc, DWORD flags, HANDLE event) {
    HeadlessState& s = headless_state;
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
    tell(DisplayMoment::locked);
    if (s.pending_pitch != 0) {
        retire_back_buffer();
        make_back_buffer(static_cast<LONG>(s.pending_pitch));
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
    HeadlessState& s = headless_state;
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
    if (result == DD_OK) {
        tell(DisplayMoment::unlocked);
    }
    return result;
}

HRESULT IDirectDrawSurface::Blt(RECT* dest_rect, IDirectDrawSurface* source, RECT* source_rect, DWORD flags,
                                DDBLTFX* fx) {
    HeadlessState& s = headless_state;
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
    tell(DisplayMoment::presenting);
    const std::uint8_t* pixels = s.back.pixels();
    if (s.back.pitch == static_cast<LONG>(SCREEN_WIDTH * 2)) {
        std::memcpy(s.screen.data(), pixels, std::size_t{SCREEN_PIXELS} * 2);   // rows back to back: one copy
    } else {
        for (std::uint32_t y = 0; y < SCREEN_HEIGHT; ++y) {
            std::memcpy(&s.screen[y * SCREEN_WIDTH],
                        pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(s.back.pitch), SCREEN_WIDTH * 2);
        }
    }
    s.present_count += 1;
    tell(DisplayMoment::presented);
    return DD_OK;
}

ULONG IDirectDrawSurface::Release() {
    HeadlessState& s = headless_state;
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
