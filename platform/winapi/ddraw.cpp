// DirectDraw's objects as the program sees them: one device or more, a primary surface with
// one back buffer, clippers; their reference counts, the checks of every argument, the error
// codes, Lock and Unlock, lost surfaces and Restore, Blt.
//
// The interface structs of win32.h have no data; every object is an element of a static
// pool and its index in the pool names its record.  Pool slots are never reused within a
// run, so a stale pointer to a released object is recognised as such.  The driver holds the
// back buffer's memory and the screen; it is told of each step.
#include "platform/winapi/codes.h"
#include "platform/winapi/model.h"

namespace winapi {

// Answers the program's DirectDraw calls from records kept in display_model, asking the driver
// only for what its system must do. A call turns `this` into a pool index, checks the record and
// the arguments, then the driver, and changes the record once these have agreed. The expected
// order is create, cooperative level, display mode, surface, attached back buffer, then Lock,
// Unlock and Blt for a frame. The address and pitch that CreateSurface or Lock stores are what Blt
// later presents. Reference counts decide when records die, and the death of a primary or device
// takes its dependents along.
DisplayModel display_model;

namespace {

// Lock adds this to the capabilities it reports, so the locked back buffer is described as lying
// in video memory.
constexpr DWORD DDSCAPS_VIDEOMEMORY_FLAG = 0x4000;

// These elements serve only as addresses to hand out. Element i of each pool belongs to record i
// of the matching array in display_model, so the two must keep the same size.
IDirectDraw device_objects[POOL_SIZE];
IDirectDrawSurface surface_objects[POOL_SIZE];
IDirectDrawClipper clipper_objects[POOL_SIZE];

// Finds the element by comparing addresses, without reading through `object`, so null or a foreign
// pointer simply gives -1. For example, &pool[2] gives 2.
template <typename T>
int index_in(const T* object, const T (&pool)[POOL_SIZE]) {
    for (std::size_t i = 0; i < POOL_SIZE; ++i) {
        if (object == &pool[i]) return static_cast<int>(i);
    }
    return -1;
}

// The index must already be checked: -1 cast to std::size_t becomes a huge subscript. The callers
// here test for a negative index first.
SurfaceRecord& surface_at(int index) { return display_model.surfaces[static_cast<std::size_t>(index)]; }

// The records behind `this`, or null (reported as misuse) when it is no live object.
DeviceRecord* live_device(const IDirectDraw* object, const char* call) {
    const int i = index_in(object, device_objects);
    if (i < 0 || !display_model.devices[static_cast<std::size_t>(i)].alive) {
        misuse([&] { return std::string("IDirectDraw::") + call + (i < 0 ? " on an unknown object" : " on a released device"); });
        return nullptr;
    }
    return &display_model.devices[static_cast<std::size_t>(i)];
}

// Gives the index instead of the record because callers also need it to find the pool object and
// the partner. Alive does not mean referenced: a back buffer with no references stays alive as
// long as its chain, so Lock and Blt test the count themselves.
int live_surface(const IDirectDrawSurface* object, const char* call) {
    const int i = index_in(object, surface_objects);
    if (i < 0 || !surface_at(i).alive) {
        misuse([&] { return std::string("IDirectDrawSurface::") + call + (i < 0 ? " on an unknown object" : " on a released surface"); });
        return -1;
    }
    return i;
}

int live_clipper(const IDirectDrawClipper* object, const char* call) {
    const int i = index_in(object, clipper_objects);
    if (i < 0 || !display_model.clippers[static_cast<std::size_t>(i)].alive) {
        misuse([&] { return std::string("IDirectDrawClipper::") + call + (i < 0 ? " on an unknown object" : " on a released clipper"); });
        return -1;
    }
    return i;
}

const char* surface_name(int index) { return surface_at(index).primary ? "primary" : "back-buffer"; }

// Shared by the clipper's own Release, SetClipper and destroy_chain. The count is unsigned, so the
// caller must be giving up a reference that exists. A clipper made (1) and attached (2) survives
// the program's Release (1) and dies when the primary lets go (0).
ULONG drop_clipper_reference(int index) {
    ClipperRecord& clipper = display_model.clippers[static_cast<std::size_t>(index)];
    clipper.references -= 1;
    if (clipper.references == 0) clipper.alive = false;
    return clipper.references;
}

// Destroys a primary and its chain; returns what went with it.
std::string destroy_chain(int primary) {
    // Takes the index of a live primary, whatever its count: the last surface Release comes here
    // with 0, a device's Release possibly with more. The text returned starts with a space for
    // each item, so callers can append it directly.
    SurfaceRecord& head = surface_at(primary);
    std::string gone;
    head.alive = false;
    head.references = 0;
    if (head.partner >= 0) {
        SurfaceRecord& back = surface_at(head.partner);
        if (back.alive) {
            back.alive = false;
            gone += back.locked ? " back-buffer(locked)" : " back-buffer";
            // The addresses are cleared before the driver is told, because its memory is kept only
            // while the chain lives.
            display_model.locked_pixels = nullptr;
            display_model.pixels = nullptr;
            driver::chain_released();
        }
    }
    if (head.clipper >= 0) {
        // The primary holds one reference of its own on its clipper. Giving it back kills the
        // clipper only if the program has already released its own.
        const ULONG left = drop_clipper_reference(head.clipper);
        gone += left == 0 ? " clipper" : " clipper-reference";
        head.clipper = -1;
    }
    return gone;
}

bool any_device_alive() {
    for (const DeviceRecord& device : display_model.devices) {
        if (device.alive) return true;
    }
    return false;
}

}  // namespace

// Marks the primary and the back buffer alike. From then on Lock and Blt answer DDERR_SURFACELOST
// until Restore clears both marks. The lock state is left alone, so a buffer lost while locked can
// still be unlocked. A second call with nothing newly lost adds no trace line.
void lose_surfaces(const char* why) {
    bool any = false;
    for (SurfaceRecord& surface : display_model.surfaces) {
        if (surface.alive && !surface.lost) {
            surface.lost = true;
            any = true;
        }
    }
    if (any) trace([&] { return std::string("surfaces lost (") + why + ")"; });
}

// The alive test matters: destroy_chain leaves `locked` set on a buffer destroyed while locked,
// and such a record must not count. Primaries are skipped because Lock refuses them.
bool back_buffer_locked(const char* call) {
    for (const SurfaceRecord& surface : display_model.surfaces) {
        if (surface.alive && !surface.primary && surface.locked) {
            misuse([&] { return std::string(call) + " while the back buffer is locked"; });
            return true;
        }
    }
    return false;
}

}  // namespace winapi

