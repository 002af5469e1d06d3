/*
 * Steps engine actions by hand, so a test can check what they do at chosen times. The runner feeds
 * time differences to its own manager, which drives the recording action; that stores each
 * progress value and, given a log, adds a line per call. Actions sharing one log show the order of
 * their calls.
 */
#pragma once

#include "engine/actions/ActionInterval.h"
#include "engine/actions/ActionManager.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/scene/Node.h"

#include <string>
#include <vector>

// A manager of its own stepped by exact frame times: run() adds the action
// and takes its first step (progress 0); advanceTo() steps to a total time.
class SteppedRunner {
public:
    SteppedRunner() : manager(new ge::ActionManager()), node(ge::Node::create()) { node->retain(); }
    ~SteppedRunner()
    {
        manager->release();
        node->release();
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    SteppedRunner(const SteppedRunner&) = delete;
    SteppedRunner& operator=(const SteppedRunner&) = delete;

    void run(ge::Action* action, ge::Node* target = nullptr)
    {
        manager->addAction(action, target ? target : node, false);
        manager->update(0.0f);
        _time = 0.0f;
    }
    // Neither steps nor resets the clock: the next run() or advanceTo() reaches the action first.
    void add(ge::Action* action, ge::Node* target = nullptr)
    {
        manager->addAction(action, target ? target : node, false);
    }
    void advanceTo(float time)
    {
        // After run(), advanceTo(0.25) then advanceTo(1) step 0.25 and 0.75; an earlier time would
        // give a negative step.
        manager->update(time - _time);
        _time = time;
    }

    ge::ActionManager* manager;
    ge::Node* node;

private:
    float _time = 0.0f;
};

// An interval action that records every progress and every start and stop.
class RecordingAction : public ge::ActionInterval {
public:
    static RecordingAction* create(float duration, std::vector<std::string>* log = nullptr, std::string name = "")
    {
        auto* action = new RecordingAction();
        action->initWithDuration(duration);
        action->_log = log;
        action->_name = std::move(name);
        action->autorelease();
        return action;
    }
    // Copies share the log but start with empty progress; "a" clones to "a'" and reverses to "a~".
    RecordingAction* clone() const override { return create(_duration, _log, _name + "'"); }
    RecordingAction* reverse() const override { return create(_duration, _log, _name + "~"); }
    void startWithTarget(ge::Node* target) override
    {
        ActionInterval::startWithTarget(target);
        note("start");
    }
    void stop() override
    {
        note("stop");
        ActionInterval::stop();
    }
    void update(float t) override
    {
        progress.push_back(t);
        // Six characters of the six-decimal text: 0.25 is logged as "0.2500".
        note("update " + std::to_string(t).substr(0, 6));
    }

    std::vector<float> progress;

private:
    void note(const std::string& what)
    {
        if (_log)
            _log->push_back(_name + " " + what);
    }

    // Not owned: it must outlive the action and its copies. Null leaves only progress recorded.
    std::vector<std::string>* _log = nullptr;
    std::string _name;
};
