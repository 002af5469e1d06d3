#pragma once
// The frame clock of every test program: it stands still until a test steps
// it, so a frame's delta is the time the test names, whatever the machine's
// load. A director given a clock of its own (setClock) keeps it.
namespace ge {
namespace test {

// Makes it the clock of every director the program makes (the test
// programs' main does, before the first test).
void installFrameClock();
// Moves the clock on by the seconds (a negative or non-finite step is none).
void advanceFrameClock(double seconds);
// One frame of the director that advances exactly dt seconds; 0 is no time.
void stepFrame(float dt = 0.0f);

} // namespace test
} // namespace ge