using namespace winapi;

HRESULT DirectDrawCreate(GUID* driver_id, IDirectDraw** device, IUnknown* outer) {
    DisplayModel& d = display_model;
    HRESULT result = DD_OK;
    if (device == nullptr || driver_id != nullptr || outer != nullptr) {
        misuse([&] {
            return "DirectDrawCreate with driver " + std::string(driver_id == nullptr ? "null" : "set") + ", outer " +
                   (outer == nullptr ? "null" : "set") + ", device " + (device == nullptr ? "null" : "set");
        });
        // An outer object gives the aggregation error only when there is a place for the result; a
        // null `device` gives DDERR_INVALIDPARAMS whatever the other arguments are.
        result = outer != nullptr && device != nullptr ? CLASS_E_NOAGGREGATION_CODE : DDERR_INVALIDPARAMS_CODE;
        if (device != nullptr) *device = nullptr;
    } else if (d.devices_used >= POOL_SIZE) {
        *device = nullptr;
        // Slots are not reused, so the limit is on devices made during the run, not on those alive
        // at once.
        result = DDERR_OUTOFMEMORY_CODE;
    } else if (result = driver::display_step(driver::Step::create); result != DD_OK) {
        *device = nullptr;
    } else {
        // The slot is taken only after the driver has agreed, so a failed attempt uses none up.
        const std::uint32_t index = d.devices_used++;
        // The new device is alive with one reference, not yet exclusive and without a mode.
        // SetCooperativeLevel and SetDisplayMode set those two marks later.
        d.devices[index] = DeviceRecord{true, 1, false, false};
        *device = &device_objects[index];
    }
    trace([&] { return "ddraw DirectDrawCreate -> " + hresult_text(result); });
    return result;
}

