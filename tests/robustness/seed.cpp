/*
 * Takes a test's seed from the environment as a decimal number; text without digits gives 0.
 */
#include "seed.h"

#include <cstdlib>

std::optional<uint32_t> SeedToReplay()
{
    const char *seed = std::getenv("KASTRU_SEED");
    if (!seed)
        return std::nullopt;
    return static_cast<uint32_t>(std::strtoul(seed, nullptr, 10));
}

uint32_t SeedOr(uint32_t usual)
{
    return SeedToReplay().value_or(usual);
}
