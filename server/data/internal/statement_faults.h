#pragma once

namespace wharfside::data::faults {

// A test hook: makes the nth statement run from now on (counting those of every
// connection of the process) fail as if its connection had been lost, so a test can
// stop a change at each of its statements in turn. 0 disarms it. Not for use outside
// tests; unarmed, it costs each statement one relaxed atomic read.
void failStatement(long n);
// Whether the armed failure has struck since failStatement armed it.
bool struck();

// Called by each statement before it runs: true when this is the one to fail.
bool takeTurn();

} // namespace wharfside::data::faults