// Accepts only the program's own window, while it is live, and exactly the exclusive and
// fullscreen flags together; an additional flag is refused too.
HRESULT IDirectDraw::SetCooperativeLevel(HWND target, DWORD flags) {
    DeviceRecord* device = live_device(this, "SetCooperativeLevel");
    HRESULT result = DD_OK;
    if (device == nullptr) {
        result = DDERR_INVALIDOBJECT_CODE;
    } else if (target != window() || !window_live() || flags != (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)) {
        misuse([&] { return "SetCooperativeLevel " + window_name(target) + " " + hex(flags); });
        result = DDERR_INVALIDPARAMS_CODE;
    } else if (result = driver::display_step(driver::Step::cooperative_level); result == DD_OK) {
        // SetDisplayMode and CreateSurface answer DDERR_NOEXCLUSIVEMODE until this is set.
        device->exclusive = true;
    }
    trace([&] { return "ddraw SetCooperativeLevel " + window_name(target) + " " + hex(flags) + " -> " + hresult_text(result); });
    return result;
}

// The checks run in order, so a device without exclusive mode gets that error even when the mode
// asked for is unsupported as well.
HRESULT IDirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bits_per_pixel) {
    DeviceRecord* device = live_device(this, "SetDisplayMode");
    HRESULT result = DD_OK;
    if (device == nullptr) {
        result = DDERR_INVALIDOBJECT_CODE;
    } else if (!device->exclusive) {
        result = DDERR_NOEXCLUSIVEMODE_CODE;
    } else if (width != SCREEN_WIDTH || height != SCREEN_HEIGHT || bits_per_pixel != 16) {
        result = DDERR_UNSUPPORTEDMODE_CODE;
    } else if (result = driver::display_step(driver::Step::display_mode); result == DD_OK) {
        device->mode_set = true;
        // After a mode change the old screen contents no longer count, so the next present has to
        // send the whole frame.
        driver::screen_spoiled();
    }
    trace([&] {
        return "ddraw SetDisplayMode " + std::to_string(width) + " " + std::to_string(height) + " " +
               std::to_string(bits_per_pixel) + " -> " + hresult_text(result);
    });
    return result;
}

// The one surface the program makes: the primary with one back buffer (a flipping chain).
HRESULT IDirectDraw::CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface, IUnknown* outer) {
    DisplayModel& d = display_model;
    DeviceRecord* device = live_device(this, "CreateSurface");
    const int device_index = index_in(static_cast<const IDirectDraw*>(this), device_objects);
    HRESULT result = DD_OK;
    std::string described = "null";
    // The description is used only in trace and misuse text, so a build without records skips
    // making it and keeps "null".
    if constexpr (RECORDS) {
        if (desc != nullptr) {
            described = "size=" + std::to_string(desc->dwSize) + " flags=" + hex(desc->dwFlags) +
                        " backbuffers=" + std::to_string(desc->dwBackBufferCount) + " caps=" + hex(desc->ddsCaps.dwCaps);
        }
    }
    // With the usual DirectDraw values these are 0x200, 0x10 and 0x8, together the 0x218 named in
    // the misuse text.
    const DWORD wanted_caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    // The search covers the surfaces of every device, so a second device cannot make a primary
    // while the first one's is alive.
    bool primary_exists = false;
    for (const SurfaceRecord& existing : d.surfaces) primary_exists = primary_exists || (existing.alive && existing.primary);
    if (device == nullptr) {
        result = DDERR_INVALIDOBJECT_CODE;
    } else if (desc == nullptr || surface == nullptr || outer != nullptr || desc->dwSize != sizeof(DDSURFACEDESC) ||
               desc->dwFlags != (DDSD_CAPS | DDSD_BACKBUFFERCOUNT) || desc->dwBackBufferCount != 1 ||
               desc->ddsCaps.dwCaps != wanted_caps) {
        misuse([&] {
            return "CreateSurface " + described + " (expected size=" + std::to_string(sizeof(DDSURFACEDESC)) +
                   " flags=0x21 backbuffers=1 caps=0x218)";
        });
        result = DDERR_INVALIDPARAMS_CODE;
    } else if (!device->exclusive) {
        result = DDERR_NOEXCLUSIVEMODE_CODE;
    } else if (primary_exists) {
        result = DDERR_PRIMARYSURFACEALREADYEXISTS_CODE;
    } else if (d.surfaces_used + 2 > POOL_SIZE) {
        // A chain takes two slots at once, so a single free slot is not enough: with POOL_SIZE - 1
        // used, the sum is POOL_SIZE + 1 and the call fails.
        result = DDERR_OUTOFMEMORY_CODE;
    } else {
        // Windows makes the primary in whatever mode the desktop is in.
        if (!device->mode_set) misuse([] { return "CreateSurface before SetDisplayMode 640 480 16"; });
        // A missing display mode is reported above but does not stop the call; the driver's answer
        // decides.
        result = driver::display_step(driver::Step::surface);
    }
    if (result == DD_OK) {
        // Head and back take neighbouring slots and name each other as partner: the first chain is
        // 0 and 1, with partner 1 in record 0 and partner 0 in record 1.
        const int head = static_cast<int>(d.surfaces_used++);
        const int back = static_cast<int>(d.surfaces_used++);
        surface_at(head) = SurfaceRecord{true, true, 1, device_index, back, -1, false, false};
        // The back buffer starts with no references because the program has no pointer to it yet.
        // GetAttachedSurface adds the first, and Lock and Blt refuse the buffer while the count is
        // 0.
        surface_at(back) = SurfaceRecord{true, false, 0, device_index, head, -1, false, false};
        *surface = &surface_objects[head];
        // The driver makes this memory in its surface step, so it can be asked for only after that
        // step has succeeded. Storing it here gives Blt something to present even before the first
        // Lock.
        const driver::BackBuffer buffer = driver::back_buffer();
        d.pixels = buffer.pixels;
        d.pitch = buffer.pitch;
    } else if (surface != nullptr && result != DDERR_INVALIDOBJECT_CODE) {
        *surface = nullptr;
    }
    trace([&] { return "ddraw CreateSurface " + described + " -> " + hresult_text(result); });
    return result;
}

