#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// A small deterministic source of choices: the same seed gives the same choices on every
// platform, which the standard distributions do not promise.
class Random {
public:
    explicit Random(uint32_t seed) : engine_(seed) {}

    uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(engine_() % bound); }
    bool Percent(uint32_t chance) { return Below(100) < chance; }
    template <class T, size_t N> const T &Pick(const T (&items)[N]) { return items[Below(N)]; }

private:
    std::mt19937 engine_;
};

// A settings file as a player, an editor or a crash might leave it, made from one seed.
struct RandomSettingsFile {
    std::string bytes;
    // The comment lines it holds, as a reader sees them (without surrounding blanks), in order.
    std::vector<std::string> comments;
};

// maxBytes bounds the file; every hundredth seed makes one of several megabytes where that allows.
inline constexpr size_t kRoomForBigFiles = 8 << 20;
RandomSettingsFile MakeRandomSettingsFile(uint32_t seed, size_t maxBytes = kRoomForBigFiles);

// The bytes as C escapes, at most `limit` of them, for a failure message.
std::string Printable(const std::string &bytes, size_t limit = 1500);
