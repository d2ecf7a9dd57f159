// Included by the files with AVX-512 code. GCC 12's AVX-512 headers fill the unused operand
// of many intrinsics with a deliberately uninitialised value, which its own warnings then
// report; -Wpsabi notes that 512-bit values are passed differently with and without AVX-512,
// and every function here that takes or returns one is inlined into one that has it.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
