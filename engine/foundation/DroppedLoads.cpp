/*
 * Collects the answers of dropped loads and hands them to a scheduler, or discards them with a log
 * line. While a hold is open, answers gather in one shared record; the outermost hold later posts
 * or discards them together. Otherwise they go straight to the director's scheduler.
 */
#include "engine/foundation/DroppedLoads.h"

#include <memory>
#include <utility>

#include "engine/foundation/Director.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Scheduler.h"

namespace ge {

namespace {

// Main thread only, like the services that drop loads.
struct Held {
    bool open = false;
    std::string why;
    std::vector<DroppedLoads::Answer> answers;
};

Held& held()
{
    static Held theHeld;
    return theHeld;
}

void post(Scheduler* scheduler, std::vector<DroppedLoads::Answer> answers)
{
    for (DroppedLoads::Answer& answer : answers)
        if (answer)
            scheduler->performFunctionInMainThread(std::move(answer));
}

} // namespace

void DroppedLoads::say(std::size_t count, const std::string& why, const char* outcome)
{
    if (count > 0)
        log("%zu pending load%s dropped: %s; %s", count, count == 1 ? "" : "s", why.c_str(), outcome);
}

void DroppedLoads::add(const char* why, std::vector<Answer> answers)
{
    Held& h = held();
    if (h.open) {
        for (Answer& answer : answers)
            h.answers.push_back(std::move(answer));
        return;
    }
    // hasInstance is asked first because getInstance would create a director.
    Scheduler* scheduler = Director::hasInstance() ? Director::getInstance()->getScheduler() : nullptr;
    // Counted before the answers are moved away; empty ones count too, though post skips them.
    say(answers.size(), why, scheduler ? "their handlers get nil" : "their handlers are let go");
    if (scheduler)
        post(scheduler, std::move(answers));
}

bool DroppedLoads::holding()
{
    return held().open;
}

std::function<void()> DroppedLoads::answeredIfDropped(const char* why, Answer done, Answer dropped)
{
    // Copies of the returned function share one Once, so the destructor hands on an answer only
    // when the last copy goes uncalled.
    struct Once {
        Once(const char* why, Answer done, Answer dropped)
            : why(why), done(std::move(done)), dropped(std::move(dropped))
        {}
        Once(const Once&) = delete;
        Once& operator=(const Once&) = delete;
        ~Once()
        {
            if (done)
                add(why, {dropped ? std::move(dropped) : std::move(done)});
        }
        // Only the pointer is kept, so the text must outlive the returned function.
        const char* why;
        Answer done;
        Answer dropped;
    };
    auto once = std::make_shared<Once>(why, std::move(done), std::move(dropped));
    return [once] {
        // Emptied before the call, so a second call does nothing and the destructor sees the load
        // as answered.
        const Answer done = std::move(once->done);
        once->done = nullptr;
        if (done)
            done();
    };
}

// Only the hold that finds none open takes charge; a nested one does nothing and its reason is
// ignored.
DroppedLoads::Hold::Hold(const char* why) : _outer(!held().open)
{
    if (!_outer)
        return;
    held().open = true;
    held().why = why;
}

DroppedLoads::Hold::~Hold()
{
    letGo();
}

void DroppedLoads::Hold::answerOn(Scheduler* scheduler)
{
    if (!_outer)
        return;
    // Makes a second call, including the destructor's, do nothing.
    _outer = false;
    Held& h = held();
    h.open = false;
    std::vector<Answer> answers;
    // The record is closed and emptied first, so a load dropped while these answers are destroyed
    // does not join them.
    answers.swap(h.answers);
    if (!scheduler) {
        say(answers.size(), h.why, "their handlers are let go");
        return;
    }
    say(answers.size(), h.why, "their handlers get nil");
    post(scheduler, std::move(answers));
}

void DroppedLoads::Hold::letGo()
{
    answerOn(nullptr);
}

} // namespace ge
