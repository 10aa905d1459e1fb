// The headless driver's back buffer: the script's pitch, guard bands, the seal against writes
// while unlocked, scripted lock failures and the presents' checksums.
#include <sys/mman.h>

#include <csignal>
#include <cstring>

#include "tests/headless/display_fixture.h"

namespace headless_test {
namespace {

TEST_F(Display, LockDescribesTheBackBufferAtTheScriptsPitch) {
    for (const std::uint32_t pitch : {1280u, 2048u, 1600u}) {
        SCOPED_TRACE(pitch);
        // Pitch 1280 is tested with an empty script, so this round checks the default and not the
        // setup statement.
        open(pitch == 1280 ? "" : "setup pitch " + std::to_string(pitch) + "\n");
        const DDSURFACEDESC desc = lock();
        ASSERT_EQ(last_lock_, DD_OK);
        EXPECT_EQ(desc.dwSize, sizeof(DDSURFACEDESC));
        EXPECT_EQ(desc.dwWidth, 640u);
        EXPECT_EQ(desc.dwHeight, 480u);
        EXPECT_EQ(desc.lPitch, static_cast<LONG>(pitch));
        EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 16u);
        // The three masks describe 5-6-5 pixels: red in the top five bits, green in the middle
        // six, blue in the low five.
        EXPECT_EQ(desc.ddpfPixelFormat.dwRBitMask, 0xF800u);
        EXPECT_EQ(desc.ddpfPixelFormat.dwGBitMask, 0x07E0u);
        EXPECT_EQ(desc.ddpfPixelFormat.dwBBitMask, 0x001Fu);
        ASSERT_NE(desc.lpSurface, nullptr);
        // Every byte of every row, padding included, may be written.
        std::memset(desc.lpSurface, 0x5A, static_cast<std::size_t>(pitch) * 480);
        EXPECT_EQ(chain_.back->Unlock(nullptr), DD_OK);
        // Filling pitch * 480 bytes leaves the guard bands alone, so the writable area ends
        // exactly where the band begins.
        EXPECT_TRUE(harness::guard_violations().empty());
        harness::reset();
    }
}

TEST_F(Display, GuardBandsCatchStrayWritesOnEitherSide) {
    struct Case {
        std::int64_t offset;   // from pixel (0, 0), in bytes
        const char* where;
    };
    for (const std::uint32_t pitch : {1280u, 2048u}) {
        // The first byte behind the last row, padding included: 1280 * 480 = 614400 for the
        // smaller pitch.
        const std::int64_t end = static_cast<std::int64_t>(pitch) * 480;
        for (const Case& c : {Case{-1, "before"}, Case{-4096, "before"}, Case{end, "after"}, Case{end + 70000, "after"}}) {
            SCOPED_TRACE(std::to_string(pitch) + " " + std::to_string(c.offset));
            open("setup pitch " + std::to_string(pitch) + "\n");
            MSG message{};
            // The peek finds the queue empty and starts frame 1, the frame number the violation is
            // expected to carry below.
            PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);   // frame 1
            DDSURFACEDESC desc = lock();
            auto* bytes = static_cast<std::uint8_t*>(desc.lpSurface);
            // Inverting the byte guarantees a change whatever the guard pattern holds at that
            // place; a fixed value might happen to match it.
            bytes[c.offset] = static_cast<std::uint8_t>(~bytes[c.offset]);
            // The bands are compared by the time Unlock returns, so the violation can be read
            // straight away.
            chain_.back->Unlock(nullptr);
            ASSERT_EQ(harness::guard_violations().size(), 1u);
            const harness::GuardViolation& found = harness::guard_violations()[0];
            EXPECT_EQ(found.where, c.where);
            EXPECT_EQ(found.first, c.offset);
            EXPECT_EQ(found.bytes, 1u);
            EXPECT_EQ(found.frame, 1u);
            // Repaired: the next clean frame reports nothing new.
            lock();
            chain_.back->Unlock(nullptr);
            // The list keeps its old entries, so a count that is still 1 means the second lock and
            // unlock found the band intact.
            EXPECT_EQ(harness::guard_violations().size(), 1u);
            harness::reset();
        }
    }
}

// Every changed byte of a band counts, wherever it lies: at either end of a band, on

// both sides of a page boundary, in the part of a page the pixels share (pitch 1600 ends

// mid-page).  Reading a guard byte, or writing back what it holds, changes nothing; a

// repaired band holds what it held before.

