// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef CPUTIMELIMIT_H
#define CPUTIMELIMIT_H

// A bound on work done on the processor, given as a test states it for an
// optimised build. Under the sanitizers, unoptimised and instrumented, the
// same work takes tens of times longer: the bound grows with it and still
// stays far below the time of the fault that the test guards against.
constexpr int cpuTimeLimitMs(int optimisedMs)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
    return optimisedMs * 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
    return optimisedMs * 10;
#else
    return optimisedMs;
#endif
#else
    return optimisedMs;
#endif
}

#endif // CPUTIMELIMIT_H