HRESULT IDirectDraw::CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) {
    DisplayModel& d = display_model;
    DeviceRecord* device = live_device(this, "CreateClipper");
    HRESULT result = DD_OK;
    if (device == nullptr) {
        result = DDERR_INVALIDOBJECT_CODE;
    } else if (clipper == nullptr || flags != 0 || outer != nullptr) {
        misuse([&] { return "CreateClipper " + hex(flags); });
        result = DDERR_INVALIDPARAMS_CODE;
    } else if (result = driver::display_step(driver::Step::clipper); result != DD_OK) {
        *clipper = nullptr;
    } else if (d.clippers_used >= POOL_SIZE) {
        *clipper = nullptr;
        result = DDERR_OUTOFMEMORY_CODE;
    } else {
        const std::uint32_t index = d.clippers_used++;
        // The device's index is kept so that the device's last Release can find this clipper and
        // end it.
        d.clippers[index] = ClipperRecord{true, 1, index_in(static_cast<const IDirectDraw*>(this), device_objects)};
        *clipper = &clipper_objects[index];
    }
    trace([&] { return "ddraw CreateClipper " + hex(flags) + " -> " + hresult_text(result); });
    return result;
}

// The last reference takes the device's surfaces and clippers with it.
ULONG IDirectDraw::Release() {
    DisplayModel& d = display_model;
    DeviceRecord* device = live_device(this, "Release");
    if (device == nullptr) return 0;
    device->references -= 1;
    std::string gone;
    if (device->references == 0) {
        device->alive = false;
        const int me = index_in(static_cast<const IDirectDraw*>(this), device_objects);
        // Primaries go before clippers: destroy_chain drops the primary's reference on its
        // clipper, and that count must not have been set to 0 already, or the unsigned subtraction
        // would wrap.
        for (std::size_t i = 0; i < POOL_SIZE; ++i) {
            // Only the primary is looked for, since destroy_chain takes the back buffer with it.
            if (d.surfaces[i].alive && d.surfaces[i].device == me && d.surfaces[i].primary) {
                gone += " primary" + destroy_chain(static_cast<int>(i));
            }
        }
        for (ClipperRecord& clipper : d.clippers) {
            if (clipper.alive && clipper.device == me) {
                // Ends the clipper whatever references the program still holds. One held by
                // program and primary went from 2 to 1 in the loop above and is finished here.
                clipper.alive = false;
                clipper.references = 0;
                gone += " clipper";
            }
        }
        // The display closes only when no other device is alive, and after the chains of this one
        // are gone.
        if (!any_device_alive()) driver::display_closed();
    }
    trace([&] {
        return "ddraw release device -> " + std::to_string(device->references) +
               (gone.empty() ? std::string() : " (destroyed with it:" + gone + ")");
    });
    return device->references;
}