TEST_F(Display, GuardBandsCountEveryChangedByteAndOnlyThose) {
    constexpr std::int64_t GUARD = static_cast<std::int64_t>(harness::GUARD_BYTES);
    struct Found {
        const char* where;
        std::int64_t first;
        std::int64_t last;
        std::size_t bytes;
    };
    struct Case {
        const char* what;
        // Positions behind the pixels are written relative to E, so one table serves every pitch.
        std::vector<std::int64_t> changed;   // offsets (from pixel (0, 0); E: the end of the pixels)
        std::vector<std::int64_t> kept;      // read, or written back as they are
        std::vector<Found> found;
    };
    // Larger than any real offset used here, which lets the helper below tell the two kinds of
    // offset apart.
    constexpr std::int64_t E = 1 << 30;   // stands for the end of the pixels
    const Case cases[] = {
        {"first byte of the band before", {-GUARD}, {}, {{"before", -GUARD, -GUARD, 1}}},
        {"across a page boundary", {-4097, -4096, -1}, {}, {{"before", -4097, -1, 3}}},
        {"last byte of the band after", {E + GUARD - 1}, {}, {{"after", E + GUARD - 1, E + GUARD - 1, 1}}},
        {"both bands", {-2, E + 2047, E + 2048, E + 9000},
         {},
         {{"before", -2, -2, 1}, {"after", E + 2047, E + 9000, 3}}},
        {"read and written back", {}, {-GUARD, -4096, -1, E, E + 2048, E + 500000, E + GUARD - 1}, {}},
    };
    // 1600 * 480 = 768000 bytes is 187 pages of 4096 and a half, so the band after the pixels
    // begins inside a page. The other two pitches end on a page boundary, at 150 and 240 pages.
    for (const std::uint32_t pitch : {1280u, 1600u, 2048u}) {
        const std::int64_t end = static_cast<std::int64_t>(pitch) * 480;
        // Moves offsets given relative to E to the real end and leaves the rest as they are. At
        // pitch 1280, E + 2047 becomes 614400 + 2047 = 616447, while -4097 stays -4097.
        const auto at = [end](std::int64_t offset) { return offset >= E - GUARD ? offset - E + end : offset; };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(pitch) + " " + c.what);
            open("setup pitch " + std::to_string(pitch) + "\n");
            DDSURFACEDESC desc = lock();
            auto* bytes = static_cast<std::uint8_t*>(desc.lpSurface);
            std::vector<std::uint8_t> before;
            // The old values are saved before anything is written, for the check that the repair
            // puts back the same bytes.
            for (const std::int64_t offset : c.changed) before.push_back(bytes[at(offset)]);
            // Through volatile the compiler must really do each read and write; otherwise it could
            // drop storing a byte onto itself and the case would test nothing.
            volatile std::uint8_t* as_is = bytes;
            for (const std::int64_t offset : c.kept) as_is[at(offset)] = as_is[at(offset)];
            for (const std::int64_t offset : c.changed) bytes[at(offset)] = static_cast<std::uint8_t>(~bytes[at(offset)]);
            chain_.back->Unlock(nullptr);
            const auto& seen = harness::guard_violations();
            // Changes in one band are gathered into a single entry, and the entry for the band
            // before comes first. A case that only writes back what it read expects no entry.
            ASSERT_EQ(seen.size(), c.found.size());
            for (std::size_t i = 0; i < seen.size(); ++i) {
                EXPECT_EQ(seen[i].where, c.found[i].where);
                EXPECT_EQ(seen[i].first, at(c.found[i].first));
                EXPECT_EQ(seen[i].last, at(c.found[i].last));
                // Counts changed bytes, not the span. From E + 2047 to E + 9000 is 6954 bytes, yet
                // only three of them changed.
                EXPECT_EQ(seen[i].bytes, c.found[i].bytes);
            }
            // Unlock has already repaired the band, so the same addresses hold their saved values
            // again.
            for (std::size_t i = 0; i < c.changed.size(); ++i) EXPECT_EQ(bytes[at(c.changed[i])], before[i]);
            // Neighbours differ, across page boundaries too.
            for (const std::int64_t offset : {-4097, -4096, -1}) EXPECT_NE(bytes[offset], bytes[offset + (offset == -1 ? -1 : 1)]);
            lock();
            chain_.back->Unlock(nullptr);
            EXPECT_EQ(harness::guard_violations().size(), c.found.size());
            harness::reset();
        }
    }
}

// A buffer given up is guard in every byte, up to its last; each of several is checked.

