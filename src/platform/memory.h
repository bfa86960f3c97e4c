// Memory for the run: the CRC's read buffer, and the tables that grow with
// the inbound (the TIC names, the letter-case lookup's indexes, the CRCs
// remembered, report lines). The host has no "largest free block" query, so
// the buffer's size is found by trying: 62000 bytes first, and when that
// fails the largest size that can be had, found by a binary search down to 1
// byte.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest block (at most limit bytes) that can be allocated now; 0 if none.
std::uint32_t HostLargestBlock(std::uint32_t limit);

// A block of count bytes, or nullptr.
void* HostAllocate(std::size_t count);
void HostRelease(void* block);
// The block (or nullptr for none) grown or shrunk to count bytes, its content
// kept; nullptr when it cannot be had, the old block then still held.
void* HostResize(void* block, std::size_t count);

// Makes room for needed units of unit bytes in block, which holds capacity
// units: the block is doubled (from 64 units) until they fit, its content
// kept. False when that cannot be had; block and capacity are then as before.
bool HostGrow(void*& block, std::size_t& capacity, std::size_t needed, std::size_t unit);

// Tests only: pretend that no more than budget bytes can be allocated in one
// block; a negative budget removes the limit.
void SetMemoryBudgetForTests(std::int64_t budget);
