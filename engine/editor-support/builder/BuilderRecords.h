/*
 * Holds timeline data as reference-counted objects that come from a static create and are filled
 * through plain setters. A sequence keeps up to two properties as its callback and sound channels,
 * and a property keeps its keyframes in a list. Objects and channels set on a record are retained,
 * so they stay alive until they are replaced or the record dies. Constructors are private, which
 * leaves create as the way in for other code.
 */
#pragma once

// The timeline records of a builder document: one sequence, one animated
// property (or callback/sound channel) and one keyframe. The reader fills
// them; the animation manager only reads them.

#include "engine/foundation/Ref.h"
#include "engine/foundation/Value.h"
#include "engine/foundation/Vector.h"

#include <string>

namespace ge::builder {

class BuilderKeyframe : public Ref {
public:
    static BuilderKeyframe* create();

    const Value& getValue() const { return _value; }
    void setValue(const Value& value) { _value = value; }
    // In practice a sprite frame (the "displayFrame" keyframes).
    Ref* getObject() const { return _object; }
    // The new object is retained and the old one let go; null clears the field, and the destructor
    // releases what is left.
    void setObject(Ref* object) { assignRetained(_object, object); }
    float getTime() const { return _time; }
    void setTime(float time) { _time = time; }
    int getEasingType() const { return _easingType; }
    void setEasingType(int type) { _easingType = type; }
    float getEasingOpt() const { return _easingOpt; }
    void setEasingOpt(float option) { _easingOpt = option; }

    ~BuilderKeyframe() override;

private:
    BuilderKeyframe() = default;

    Value _value;
    Ref* _object = nullptr; // retained
    float _time = 0.0f;
    int _easingType = 0;
    float _easingOpt = 0.0f;
};

class BuilderSequenceProperty : public Ref {
public:
    static BuilderSequenceProperty* create();
    // create calls this before the record goes to the pool; a false result makes create delete it
    // and return null.
    virtual bool init() { return true; }

    // The pointer is valid until the name is next set or the record dies.
    const char* getName() const { return _name.c_str(); }
    // Null is stored as an empty name, since building a std::string from a null pointer is
    // undefined.
    void setName(const char* name) { _name = name ? name : ""; }
    int getType() const { return _type; }
    void setType(int type) { _type = type; }
    // In file order, which the player takes as ascending time.
    Vector<BuilderKeyframe*>& getKeyframes() { return _keyframes; }

private:
    BuilderSequenceProperty() = default;

    std::string _name;
    int _type = 0;
    Vector<BuilderKeyframe*> _keyframes;
};

class BuilderSequence : public Ref {
public:
    static BuilderSequence* create();
    ~BuilderSequence() override;

    float getDuration() const { return _duration; }
    void setDuration(float duration) { _duration = duration; }
    const char* getName() const { return _name.c_str(); }
    void setName(const char* name) { _name = name ? name : ""; }
    int getSequenceId() const { return _sequenceId; }
    void setSequenceId(int id) { _sequenceId = id; }
    // -1: nothing follows.
    int getChainedSequenceId() const { return _chainedSequenceId; }
    void setChainedSequenceId(int id) { _chainedSequenceId = id; }
    BuilderSequenceProperty* getCallbackChannel() const { return _callbackChannel; }
    // Null lets go of the current channel, which is how the destructor empties both.
    void setCallbackChannel(BuilderSequenceProperty* channel) { assignRetained(_callbackChannel, channel); }
    BuilderSequenceProperty* getSoundChannel() const { return _soundChannel; }
    void setSoundChannel(BuilderSequenceProperty* channel) { assignRetained(_soundChannel, channel); }

private:
    BuilderSequence() = default;

    float _duration = 0.0f;
    std::string _name;
    int _sequenceId = 0;
    int _chainedSequenceId = 0;
    BuilderSequenceProperty* _callbackChannel = nullptr; // retained
    BuilderSequenceProperty* _soundChannel = nullptr; // retained
};

} // namespace ge::builder
