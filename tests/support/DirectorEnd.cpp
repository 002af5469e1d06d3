/*
 * Both helpers request the end with end() and run a mainLoop turn to carry it out.
 */
#include "tests/support/DirectorEnd.h"

#include "engine/foundation/Director.h"

namespace ge {
namespace test {

bool endDirector()
{
    Director* director = Director::getInstance();
    director->end();
    director->mainLoop();
    return !Director::hasInstance();
}

Director* restartAfterItsEnd()
{
    Director* director = Director::getInstance();
    // This reference keeps the pointer usable for restart() after the ending turn.
    director->retain();
    director->end();
    director->mainLoop();
    director->restart();
    director->mainLoop();
    return director;
}

} // namespace test
} // namespace ge