TEST_F(Display, EveryRetiredBufferIsGuardToItsLastByte) {
    // The pitch changes before frames 2 and 3, so three buffers are handed out in turn and the
    // first two are retired by the time frame 3 is drawn.
    open("setup pitch 1600\nat 2 lock-pitch 2048\nat 3 lock-pitch 1280\n");
    MSG message{};
    const std::int64_t margin = static_cast<std::int64_t>(harness::GUARD_BYTES);
    std::vector<std::uint8_t*> pixels;
    for (int frame = 1; frame <= 3; ++frame) {
        // Each peek starts the next frame, and the lock-pitch event due before that frame takes
        // effect for the lock that follows.
        PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
        pixels.push_back(static_cast<std::uint8_t*>(lock().lpSurface));
        chain_.back->Unlock(nullptr);
    }
    ASSERT_EQ(harness::guard_violations().size(), 0u);
    const std::int64_t first_end = 1600 * 480;
    // These are the outermost guard bytes of the first buffer, and flipping one bit always changes
    // the value. The write to pixels[1][5] below hits what used to be a pixel, now guarded as
    // well.
    pixels[0][-margin] ^= 1;
    pixels[0][first_end + margin - 1] ^= 1;
    pixels[1][5] ^= 1;
    // Locking and unlocking the current buffer is enough to have the retired ones checked too.
    lock();
    chain_.back->Unlock(nullptr);
    const auto& seen = harness::guard_violations();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].where, "retired");
    // A retired buffer is reported as one range running from the band before through the old
    // pixels to the band after, so both changes share an entry with a count of 2.
    EXPECT_EQ(seen[0].first, -margin);
    EXPECT_EQ(seen[0].last, first_end + margin - 1);
    EXPECT_EQ(seen[0].bytes, 2u);
    EXPECT_EQ(seen[1].where, "retired");
    EXPECT_EQ(seen[1].first, 5);
    EXPECT_EQ(seen[1].bytes, 1u);
}

// A fault of the program's own, outside the memory the harness watches, still ends the

// run as it would without the harness; touching a guard band does not.

TEST_F(Display, AStrayAccessOutsideTheBuffersStillEndsTheRun) {
    for (const bool foreign : {false, true}) {
        SCOPED_TRACE(foreign ? "a page of no one's" : "a guard byte only");
        // The body runs in the child, so what it does to chain_ does not reach the parent. It
        // calls open_window without start because run_in_child is given the script.
        const harness::ChildRecord record = harness::run_in_child("", [this, foreign] {
            open_window();
            chain_ = open_chain(window_);
            auto* bytes = static_cast<std::uint8_t*>(lock().lpSurface);
            bytes[-1] = static_cast<std::uint8_t>(~bytes[-1]);
            chain_.back->Unlock(nullptr);
            if (foreign) {
                // A page without any access rights that the harness knows nothing about, so
                // writing to it is an ordinary fault.
                void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                static_cast<volatile std::uint8_t*>(page)[0] = 1;
            }
            // Reached only in the guard byte case; it ends the run with code 0 and leaves a record
            // to read.
            harness::end_run(0, "");
        });
        if (foreign) {
            EXPECT_FALSE(record.record_found);
#if defined(__SANITIZE_ADDRESS__)
            EXPECT_NE(record.exit_code, 0);   // the sanitizer's report
#else
            EXPECT_EQ(record.signal, SIGSEGV);
#endif
        } else {
            EXPECT_EQ(record.exit_code, 0);
            // The fault on the guard byte was absorbed and noted, and the program ran on to its
            // normal end.
            EXPECT_TRUE(record.has("guard-violation before bytes=1 from=-1 to=-1"));
        }
    }
}

TEST_F(Display, ScriptedLockFailureLeavesNoSurface) {
    open("at 1 lock-fail\n");
    MSG message{};
    PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
    DDSURFACEDESC desc = lock();
    EXPECT_NE(last_lock_, DD_OK);
    EXPECT_EQ(desc.lpSurface, nullptr);
    // The scripted failure is used up by one Lock, so this second attempt in the same frame
    // succeeds.
    desc = lock();
    EXPECT_EQ(last_lock_, DD_OK);
    EXPECT_NE(desc.lpSurface, nullptr);
    // Only the successful lock is counted, not the failed one.
    EXPECT_EQ(harness::counters().locks, 1u);
}

