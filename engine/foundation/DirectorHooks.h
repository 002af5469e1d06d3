#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace ge {

// Caches that live above the foundation hand the director what to drop on a
// memory warning and on a reset, so that the director never names them. Each
// cache adds its hooks when it is first used (a cache never used has nothing
// to drop); the director runs a phase's hooks by rank, whatever order they
// were added in.
class DirectorHooks {
public:
    enum class Phase {
        PURGE,
        RESET,
        // After the timers went (a restart, once the new services are there,
        // or a script's unscheduleAll): what still has per-frame work
        // schedules it again.
        TIMERS_REMOVED
    };

    // The order the director runs them in, all before it drops its own
    // texture cache: fonts and frames hold the textures that cache may drop.
    enum Rank : int {
        BITMAP_FONTS = 10,
        FONT_ATLASES = 20,
        FONT_LIBRARY = 30,
        SPRITE_FRAMES = 40,
        ANIMATIONS = 50,
        DRAW_PRIMITIVES = 60,
        // Models and built-in 3D materials hold GL objects of the ending context.
        SPRITE3D_MODELS = 70,
        SPRITE3D_MATERIALS = 80,
        // Armature files still loading hold scripts' callbacks and targets.
        ARMATURE_LOADS = 90,
        // Services whose per-frame work must outlive the timers: sounds still
        // finish, loads still arrive, frames still get decoded.
        SERVICE_UPDATES = 100,
    };

    using Hook = void (*)();

    // Adding a name a phase already has changes nothing, so a cache may add
    // its hooks each time it is created again after a reset.
    static void add(Phase phase, Rank rank, const char* name, Hook hook);
    // One hook that both drops what nobody holds and resets the cache.
    static void addToPurgeAndReset(Rank rank, const char* name, Hook hook)
    {
        add(Phase::PURGE, rank, name, hook);
        add(Phase::RESET, rank, name, hook);
    }
    static void run(Phase phase);
    // The names a phase would run, in order.
    static std::vector<std::string> names(Phase phase);

private:
    struct Entry {
        Phase phase;
        Rank rank;
        std::string name;
        Hook hook;
    };
    static std::vector<Entry> ordered(Phase phase);
    static std::mutex& mutex();
    static std::vector<Entry>& entries();
};

} // namespace ge
