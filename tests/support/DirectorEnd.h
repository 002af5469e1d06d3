#pragma once
// The director's end as a test brings it about between frames.
namespace ge {
class Director;
namespace test {

// Ends the director as its main loop does after end(); the next
// Director::getInstance makes a new one. False when one is still there (a
// holder kept it).
bool endDirector();
// Holds the director, ends it and restarts it, as a script that holds it
// may; the caller lets go of it.
Director* restartAfterItsEnd();

} // namespace test
} // namespace ge