HRESULT IDirectDrawSurface::GetAttachedSurface(DDSCAPS* caps, IDirectDrawSurface** attached) {
    const int me = live_surface(this, "GetAttachedSurface");
    HRESULT result = DD_OK;
    if (me < 0) {
        result = DDERR_INVALIDOBJECT_CODE;
    } else if (caps == nullptr || attached == nullptr) {
        misuse([] { return "GetAttachedSurface without caps or result"; });
        result = DDERR_INVALIDPARAMS_CODE;
    } else if (!surface_at(me).primary || caps->dwCaps != DDSCAPS_BACKBUFFER) {
        *attached = nullptr;
        // Only the step from the primary to its back buffer exists; asking the back buffer, or
        // asking with other capabilities, finds nothing.
        result = DDERR_NOTFOUND_CODE;
    } else if (result = driver::display_step(driver::Step::attach); result != DD_OK) {
        *attached = nullptr;
    } else {
        const int back = surface_at(me).partner;
        // Each successful call adds a reference and gives the same pointer again, so the program
        // owes one Release for each call.
        surface_at(back).references += 1;
        *attached = &surface_objects[back];
    }
    trace([&] { return "ddraw GetAttachedSurface " + (caps == nullptr ? std::string("null") : hex(caps->dwCaps)) + " -> " + hresult_text(result); });
    return result;
}

HRESULT IDirectDrawSurface::SetClipper(IDirectDrawClipper* clipper) {
    const int me = live_surface(this, "SetClipper");
    HRESULT result = DD_OK;
    if (me < 0) {
        result = DDERR_INVALIDOBJECT_CODE;
    } else {
        SurfaceRecord& surface = surface_at(me);
        // -1 stands for both "detach" and "not a live clipper"; the test of `clipper` on the next
        // line tells them apart.
        const int wanted = clipper == nullptr ? -1 : live_clipper(clipper, "(attached by SetClipper)");
        if (clipper != nullptr && wanted < 0) {
            result = DDERR_INVALIDOBJECT_CODE;
        } else if (!surface.primary) {
            misuse([] { return "SetClipper on the back buffer"; });
            result = DDERR_INVALIDPARAMS_CODE;
        } else {
            // The new reference is taken before the old one is dropped. If the same clipper is set
            // again and only the primary holds it, the count goes 1, 2, 1; the other order would
            // reach 0 and mark it dead.
            if (wanted >= 0) display_model.clippers[static_cast<std::size_t>(wanted)].references += 1;
            if (surface.clipper >= 0) drop_clipper_reference(surface.clipper);
            surface.clipper = wanted;
        }
    }
    trace([&] { return "ddraw SetClipper " + std::string(clipper == nullptr ? "null" : "clipper") + " -> " + hresult_text(result); });
    return result;
}

// Reads only the mark that lose_surfaces sets and Restore clears. An intact surface answers
// without a trace line.
HRESULT IDirectDrawSurface::IsLost() {
    const int me = live_surface(this, "IsLost");
    if (me < 0) return DDERR_INVALIDOBJECT_CODE;
    if (!surface_at(me).lost) return DD_OK;
    trace([&] { return std::string("ddraw IsLost ") + surface_name(me) + " -> " + hresult_text(DDERR_SURFACELOST); });
    return DDERR_SURFACELOST;
}

// Only the primary is restored (its back buffer with it), and only while the window is
// active: exclusive mode must hold the screen again.
HRESULT IDirectDrawSurface::Restore() {
    const int me = live_surface(this, "Restore");
    HRESULT result = DD_OK;
    if (me < 0) {
        result = DDERR_INVALIDOBJECT_CODE;
    } else if (!surface_at(me).primary) {
        result = DDERR_IMPLICITLYCREATED_CODE;
    } else if (!window_model.active) {
        // This applies even when nothing is lost: an inactive window gets the error before the
        // marks are looked at.
        result = DDERR_WRONGMODE_CODE;
    } else {
        SurfaceRecord& head = surface_at(me);
        SurfaceRecord& back = surface_at(head.partner);
        // The driver is asked only if something was lost; restoring an intact chain succeeds
        // without touching it.
        if (head.lost || back.lost) result = driver::restore();
        if (result == DD_OK) {
            // This must come before the marks are cleared, since they tell whether the screen
            // needs a full present. If the driver failed, both marks stay and the program can try
            // again.
            if (head.lost || back.lost) driver::screen_spoiled();
            head.lost = false;
            back.lost = false;
        }
    }
    trace([&] { return std::string("ddraw Restore ") + (me < 0 ? "?" : surface_name(me)) + " -> " + hresult_text(result); });
    return result;
}

