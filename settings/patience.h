#pragma once
// Part of the write, included once by settings.cpp, in order.
//
// Owns the one retry of the write: how long it waits for another program that holds a file for a
// moment (a game, a scanner), and how often it looks again meanwhile. Guarantees that no wait of
// the write lasts longer than its patience, unless a wait within it has its own.

constexpr DWORD kPatienceMs = 1000;
constexpr DWORD kRetryMs = 2;

// Runs `attempt` until it stops failing with one of the `transient` errors, or until patience runs
// out; returns its last result.
template <class Attempt> DWORD Retrying(std::initializer_list<DWORD> transient, Attempt attempt)
{
    const DWORD started = ::GetTickCount();
    for (;;) {
        const DWORD error = attempt();
        if (std::find(transient.begin(), transient.end(), error) == transient.end() ||
            ::GetTickCount() - started >= kPatienceMs)
            return error;
        ::Sleep(kRetryMs);
    }
}