TEST_F(Display, LaterLockReportsAnotherPitchAndAddressAndTheOldBufferIsGuarded) {
    open("at 2 lock-pitch 2048\n");
    MSG message{};
    PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);   // frame 1
    const DDSURFACEDESC first = lock();
    chain_.back->Unlock(nullptr);
    PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);   // frame 2
    const DDSURFACEDESC second = lock();
    EXPECT_EQ(first.lPitch, 1280);
    EXPECT_EQ(second.lPitch, 2048);
    EXPECT_NE(first.lpSurface, second.lpSurface);
    // Drawing through the first lock's address is a stray write.
    static_cast<std::uint16_t*>(first.lpSurface)[100] = 0;
    chain_.back->Unlock(nullptr);
    ASSERT_EQ(harness::guard_violations().size(), 1u);
    EXPECT_EQ(harness::guard_violations()[0].where, "retired");
    EXPECT_EQ(harness::guard_violations()[0].first, 200);
}

TEST_F(Display, PresentChecksumsTheVisiblePixelsOnly) {
    std::vector<std::uint16_t> picture(harness::SCREEN_PIXELS);
    for (std::size_t i = 0; i < picture.size(); ++i) {
        // A repeatable picture with varied values, so that a shifted or missing row would change
        // the checksum.
        picture[i] = static_cast<std::uint16_t>(i * 2654435761u >> 7);
    }
    // Draws the picture and fills the rest of each row with the given value. At pitch 2048 that is
    // 2048 - 1280 = 768 bytes, or 384 words, a row.
    auto draw = [&](std::uint16_t padding) {
        const DDSURFACEDESC desc = lock();
        auto* bytes = static_cast<std::uint8_t*>(desc.lpSurface);
        for (std::uint32_t y = 0; y < 480; ++y) {
            std::memcpy(bytes + y * desc.lPitch, &picture[y * 640], 1280);
            for (LONG x = 1280; x < desc.lPitch; x += 2) {
                std::memcpy(bytes + y * desc.lPitch + x, &padding, 2);
            }
        }
        chain_.back->Unlock(nullptr);
        return chain_.primary->Blt(nullptr, chain_.back, nullptr, DDBLT_WAIT, nullptr);
    };
    open("setup pitch 2048\ncapture 1\n");
    MSG message{};
    PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);   // frame 1
    EXPECT_EQ(draw(0x1234), DD_OK);
    // Same picture, other padding: the two checksums must agree, since the padding is never on the
    // screen.
    EXPECT_EQ(draw(0xFFFF), DD_OK);
    ASSERT_EQ(harness::presents().size(), 2u);
    EXPECT_EQ(harness::presents()[0].checksum, harness::checksum(picture.data()));
    EXPECT_EQ(harness::presents()[1].checksum, harness::presents()[0].checksum);
    EXPECT_EQ(harness::presents()[1].frame, 1u);
    EXPECT_EQ(harness::screen(), picture);
    ASSERT_NE(harness::captured(1), nullptr);
    // Checked before the third draw because a capture keeps the last present of its frame, and all
    // three presents fall in frame 1.
    EXPECT_EQ(*harness::captured(1), picture);
    // One bit of the very last pixel, index 640 * 479 + 639 = 307199, must be enough to change the
    // checksum.
    picture[640 * 479 + 639] ^= 1;
    EXPECT_EQ(draw(0), DD_OK);
    EXPECT_NE(harness::presents()[2].checksum, harness::presents()[0].checksum);
    EXPECT_EQ(harness::checksum(harness::screen().data()), harness::presents()[2].checksum);
}