// The whole back buffer, nothing else.
HRESULT IDirectDrawSurface::Lock(RECT* rect, DDSURFACEDESC* desc, DWORD flags, HANDLE event) {
    // The first failing check decides the answer, and the driver is asked only when all have
    // passed. The flags are not checked, only traced when they differ from DDLOCK_WAIT.
    DisplayModel& d = display_model;
    const int me = live_surface(this, "Lock");
    HRESULT result = DD_OK;
    if (me < 0) {
        result = DDERR_INVALIDOBJECT_CODE;
    } else if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC) || rect != nullptr || event != nullptr) {
        misuse([&] {
            return "Lock with " + std::string(desc == nullptr ? "no description" : "size " + std::to_string(desc->dwSize)) +
                   (rect != nullptr ? ", a rectangle" : "") + (event != nullptr ? ", an event" : "");
        });
        result = DDERR_INVALIDPARAMS_CODE;
    } else if (surface_at(me).primary) {
        misuse([] { return "Lock of the primary surface"; });
        result = DDERR_INVALIDPARAMS_CODE;
    } else if (surface_at(me).references == 0) {
        // The record is still alive because the primary keeps the chain, but the program has given
        // back every reference it had to this buffer.
        misuse([] { return "use after Release: Lock of the back buffer with no reference left"; });
        result = DDERR_INVALIDOBJECT_CODE;
    } else if (surface_at(me).locked) {
        misuse([] { return "Lock of a locked back buffer"; });
        result = DDERR_SURFACEBUSY_CODE;
    } else if (surface_at(me).lost) {
        result = DDERR_SURFACELOST;
    }
    driver::BackBuffer buffer;
    if (result == DD_OK) result = driver::lock(buffer);
    if (result != DD_OK) {
        // The address is cleared so that a failed lock leaves no old pointer to draw through. With
        // DDERR_INVALIDPARAMS the description is left as it was, since its size may be the very
        // thing that was wrong.
        if (desc != nullptr && result != DDERR_INVALIDPARAMS_CODE) desc->lpSurface = nullptr;
        trace([&] { return "ddraw lock -> " + hresult_text(result); });
        return result;
    }
    describe_locked_back_buffer(desc, buffer.pixels, buffer.pitch, DDSCAPS_VIDEOMEMORY_FLAG);
    surface_at(me).locked = true;
    // `locked_pixels` lasts until Unlock, which compares the program's pointer with it. `pixels`
    // and `pitch` stay after Unlock for Blt, and are renewed here because the driver may hand out
    // different memory at each lock.
    d.locked_pixels = buffer.pixels;
    d.pixels = buffer.pixels;
    d.pitch = buffer.pitch;
    // Counts successful locks only; the trace line uses it as the lock's number.
    d.locks += 1;
    trace([&] {
        return "ddraw lock " + std::to_string(d.locks) + " pitch=" + std::to_string(buffer.pitch) +
               (flags == DDLOCK_WAIT ? std::string() : " flags=" + hex(flags)) + " -> 0x0";
    });
    return DD_OK;
}

// Neither the lost mark nor the reference count is checked, so a buffer that was lost or released
// while locked can still be unlocked.
HRESULT IDirectDrawSurface::Unlock(LPVOID surface_data) {
    const int me = live_surface(this, "Unlock");
    HRESULT result = DD_OK;
    if (me < 0) {
        result = DDERR_INVALIDOBJECT_CODE;
    } else if (!surface_at(me).locked) {
        misuse([] { return "Unlock of a surface that is not locked"; });
        result = DDERR_NOTLOCKED_CODE;
    } else {
        // A wrong pointer is only reported; the unlock goes on. Null is accepted without a report.
        if (surface_data != nullptr && surface_data != display_model.locked_pixels) {
            misuse([] { return "Unlock with a pointer that is not the locked surface"; });
        }
        surface_at(me).locked = false;
        display_model.locked_pixels = nullptr;
    }
    trace([&] { return "ddraw unlock -> " + hresult_text(result); });
    // The driver hears of it last, when the model already shows the buffer as unlocked, and not at
    // all after a refused call.
    if (result == DD_OK) driver::unlocked();
    return result;
}

