/*
 * Computes a 64-bit hash of a byte string, choosing one routine by length (up to 16, 17 to 32, 33
 * to 64, or longer) that reads the input as overlapping 8- and 4-byte words from both ends and
 * mixes them with fixed constants. All arithmetic is unsigned and wraps modulo 2^64, so the result
 * depends only on the bytes, their length and the host's byte order.
 */
#include "CityHash.h"

#include <cstring>
#include <utility>

namespace orvale
{

namespace
{
using u64 = std::uint64_t;
using u32 = std::uint32_t;

// Any change to these constants changes every hash value.
constexpr u64 k0 = 0xc3a5c85c97cb3127ULL;
constexpr u64 k1 = 0xb492b66fbe98f273ULL;
constexpr u64 k2 = 0x9ae16a3b2f90404fULL;
constexpr u64 k3 = 0xc949d7c7509e6557ULL;

// Little-endian reads, as the reference implementation does on x86.
u64 fetch64 (const char* p) noexcept
{
    // memcpy reads an unaligned word without breaking aliasing rules; the bytes land in host byte
    // order.
    u64 v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

u32 fetch32 (const char* p) noexcept
{
    u32 v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

u64 rotate (u64 v, int shift) noexcept
{
    // A shift of 0 is special-cased because v << 64 is undefined; rotateByAtLeast1 drops that
    // test, so its callers must pass 1 to 63, here a length of 9 to 16.
    return shift == 0 ? v : ((v >> shift) | (v << (64 - shift)));
}

u64 rotateByAtLeast1 (u64 v, int shift) noexcept
{
    return (v >> shift) | (v << (64 - shift));
}

u64 shiftMix (u64 v) noexcept
{
    return v ^ (v >> 47);
}

u64 hashLen16 (u64 u, u64 v) noexcept
{
    constexpr u64 mul = 0x9ddfea08eb382d69ULL;
    u64 a = (u ^ v) * mul;
    a ^= (a >> 47);
    u64 b = (v ^ a) * mul;
    b ^= (b >> 47);
    b *= mul;
    return b;
}

u64 hashLen0to16 (const char* s, std::size_t len) noexcept
{
    // Below 16 bytes the two reads overlap: for length 12 they cover bytes 0 to 7 and 4 to 11.
    if (len > 8)
    {
        const u64 a = fetch64 (s);
        const u64 b = fetch64 (s + len - 8);
        return hashLen16 (a, rotateByAtLeast1 (b + len, (int) len)) ^ b;
    }

    if (len >= 4)
    {
        const u64 a = fetch32 (s);
        return hashLen16 (len + (a << 3), fetch32 (s + len - 4));
    }

    // One to three bytes are sampled as the first, middle and last, so length 2 reads s[0], s[1]
    // and s[1].
    if (len > 0)
    {
        const auto a = (std::uint8_t) s[0];
        const auto b = (std::uint8_t) s[len >> 1];
        const auto c = (std::uint8_t) s[len - 1];
        const u32 y = (u32) a + ((u32) b << 8);
        const u32 z = (u32) len + ((u32) c << 2);
        return shiftMix ((u64) y * k2 ^ (u64) z * k3) * k2;
    }

    return k2;
}

u64 hashLen17to32 (const char* s, std::size_t len) noexcept
{
    const u64 a = fetch64 (s) * k1;
    const u64 b = fetch64 (s + 8);
    // The last 16 bytes are read from the end, overlapping the first 16 unless the length is 32.
    const u64 c = fetch64 (s + len - 8) * k2;
    const u64 d = fetch64 (s + len - 16) * k0;
    return hashLen16 (rotate (a - b, 43) + rotate (c, 30) + d, a + rotate (b ^ k3, 20) - c + len);
}

std::pair<u64, u64> weakHashLen32WithSeeds (u64 w, u64 x, u64 y, u64 z, u64 a, u64 b) noexcept
{
    a += w;
    b = rotate (b + a + z, 21);
    const u64 c = a;
    a += x;
    a += y;
    b += rotate (a, 44);
    return { a + z, b + c };
}

std::pair<u64, u64> weakHashLen32WithSeeds (const char* s, u64 a, u64 b) noexcept
{
    return weakHashLen32WithSeeds (fetch64 (s), fetch64 (s + 8), fetch64 (s + 16), fetch64 (s + 24), a, b);
}

u64 hashLen33to64 (const char* s, std::size_t len) noexcept
{
    u64 z = fetch64 (s + 24);
    u64 a = fetch64 (s) + (len + fetch64 (s + len - 16)) * k0;
    u64 b = rotate (a + z, 52);
    u64 c = rotate (a, 37);
    a += fetch64 (s + 8);
    c += rotate (a, 7);
    a += fetch64 (s + 16);
    const u64 vf = a + z;
    const u64 vs = b + rotate (a, 31) + c;
    a = fetch64 (s + 16) + fetch64 (s + len - 32);
    z = fetch64 (s + len - 8);
    b = rotate (a + z, 52);
    c = rotate (a, 37);
    a += fetch64 (s + len - 24);
    c += rotate (a, 7);
    a += fetch64 (s + len - 16);
    const u64 wf = a + z;
    const u64 ws = b + rotate (a, 31) + c;
    const u64 r = shiftMix ((vf + ws) * k2 + (wf + vs) * k0);
    return shiftMix (r * k0 + vs) * k2;
}
} // namespace

std::uint64_t cityHash64 (const char* s, std::size_t len) noexcept
{
    // A null pointer hashes as empty input, which returns k2 without reading s.
    if (s == nullptr)
        len = 0;

    if (len <= 32)
        return len <= 16 ? hashLen0to16 (s, len) : hashLen17to32 (s, len);

    if (len <= 64)
        return hashLen33to64 (s, len);

    // Longer input: hash the end first, then 64-byte chunks, keeping 56 bytes
    // of state.
    u64 x = fetch64 (s);
    u64 y = fetch64 (s + len - 16) ^ k1;
    u64 z = fetch64 (s + len - 56) ^ k0;
    auto v = weakHashLen32WithSeeds (s + len - 64, len, y);
    auto w = weakHashLen32WithSeeds (s + len - 32, len * k1, k0);
    z += shiftMix (v.second) * k1;
    x = rotate (z + x, 39) * k1;
    y = rotate (y, 33) * k1;

    // Rounds length minus one down to a multiple of 64: 100 gives 64 (one pass) and 129 gives 128
    // (two passes); the bytes left over are covered by the reads from the end above.
    len = (len - 1) & ~static_cast<std::size_t> (63);

    do
    {
        x = rotate (x + y + v.first + fetch64 (s + 16), 37) * k1;
        y = rotate (y + v.second + fetch64 (s + 48), 42) * k1;
        x ^= w.second;
        y ^= v.first;
        z = rotate (z ^ w.first, 33);
        v = weakHashLen32WithSeeds (s, v.second * k1, x + w.first);
        w = weakHashLen32WithSeeds (s + 32, z + w.second, y);
        std::swap (z, x);
        s += 64;
        len -= 64;
    } while (len != 0);

    return hashLen16 (hashLen16 (v.first, w.first) + shiftMix (y) * k1 + z, hashLen16 (v.second, w.second) + x);
}

} // namespace orvale
