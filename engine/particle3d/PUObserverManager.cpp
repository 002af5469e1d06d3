/*
 * Fills the registries of observer and event handler kinds and sets up the two translators that
 * read their script blocks. Each registration ties a type word to a factory and to a table of
 * keywords, whose small functions turn a parsed value into setter calls. The family functions at
 * the end join a registry to an adopt step that names the new object and attaches it to its
 * parent. The same registries serve cloning, so the type word stored by adopt must remain one that
 * is registered here.
 */
#include "engine/particle3d/PUObserverManager.h"

#include "engine/particle3d/PUEventHandlers.h"
#include "engine/particle3d/PUObservers.h"
#include "engine/particle3d/PUParticleSystem3D.h"
#include "engine/particle3d/PUScriptKeywords.h"

namespace ge {

namespace {

using K = PUKeyword;
using V = PUScriptValue;

// Gives each kind's create() the same signature, a plain function returning the base pointer, so
// that differing classes fit one registry.
template <class T, class Base>
Base* make()
{
    return T::create();
}

// A comparison word, then a number: at most two values, at least minValues.
// The word is applied first, so a good word with a bad number still sets the
// comparison; a first value that is not a word changes nothing.
template <class SetCompare, class ReadNumber>
void applyComparison(const V& value, std::size_t minValues, SetCompare&& setCompare, ReadNumber&& readNumber)
{
    const PUAbstractNodeList& values = value.property->values;
    // Callers pass a minimum of 1 or 2, so an empty list leaves here before front() is used on it.
    if (values.size() < minValues || values.size() > 2)
        return;
    std::string word;
    if (!PUScriptTranslator::getString(values.front(), &word))
        return;
    // The starting value is only a placeholder: setCompare runs solely for a recognised word. An
    // unknown word followed by a number leaves the comparison as it was but still lets the number
    // through.
    PUComparisonOperator compare = CO_LESS_THAN;
    if (puComparisonFromWord(word, &compare))
        setCompare(compare);
    if (values.size() == 2)
        readNumber(values.back());
}

// A comparison and a real threshold through the observer's setters.
template <class T>
void applyRealComparison(T& observer, const V& value, std::size_t minValues)
{
    // The lambdas hold the observer by reference, which is fine because applyComparison calls them
    // before it returns and does not store them.
    applyComparison(
        value, minValues, [&observer](PUComparisonOperator compare) { observer.setCompare(compare); },
        [&observer](const PUAbstractNode* node) {
            // The setter is called only after a successful read, so a bad number keeps the
            // previous threshold.
            float threshold = 0.0f;
            if (PUScriptTranslator::getFloat(node, &threshold))
                observer.setThreshold(threshold);
        });
}

// The axis is a template argument so that each instance is a plain function that can stand in a
// keyword table. A lone comparison word is accepted, but the axis is not watched until a threshold
// has been set, since observe() skips axes without one.
template <int Axis>
void applyPosition(PUOnPositionObserver& observer, const V& value)
{
    applyComparison(
        value, 1, [&observer](PUComparisonOperator compare) { observer.setComparePosition(Axis, compare); },
        [&observer](const PUAbstractNode* node) {
            float threshold = 0.0f;
            if (PUScriptTranslator::getFloat(node, &threshold))
                observer.setPositionThreshold(Axis, threshold);
        });
}

} // namespace

PUObserverManager* PUObserverManager::Instance()
{
    // Built on the first call, which runs the constructor and so fills the registry before anyone
    // can look up a kind.
    static PUObserverManager manager;
    return &manager;
}

// Each word here is a lookup key for createObserver(), which clone() calls with the observer's
// stored type. Changing a word therefore affects scripts and cloning alike. An empty table means
// that the kind adds no keywords of its own.
PUObserverManager::PUObserverManager()
{
    using B = PUObserver;
    _registry.add<PUOnClearObserver>("OnClear", &make<PUOnClearObserver, B>, {});
    _registry.add<PUOnCollisionObserver>("OnCollision", &make<PUOnCollisionObserver, B>, {});
    _registry.add<PUOnCountObserver>("OnCount", &make<PUOnCountObserver, B>,
                                     {{puKeyword(K::count_threshold), VAL_RAW, [](PUOnCountObserver& o, const V& v) {
                                           // Both values are needed: a lone word would leave the count unset.
                                           applyComparison(
                                               v, 2, [&o](PUComparisonOperator compare) { o.setCompare(compare); },
                                               [&o](const PUAbstractNode* node) {
                                                   // The comparison has been applied by now, so a
                                                   // number that cannot be read leaves the new
                                                   // comparison paired with the old threshold.
                                                   unsigned int threshold = 0;
                                                   if (PUScriptTranslator::getUInt(node, &threshold))
                                                       o.setThreshold(threshold);
                                               });
                                       }}});
    _registry.add<PUOnEmissionObserver>("OnEmission", &make<PUOnEmissionObserver, B>, {});
    // The number is stored as given and later handed to hasEventFlags() for each observed
    // particle.
    _registry.add<PUOnEventFlagObserver>("OnEventFlag", &make<PUOnEventFlagObserver, B>,
                                         {{puKeyword(K::event_flag), VAL_UINT,
                                           [](PUOnEventFlagObserver& o, const V& v) { o.setEventFlag(v.uinteger); }}});
    _registry.add<PUOnExpireObserver>("OnExpire", &make<PUOnExpireObserver, B>, {});
    // The three keywords act on separate axes, each with its own comparison and threshold; a
    // particle satisfies the observer as soon as one watched axis does.
    _registry.add<PUOnPositionObserver>("OnPosition", &make<PUOnPositionObserver, B>,
                                        {{puKeyword(K::position_x), VAL_RAW, &applyPosition<0>},
                                         {puKeyword(K::position_y), VAL_RAW, &applyPosition<1>},
                                         {puKeyword(K::position_z), VAL_RAW, &applyPosition<2>}});
    _registry.add<PUOnQuotaObserver>("OnQuota", &make<PUOnQuotaObserver, B>, {});
    // observe() fires when a random draw exceeds this value, so a higher threshold makes events
    // rarer.
    _registry.add<PUOnRandomObserver>("OnRandom", &make<PUOnRandomObserver, B>,
                                      {{puKeyword(K::random_threshold), VAL_REAL,
                                        [](PUOnRandomObserver& o, const V& v) { o.setThreshold(v.real); }}});
    // A minimum of 1 lets a script give the comparison alone and keep the current threshold.
    _registry.add<PUOnTimeObserver>(
        "OnTime", &make<PUOnTimeObserver, B>,
        {{puKeyword(K::on_time), VAL_RAW, [](PUOnTimeObserver& o, const V& v) { applyRealComparison(o, v, 1); }},
         {puKeyword(K::since_start_system), VAL_BOOL,
          [](PUOnTimeObserver& o, const V& v) { o.setSinceStartSystem(v.boolean); }}});
    // Here both values are required: a lone comparison word is ignored as a whole, unlike in
    // OnTime.
    _registry.add<PUOnVelocityObserver>("OnVelocity", &make<PUOnVelocityObserver, B>,
                                        {{puKeyword(K::velocity_threshold), VAL_RAW,
                                          [](PUOnVelocityObserver& o, const V& v) { applyRealComparison(o, v, 2); }}});
}

PUEventHandlerManager* PUEventHandlerManager::Instance()
{
    // Separate from the observer registry, so a handler word and an observer word cannot clash.
    static PUEventHandlerManager manager;
    return &manager;
}

PUEventHandlerManager::PUEventHandlerManager()
{
    using B = PUEventHandler;
    using Affector = PUDoAffectorEventHandler;
    using Enable = PUDoEnableComponentEventHandler;
    using Scale = PUDoScaleEventHandler;
    using Placement = PUDoPlacementParticleEventHandler;
    _registry.add<Affector>(
        "DoAffector", &make<Affector, B>,
        {{puKeyword(K::force_affector), VAL_STRING, [](Affector& h, const V& v) { h.setAffectorName(v.text); }},
         {puKeyword(K::pre_post), VAL_BOOL, [](Affector& h, const V& v) { h.setPrePost(v.boolean); }}});
    // Takes the component kind, then optionally a name and an on/off value, in that order.
    _registry.add<Enable>("DoEnableComponent", &make<Enable, B>,
                          {{puKeyword(K::enable_component), VAL_RAW, [](Enable& h, const V& v) {
                                const PUAbstractNodeList& values = v.property->values;
                                // Rejecting an empty list first keeps front() valid; more than
                                // three values drop the whole property.
                                if (values.empty() || values.size() > 3)
                                    return;
                                std::string word;
                                if (!PUScriptTranslator::getString(values.front(), &word))
                                    return;
                                static const struct {
                                    K keyword;
                                    Enable::ComponentType type;
                                } kinds[] = {{K::emitter_component, Enable::CT_EMITTER},
                                             {K::affector_component, Enable::CT_AFFECTOR},
                                             {K::observer_component, Enable::CT_OBSERVER},
                                             {K::technique_component, Enable::CT_TECHNIQUE}};
                                // A word that matches no entry leaves the component type
                                // unchanged, and the remaining values are still read.
                                for (const auto& kind : kinds)
                                    if (word == puKeyword(kind.keyword))
                                        h.setComponentType(kind.type);
                                // With one or two values only the component type is taken; a name
                                // without its on/off value is ignored.
                                if (values.size() < 3)
                                    return;
                                auto second = std::next(values.begin());
                                std::string name;
                                bool enabled = false;
                                // Both values are read into locals before either setter runs, so a
                                // bad boolean cannot leave a new name with the old state. The
                                // component type set above stays in either case.
                                if (PUScriptTranslator::getString(*second, &name) &&
                                    PUScriptTranslator::getBoolean(values.back(), &enabled)) {
                                    h.setComponentName(name);
                                    h.setComponentEnabled(enabled);
                                }
                            }}});
    // These kinds have no keywords of their own, so the base class is enough as the registered
    // type; make() still creates the concrete handler.
    _registry.add<PUEventHandler>("DoExpire", &make<PUDoExpireEventHandler, B>, {});
    _registry.add<PUEventHandler>("DoFreeze", &make<PUDoFreezeEventHandler, B>, {});
    // Each inherit keyword switches one property by itself, so a script can combine them freely
    // and in any order.
    _registry.add<Placement>(
        "DoPlacementParticle", &make<Placement, B>,
        {
            {puKeyword(K::force_emitter), VAL_STRING, [](Placement& h, const V& v) { h.setForceEmitterName(v.text); }},
            {puKeyword(K::number_of_particles), VAL_UINT,
             [](Placement& h, const V& v) { h.setNumberOfParticles(v.uinteger); }},
            {puKeyword(K::inherit_position), VAL_BOOL,
             [](Placement& h, const V& v) { h.setInheritPosition(v.boolean); }},
            {puKeyword(K::inherit_direction), VAL_BOOL,
             [](Placement& h, const V& v) { h.setInheritDirection(v.boolean); }},
            {puKeyword(K::inherit_orientation), VAL_BOOL,
             [](Placement& h, const V& v) { h.setInheritOrientation(v.boolean); }},
            {puKeyword(K::inherit_time_to_live), VAL_BOOL,
             [](Placement& h, const V& v) { h.setInheritTimeToLive(v.boolean); }},
            {puKeyword(K::inherit_mass), VAL_BOOL, [](Placement& h, const V& v) { h.setInheritMass(v.boolean); }},
            {puKeyword(K::inherit_texture_coord), VAL_BOOL,
             [](Placement& h, const V& v) { h.setInheritTextureCoordinate(v.boolean); }},
            {puKeyword(K::inherit_colour), VAL_BOOL, [](Placement& h, const V& v) { h.setInheritColour(v.boolean); }},
            {puKeyword(K::inherit_width), VAL_BOOL,
             [](Placement& h, const V& v) { h.setInheritParticleWidth(v.boolean); }},
            {puKeyword(K::inherit_height), VAL_BOOL,
             [](Placement& h, const V& v) { h.setInheritParticleHeight(v.boolean); }},
            {puKeyword(K::inherit_depth), VAL_BOOL,
             [](Placement& h, const V& v) { h.setInheritParticleDepth(v.boolean); }},
        });
    _registry.add<Scale>(
        "DoScale", &make<Scale, B>,
        {{puKeyword(K::scale_fraction), VAL_REAL, [](Scale& h, const V& v) { h.setScaleFraction(v.real); }},
         {puKeyword(K::scale_type), VAL_STRING, [](Scale& h, const V& v) {
              // Two spellings are accepted for each type, the literal word and the one from the
              // keyword table. Any other text keeps the current scale type.
              if (v.text == "time_to_live" || v.text == puKeyword(K::st_time_to_live))
                  h.setScaleType(Scale::ST_TIME_TO_LIVE);
              else if (v.text == "velocity" || v.text == puKeyword(K::st_velocity))
                  h.setScaleType(Scale::ST_VELOCITY);
          }}});
    _registry.add<PUEventHandler>("DoStopSystem", &make<PUDoStopSystemEventHandler, B>, {});
}

namespace {

// Describes observers to the shared translator. Calling Instance() here makes sure that the
// registry exists and is filled before its address is stored.
PUKindFamily<PUObserver> observerFamily()
{
    PUKindFamily<PUObserver> family;
    family.label = "observer";
    family.registry = &PUObserverManager::Instance()->registry();
    // These setters work on the base class, so one table suits each observer kind. The first value
    // given for enabled also becomes the state that notifyStart restores, and giving an interval
    // is what switches the interval timer on.
    family.common = {
        {puKeyword(K::enabled), VAL_BOOL, [](PUObserver& o, const V& v) { o.setEnabled(v.boolean); }},
        {puKeyword(K::observe_particle_type), VAL_STRING,
         [](PUObserver& o, const V& v) {
             static const struct {
                 const char* word;
                 PUParticle3D::ParticleType type;
             } types[] = {{"visual_particle", PUParticle3D::VISUAL},
                          {"technique_particle", PUParticle3D::TECHNIQUE},
                          {"emitter_particle", PUParticle3D::EMITTER},
                          {"affector_particle", PUParticle3D::AFFECTOR},
                          {"system_particle", PUParticle3D::SYSTEM}};
             // An unknown word sets nothing: if no type was set before, the filter stays off and
             // updateObserver passes particles of each type.
             for (const auto& type : types)
                 if (v.text == type.word)
                     o.setParticleTypeToObserve(type.type);
         }},
        {puKeyword(K::observe_interval), VAL_REAL, [](PUObserver& o, const V& v) { o.setObserveInterval(v.real); }},
        {puKeyword(K::observe_until_event), VAL_BOOL,
         [](PUObserver& o, const V& v) { o.setObserveUntilEvent(v.boolean); }},
    };
    // The type word is stored because clone() and copyAttributesTo depend on it. The observer is
    // attached only if the parent is a technique; a null or different parent makes the cast yield
    // null, and the observer is just named.
    family.adopt = [](Ref* parent, PUObserver& observer, const std::string& type, const std::string& name) {
        observer.setObserverType(type);
        observer.setName(name);
        if (auto* technique = dynamic_cast<PUParticleSystem3D*>(parent))
            technique->addObserver(&observer);
    };
    return family;
}

// Unlike the observer family this one sets no common keywords, so handler properties come from the
// tables of the kinds.
PUKindFamily<PUEventHandler> handlerFamily()
{
    PUKindFamily<PUEventHandler> family;
    family.label = "event handler";
    family.registry = &PUEventHandlerManager::Instance()->registry();
    // The type word lets PUObserver::copyAttributesTo recreate the handler. addEventHandler then
    // takes a reference and passes on the parent and its scale; under a parent that is not an
    // observer the handler remains unattached.
    family.adopt = [](Ref* parent, PUEventHandler& handler, const std::string& type, const std::string& name) {
        handler.setEventHandlerType(type);
        handler.setName(name);
        if (auto* observer = dynamic_cast<PUObserver*>(parent))
            observer->addEventHandler(&handler);
    };
    return family;
}

} // namespace

// The argument is evaluated before the base constructor runs, so the base receives a finished
// family with a filled registry.
PUObserverTranslator::PUObserverTranslator() : PUKindTranslator<PUObserver>(observerFamily()) {}

PUEventHandlerTranslator::PUEventHandlerTranslator() : PUKindTranslator<PUEventHandler>(handlerFamily()) {}

} // namespace ge
