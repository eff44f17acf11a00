#pragma once

#include <cstdint>
#include <optional>

// The seed given in KASTRU_SEED, which replays a failing case of a seeded test (each prints its
// seed), where one is given.
std::optional<uint32_t> SeedToReplay();

// That seed, or the test's own where none is given.
uint32_t SeedOr(uint32_t usual);