TEST_F(Display, UntouchedPixelsShowTheUndrawnColour) {
    open("");
    // Presents without any lock, so the screen shows what the buffer held from its creation. The
    // value 0xF81F is full red and full blue with no green.
    EXPECT_EQ(chain_.primary->Blt(nullptr, chain_.back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(harness::screen()[0], 0xF81F);
    EXPECT_EQ(harness::screen()[harness::SCREEN_PIXELS - 1], 0xF81F);
}

// The program may keep the pointer Lock gave it; a write through it after Unlock is a

// fault the next Blt or Lock reports, once.

TEST_F(Display, WritesThroughAKeptPointerWhileUnlockedAreCaught) {
    struct Case {
        const char* what;
        bool write_after_unlock;
        // Decides which call gets the first chance to notice the write, and so which name the
        // report must contain.
        bool present_first;   // else the next lock is the first to look
    };
    for (const Case& c : {Case{"clean frame", false, true}, Case{"seen by Blt", true, true},
                          Case{"seen by the next Lock", true, false}}) {
        SCOPED_TRACE(c.what);
        open("");
        const DDSURFACEDESC desc = lock();
        ASSERT_EQ(last_lock_, DD_OK);
        auto* pixels = static_cast<std::uint16_t*>(desc.lpSurface);
        pixels[0] = 0x1234;   // inside the lock: fine
        ASSERT_EQ(chain_.back->Unlock(nullptr), DD_OK);
        if (c.write_after_unlock) {
            // Pixel (7, 100); a row is 640 pixels here because the script leaves the pitch at
            // 1280.
            pixels[640 * 100 + 7] = 0x4321;
        }
        if (c.present_first) {
            EXPECT_EQ(chain_.primary->Blt(nullptr, chain_.back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
        }
        lock();
        ASSERT_EQ(last_lock_, DD_OK);
        chain_.back->Unlock(nullptr);
        // Runs in every case, after a further lock and unlock, to show that a write already
        // reported is not reported again.
        EXPECT_EQ(chain_.primary->Blt(nullptr, chain_.back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
        const auto& seen = harness::violations();
        ASSERT_EQ(seen.size(), c.write_after_unlock ? 1u : 0u) << ::testing::PrintToString(seen);
        if (c.write_after_unlock) {
            EXPECT_NE(seen[0].find("write while unlocked"), std::string::npos) << seen[0];
            EXPECT_NE(seen[0].find(c.present_first ? "and Blt" : "and Lock"), std::string::npos) << seen[0];
        }
        harness::reset();
    }
}

// The seal sees what changed in the pixels, padding and the last byte included, and only

// that: a pixel written back as it is changes nothing, and a stray write into the band

// beside the pixels' last page is a guard violation, not a write to the pixels.

TEST_F(Display, TheSealSeesChangedPixelsOnly) {
    struct Case {
        const char* what;
        std::uint32_t pitch;
        // For the padding case, 2047 is the last byte of row 0 at pitch 2048, well past the 1280
        // visible bytes.
        std::int64_t offset;   // from pixel (0, 0); -1: the last pixel byte
        bool change;
        std::size_t violations;
        std::size_t guard_violations;
    };
    const Case cases[] = {
        {"written back as it is", 1280, 640 * 100, false, 0, 0},
        {"the last byte", 1600, -1, true, 1, 0},
        {"padding", 2048, 2047, true, 1, 0},
        {"the band beside the last row", 1600, 1600 * 480 + 10, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open("setup pitch " + std::to_string(c.pitch) + "\n");
        const DDSURFACEDESC desc = lock();
        ASSERT_EQ(last_lock_, DD_OK);
        ASSERT_EQ(chain_.back->Unlock(nullptr), DD_OK);
        // Volatile keeps the compiler from dropping the case that stores a byte onto itself.
        volatile std::uint8_t* bytes = static_cast<std::uint8_t*>(desc.lpSurface);
        // At pitch 1600 the last pixel byte is 1600 * 480 - 1 = 767999. The band case writes at
        // 768010, which shares a 4096-byte page with it and must still be told apart.
        const std::int64_t at = c.offset < 0 ? static_cast<std::int64_t>(c.pitch) * 480 - 1 : c.offset;
        bytes[at] = c.change ? static_cast<std::uint8_t>(~bytes[at]) : bytes[at];
        // Blt is the first call to look after the write, which is why the report has to name it.
        EXPECT_EQ(chain_.primary->Blt(nullptr, chain_.back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
        // A further lock and unlock has the guard bands compared as well, and shows that the
        // changed pixel is not reported twice.
        lock();
        chain_.back->Unlock(nullptr);
        EXPECT_EQ(harness::violations().size(), c.violations) << ::testing::PrintToString(harness::violations());
        if (c.violations != 0) {
            EXPECT_NE(harness::violations()[0].find("and Blt"), std::string::npos);
        }
        EXPECT_EQ(harness::guard_violations().size(), c.guard_violations);
        harness::reset();
    }
}

// Restoring the surfaces empties the back buffer: that is the platform's write, not the

// program's.

TEST_F(Display, RestoreIsNoWriteWhileUnlocked) {
    open("");
    lock();
    chain_.back->Unlock(nullptr);
    harness::reset();
    open("at 1 lose-surface\n");
    // Dispatches the waiting messages and starts frame 1; the surfaces are lost just before it.
    run_to_frame();
    EXPECT_EQ(chain_.primary->Restore(), DD_OK);
    // Both calls that look for writes while unlocked, Lock and Blt, follow the Restore, and
    // neither may report it.
    lock();
    chain_.back->Unlock(nullptr);
    EXPECT_EQ(chain_.primary->Blt(nullptr, chain_.back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_TRUE(harness::violations().empty()) << ::testing::PrintToString(harness::violations());
}

}  // namespace
}  // namespace headless_test
