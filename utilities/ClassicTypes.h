// Fixed-width integer names used throughout the engine, and little-endian load/store helpers
// for every field of a file or the wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

typedef std::uint8_t u8;
typedef std::uint16_t u16;
typedef std::uint32_t u32;
typedef std::uint64_t u64;
typedef std::int8_t s8;
typedef std::int16_t s16;
typedef std::int32_t s32;
typedef std::int64_t s64;

// Loads and stores of little-endian fields at any alignment. The host is little-endian
// (checked in ClassicTypes.cpp), so these are plain copies.
inline u16 ClassicLoadU16(const void* p) { u16 v; std::memcpy(&v, p, sizeof v); return v; }
inline u32 ClassicLoadU32(const void* p) { u32 v; std::memcpy(&v, p, sizeof v); return v; }
inline u64 ClassicLoadU64(const void* p) { u64 v; std::memcpy(&v, p, sizeof v); return v; }
inline void ClassicStoreU16(void* p, u16 v) { std::memcpy(p, &v, sizeof v); }
inline void ClassicStoreU32(void* p, u32 v) { std::memcpy(p, &v, sizeof v); }
inline void ClassicStoreU64(void* p, u64 v) { std::memcpy(p, &v, sizeof v); }