// The whole back buffer onto the whole primary: the finished frame goes to the driver.
HRESULT IDirectDrawSurface::Blt(RECT* dest_rect, IDirectDrawSurface* source, RECT* source_rect, DWORD flags, DDBLTFX* fx) {
    const int me = live_surface(this, "Blt");
    HRESULT result = DD_OK;
    if (me < 0) {
        result = DDERR_INVALIDOBJECT_CODE;
    } else {
        const SurfaceRecord& head = surface_at(me);
        const int from = source == nullptr ? -1 : live_surface(source, "(source of Blt)");
        // The source must be this primary's own partner. With the primary in slot 0 and its back
        // buffer in slot 1, `from` must be 1; a null or dead source gives -1 and is refused.
        if (!head.primary || from < 0 || from != head.partner || dest_rect != nullptr || source_rect != nullptr || fx != nullptr) {
            misuse([] { return "Blt other than the whole back buffer onto the whole primary"; });
            result = DDERR_INVALIDPARAMS_CODE;
        } else if (surface_at(from).references == 0) {
            misuse([] { return "use after Release: Blt from the back buffer with no reference left"; });
            result = DDERR_INVALIDOBJECT_CODE;
        } else if (head.lost || surface_at(from).lost) {
            // Loss is tested before the lock, so a buffer that is both lost and locked answers
            // DDERR_SURFACELOST.
            result = DDERR_SURFACELOST;
        } else if (surface_at(from).locked) {
            misuse([] { return "Blt from the back buffer while it is locked"; });
            result = DDERR_SURFACEBUSY_CODE;
        }
        // Flags other than DDBLT_WAIT are reported, but the frame is still presented.
        if (result == DD_OK && flags != DDBLT_WAIT) misuse([&] { return "Blt with flags " + hex(flags); });
    }
    // What goes out is the memory noted by the last successful Lock, or by CreateSurface if there
    // has been none.
    if (result == DD_OK) result = driver::present(display_model.pixels, display_model.pitch);
    if (result != DD_OK) trace([&] { return "ddraw present -> " + hresult_text(result); });
    return result;
}

// The back buffer is part of the chain: it goes with the primary.
ULONG IDirectDrawSurface::Release() {
    const int me = live_surface(this, "Release");
    if (me < 0) return 0;
    SurfaceRecord& surface = surface_at(me);
    if (!surface.primary) {
        // Without this test the unsigned count would wrap below 0. At 0 the buffer stays alive in
        // its chain, and GetAttachedSurface can hand it out again.
        if (surface.references == 0) {
            misuse([] { return "Release of the back buffer beyond its references"; });
            return 0;
        }
        surface.references -= 1;
        trace([&] { return "ddraw release back-buffer -> " + std::to_string(surface.references); });
        return surface.references;
    }
    // No test for 0 is needed here: a primary that reaches 0 is destroyed at once, and
    // live_surface refuses later calls on it.
    surface.references -= 1;
    std::string gone;
    if (surface.references == 0) gone = destroy_chain(me);
    trace([&] {
        return "ddraw release primary -> " + std::to_string(surface.references) +
               (gone.empty() ? std::string() : " (with it:" + gone + ")");
    });
    // The record can still be read after destroy_chain because it is only marked dead, not freed.
    return surface.references;
}

// Checks its arguments and stores nothing; the clipper has no further effect on Blt, which covers
// the whole screen.
HRESULT IDirectDrawClipper::SetHWnd(DWORD flags, HWND target) {
    const int me = live_clipper(this, "SetHWnd");
    HRESULT result = DD_OK;
    if (me < 0) {
        result = DDERR_INVALIDOBJECT_CODE;
    } else if (flags != 0 || target != window()) {
        misuse([&] { return "SetHWnd " + hex(flags) + " " + window_name(target); });
        result = DDERR_INVALIDPARAMS_CODE;
    }
    trace([&] { return "ddraw SetHWnd " + hex(flags) + " " + window_name(target) + " -> " + hresult_text(result); });
    return result;
}

// Gives up the program's reference. A clipper still attached to a primary stays alive until
// SetClipper replaces it or the chain or its device goes.
ULONG IDirectDrawClipper::Release() {
    const int me = live_clipper(this, "Release");
    if (me < 0) return 0;
    const ULONG left = drop_clipper_reference(me);
    trace([&] { return "ddraw release clipper -> " + std::to_string(left); });
    return left;
}
