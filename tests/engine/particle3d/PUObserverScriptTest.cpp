// Observer and handler blocks read from scripts through the compiler and the
// translate manager into the objects of a technique.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ParticleFixture.h"
#include "engine/particle3d/PUEventHandlers.h"
#include "engine/particle3d/PUObserverManager.h"
#include "engine/particle3d/PUObservers.h"
#include "engine/particle3d/PUScriptCompiler.h"
#include "engine/particle3d/PUTechniqueTranslator.h"
#include "engine/particle3d/PUTranslateManager.h"
#include "tests/support/FuzzSeeds.h"

using namespace ge;

namespace {

// The builder is registered as a plain function and cannot reach the fixture, so the technique it
// makes is passed back through this variable. It holds the most recent one only: a script with two
// techniques would leave the second here.
PUParticleSystem3D* s_lastTechnique = nullptr;

// Techniques of the script become children of the system being read.
Ref* buildTechnique(Ref* parent, const PUTechniqueSettings& settings)
{
    // The parent arrives as a bare Ref. Anything other than a particle system is refused with
    // null, and then nothing is created and the last technique stays as it was.
    auto* system = dynamic_cast<PUParticleSystem3D*>(parent);
    if (!system)
        return nullptr;
    PUParticleSystem3D* technique = PUParticleSystem3D::create();
    technique->setName(settings.name);
    system->addChild(technique);
    s_lastTechnique = technique;
    return technique;
}

class PUObserverScriptTest : public ParticleFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the builder is installed only
        // while the base environment exists.
        ParticleFixture::SetUp();
        PUTechniqueTranslator::setBuilder(&buildTechnique);
    }
    void TearDown() override
    {
        // The builder is registered on the class, not on an object, so it would outlive this test
        // and keep serving later ones if it were not taken out here.
        PUTechniqueTranslator::setBuilder(nullptr);
        // Cleared before the base fixture is torn down, so the pointer cannot carry a technique of
        // this test into the next one.
        s_lastTechnique = nullptr;
        ParticleFixture::TearDown();
    }

    // The technique a script with this body makes.
    PUParticleSystem3D* translate(const std::string& body)
    {
        // The compiler hands out its nodes as a pointer, so it is declared at function scope and
        // stays alive until the translation below has read them.
        PUScriptCompiler compiler;
        // compileText needs a variable to write to here. The tests make no use of the result.
        bool first = false;
        const std::string text = "system s {\n technique t {\n" + body + "\n }\n}\n";
        ge::test::keepAsFuzzSeed("pu-script", text);
        // Each call compiles under a new name, observers1.pu, observers2.pu and so on, so two
        // scripts of one test are never presented to the compiler as the same file.
        const PUAbstractNodeList* nodes =
            compiler.compileText(text, "observers" + std::to_string(++_scripts) + ".pu", first);
        PUParticleSystem3D* system = hold(PUParticleSystem3D::create());
        // Reset just before translating, so a script that builds no technique returns null and not
        // the one left by the previous call.
        s_lastTechnique = nullptr;
        PUTranslateManager::Instance()->translateParticleSystem(system, nodes);
        return s_lastTechnique;
    }

    // The one observer of the technique a single block makes, or null.
    template <class T>
    T* onlyObserver(const std::string& block)
    {
        // Null covers three outcomes: no technique was made, the number of observers is not
        // exactly one, or the observer is of another class. Callers assert on the pointer, so an
        // extra observer fails the test just as a missing one does.
        PUParticleSystem3D* technique = translate(block);
        if (!technique || technique->getObservers().size() != 1)
            return nullptr;
        return dynamic_cast<T*>(technique->getObservers()[0]);
    }

    template <class T>
    T* onlyHandler(const std::string& handlerBlock)
    {
        // A handler is only read inside an observer, so the block is wrapped in an OnExpire
        // observer, a kind that needs no keywords of its own. As with observers, any count other
        // than one gives null.
        auto* observer = onlyObserver<PUOnExpireObserver>("observer OnExpire {\n" + handlerBlock + "\n}");
        if (!observer || observer->getEventHandlers().size() != 1)
            return nullptr;
        return dynamic_cast<T*>(observer->getEventHandlers()[0]);
    }

    int _scripts = 0;
};

} // namespace

TEST_F(PUObserverScriptTest, CommonKeywordsOfEveryObserver)
{
    // OnRandom is used because it has a keyword of its own: random_threshold next to the common
    // ones shows that one block can feed both the shared part and the specific part of an
    // observer.
    auto* observer = onlyObserver<PUOnRandomObserver>(R"(
    observer OnRandom watcher {
      enabled false
      observe_particle_type emitter_particle
      observe_interval 0.1
      observe_until_event true
      random_threshold 0.25
    })");
    ASSERT_NE(observer, nullptr);
    EXPECT_EQ(observer->getObserverType(), "OnRandom");
    EXPECT_EQ(observer->getName(), "watcher");
    EXPECT_FALSE(observer->isEnabled());
    EXPECT_EQ(observer->getParticleTypeToObserve(), PUParticle3D::EMITTER);
    // The flags record that the script named a value, which the value alone cannot tell when it
    // happens to equal the default.
    EXPECT_TRUE(observer->isParticleTypeToObserveSet());
    EXPECT_TRUE(observer->isObserveIntervalSet());
    EXPECT_EQ(observer->getObserveInterval(), 0.1f);
    EXPECT_TRUE(observer->getObserveUntilEvent());
    EXPECT_EQ(observer->getThreshold(), 0.25f);
    // The observer belongs to the technique and not to the outer system "s". This has to be
    // checked before the next script is translated, because that call replaces s_lastTechnique.
    EXPECT_EQ(observer->getParticleSystem(), s_lastTechnique);

    // An unknown particle type word changes nothing.
    observer = onlyObserver<PUOnRandomObserver>("observer OnRandom { observe_particle_type bogus }");
    ASSERT_NE(observer, nullptr);
    // The observer itself is still created. Only the flag shows that the unknown word was dropped.
    EXPECT_FALSE(observer->isParticleTypeToObserveSet());
}

TEST_F(PUObserverScriptTest, KindKeywords)
{
    struct Case {
        const char* block;
        std::function<void(PUObserver*)> check;
    };
    // These helpers return a check with the expected values already bound. The capture is by copy
    // because the returned lambda outlives the call that made it.
    auto count = [](PUComparisonOperator compare, unsigned int threshold) {
        return [=](PUObserver* o) {
            auto* c = dynamic_cast<PUOnCountObserver*>(o);
            // A fatal assertion only leaves the lambda it stands in. That is enough here, since
            // nothing after it in the lambda may use a null pointer and the loop then goes on to
            // the next case.
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->getCompare(), compare);
            EXPECT_EQ(c->getThreshold(), threshold);
        };
    };
    // An untouched OnTime observer compares with greater than, while OnCount starts from less
    // than. The expected values in the table depend on that difference.
    auto time = [](PUComparisonOperator compare, float threshold, bool sinceStart) {
        return [=](PUObserver* o) {
            auto* t = dynamic_cast<PUOnTimeObserver*>(o);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->getCompare(), compare);
            EXPECT_EQ(t->getThreshold(), threshold);
            EXPECT_EQ(t->isSinceStartSystem(), sinceStart);
        };
    };
    auto kind = [](const char* type) { return [=](PUObserver* o) { EXPECT_EQ(o->getObserverType(), type); }; };
    // The kinds do not treat incomplete values alike. "count_threshold equals" lacks its number
    // and is ignored as a whole, leaving less than and 0, whereas "on_time less_than" also lacks
    // it but has its comparison applied, leaving less than and a threshold of 0. A shared parser
    // for both would break one of these rows.
    const Case cases[] = {
        {"observer OnCount { count_threshold greater_than 4 }", count(CO_GREATER_THAN, 4)},
        // Exactly two values: one or three change nothing.
        {"observer OnCount { count_threshold equals }", count(CO_LESS_THAN, 0)},
        {"observer OnCount { count_threshold equals 3 7 }", count(CO_LESS_THAN, 0)},
        // The word is applied before the number fails.
        {"observer OnCount { count_threshold equals many }", count(CO_EQUALS, 0)},
        {"observer OnVelocity { velocity_threshold equals 100 }",
         [](PUObserver* o) {
             auto* v = dynamic_cast<PUOnVelocityObserver*>(o);
             ASSERT_NE(v, nullptr);
             EXPECT_EQ(v->getCompare(), CO_EQUALS);
             EXPECT_EQ(v->getThreshold(), 100.0f);
         }},
        {"observer OnEventFlag { event_flag 4 }",
         [](PUObserver* o) { EXPECT_EQ(dynamic_cast<PUOnEventFlagObserver&>(*o).getEventFlag(), 4u); }},
        {"observer OnPosition { position_y greater_than 10\n position_x bogus 3 }",
         [](PUObserver* o) {
             auto* p = dynamic_cast<PUOnPositionObserver*>(o);
             ASSERT_NE(p, nullptr);
             // The index selects the axis: 0 is x, 1 is y and 2 is z.
             EXPECT_TRUE(p->isPositionThresholdSet(1));
             EXPECT_EQ(p->getComparePosition(1), CO_GREATER_THAN);
             // Each axis is read separately into one vector: 3 comes from position_x in spite of
             // its bad comparison word, 10 from position_y, and z keeps 0 because no line names
             // it.
             EXPECT_EQ(p->getPositionThreshold(), Vec3(3, 10, 0));
             EXPECT_TRUE(p->isPositionThresholdSet(0)); // threshold read, comparison kept
             EXPECT_EQ(p->getComparePosition(0), CO_LESS_THAN);
             EXPECT_FALSE(p->isPositionThresholdSet(2));
         }},
        // A misspelt comparison keeps greater than and still takes the threshold.
        {"observer OnTime { on_time greter_than 2\n since_start_system true }", time(CO_GREATER_THAN, 2, true)},
        {"observer OnTime { on_time less_than }", time(CO_LESS_THAN, 0, false)},
        {"observer OnExpire {}", kind("OnExpire")},
        {"observer OnEmission {}", kind("OnEmission")},
        {"observer OnClear {}", kind("OnClear")},
        {"observer OnCollision {}", kind("OnCollision")},
        {"observer OnQuota {}", kind("OnQuota")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        PUParticleSystem3D* technique = translate(c.block);
        ASSERT_NE(technique, nullptr);
        // The count is fatal because the next line takes the first element, and an observer list
        // of any other size means the block was misread.
        ASSERT_EQ(technique->getObservers().size(), 1u);
        c.check(technique->getObservers()[0]);
    }
}

TEST_F(PUObserverScriptTest, UnknownKindsAndMisplacedHandlersMakeNothing)
{
    // Three mistakes in one body. The unknown observer is dropped together with the handler inside
    // it, the handler standing directly in the technique makes nothing, and the unknown handler is
    // dropped while its OnExpire observer stays. That leaves one observer with no handlers, and
    // the errors do not stop the blocks after them from being read.
    PUParticleSystem3D* technique = translate(R"(
    observer Bogus { handler DoExpire {} }
    handler DoExpire {}
    observer OnExpire { handler Bogus { force_emitter x } })");
    ASSERT_NE(technique, nullptr);
    ASSERT_EQ(technique->getObservers().size(), 1u);
    EXPECT_TRUE(technique->getObservers()[0]->getEventHandlers().empty());
}

TEST_F(PUObserverScriptTest, HandlerKeywords)
{
    struct Case {
        const char* block;
        std::function<void(PUEventHandler*)> check;
    };
    // All three parts of enable_component are checked together, because they come from a single
    // line of the script: type, name, then flag.
    auto enable = [](PUDoEnableComponentEventHandler::ComponentType type, const char* name, bool enabled) {
        return [=](PUEventHandler* h) {
            auto* e = dynamic_cast<PUDoEnableComponentEventHandler*>(h);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->getComponentType(), type);
            EXPECT_EQ(e->getComponentName(), name);
            EXPECT_EQ(e->isComponentEnabled(), enabled);
        };
    };
    // The fraction is part of every scale check, so the cases that set only a type also confirm
    // that the fraction keeps its starting value of 0.2.
    auto scale = [](float fraction, PUDoScaleEventHandler::ScaleType type) {
        return [=](PUEventHandler* h) {
            auto* s = dynamic_cast<PUDoScaleEventHandler*>(h);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->getScaleFraction(), fraction);
            EXPECT_EQ(s->getScaleType(), type);
        };
    };
    auto kind = [](const char* type) { return [=](PUEventHandler* h) { EXPECT_EQ(h->getEventHandlerType(), type); }; };
    using E = PUDoEnableComponentEventHandler;
    using S = PUDoScaleEventHandler;
    // When a keyword appears twice the later valid value wins: st_velocity followed by
    // st_time_to_live ends as time to live. A later value that is refused leaves the earlier one
    // in place.
    const Case cases[] = {
        {R"(handler DoPlacementParticle place {
              force_emitter spark
              number_of_particles 5
              inherit_position false
              inherit_direction true
              inherit_orientation true
              inherit_time_to_live true
              inherit_mass true
              inherit_texture_coord true
              inherit_colour true
              inherit_width true
              inherit_height true
              inherit_depth true
            })",
         [](PUEventHandler* h) {
             auto* p = dynamic_cast<PUDoPlacementParticleEventHandler*>(h);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->getName(), "place");
             EXPECT_EQ(p->getForceEmitterName(), "spark");
             EXPECT_EQ(p->getNumberOfParticles(), 5u);
             EXPECT_FALSE(p->isInheritPosition());
             // The nine flags share one expectation, so a failure names the script block but not
             // the flag. Position is checked on its own because the script turns it off.
             for (bool flag : {p->isInheritDirection(), p->isInheritOrientation(), p->isInheritTimeToLive(),
                               p->isInheritMass(), p->isInheritTextureCoordinate(), p->isInheritColour(),
                               p->isInheritParticleWidth(), p->isInheritParticleHeight(), p->isInheritParticleDepth()})
                 EXPECT_TRUE(flag);
         }},
        // A count from a script is bounded.
        {"handler DoPlacementParticle { number_of_particles 4000000000 }",
         [](PUEventHandler* h) {
             // 4000000000 still fits an unsigned 32-bit number, whose maximum is 4294967295, so
             // the number itself is readable and it is the limit of the handler that brings it
             // down. The reference cast throws if the handler is of another class.
             EXPECT_EQ(dynamic_cast<PUDoPlacementParticleEventHandler&>(*h).getNumberOfParticles(),
                       PUDoPlacementParticleEventHandler::kMaxNumberOfParticles);
         }},
        {"handler DoAffector { force_affector push\n pre_post true }",
         [](PUEventHandler* h) {
             auto* a = dynamic_cast<PUDoAffectorEventHandler*>(h);
             ASSERT_NE(a, nullptr);
             EXPECT_EQ(a->getAffectorName(), "push");
             EXPECT_TRUE(a->getPrePost());
         }},
        {"handler DoEnableComponent { enable_component observer_component watch false }",
         enable(E::CT_OBSERVER, "watch", false)},
        {"handler DoEnableComponent { enable_component technique_component other true }",
         enable(E::CT_TECHNIQUE, "other", true)},
        // Two values: the type is taken, name and flag need the third.
        {"handler DoEnableComponent { enable_component affector_component push }", enable(E::CT_AFFECTOR, "", true)},
        {"handler DoScale { scale_fraction 0.5\n scale_type velocity }", scale(0.5f, S::ST_VELOCITY)},
        {"handler DoScale { scale_type st_velocity\n scale_type st_time_to_live }", scale(0.2f, S::ST_TIME_TO_LIVE)},
        // Capital letters are refused: the previous type stays.
        {"handler DoScale { scale_type velocity\n scale_type TIME_TO_LIVE }", scale(0.2f, S::ST_VELOCITY)},
        {"handler DoExpire {}", kind("DoExpire")},
        {"handler DoFreeze {}", kind("DoFreeze")},
        {"handler DoStopSystem {}", kind("DoStopSystem")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        // Asking for the base class accepts any handler, so this step only proves that exactly one
        // was made. Its concrete class is established by the check of each case.
        PUEventHandler* handler = onlyHandler<PUEventHandler>(c.block);
        ASSERT_NE(handler, nullptr);
        // The link back to the observer is tested for every kind, since it does not depend on the
        // keywords in the block.
        EXPECT_NE(handler->getParentObserver(), nullptr);
        c.check(handler);
    }
}

TEST_F(PUObserverScriptTest, AScriptedObserverRunsItsHandlers)
{
    PUParticleSystem3D* technique = translate("observer OnEmission { handler DoFreeze {} }");
    ASSERT_NE(technique, nullptr);
    // The script supplies only the observer and its handler, so the emitter is added by hand, and
    // before the system is started.
    PUPointEmitter* emitter = PUPointEmitter::create();
    // Ten particles per second over the single step of half a second gives about five, enough for
    // the assertion that some are alive.
    emitter->setDynEmissionRate(new PUDynamicAttributeFixed(10.0f));
    technique->addEmitter(emitter);
    technique->startParticleSystem();
    // There is just one update, so the particles must be emitted, observed and frozen within the
    // same step for the test to pass.
    technique->forceUpdate(0.5f);
    // Guards the loop below, which would succeed without checking anything if no particle had been
    // emitted.
    ASSERT_GT(technique->getAliveParticleCount(), 0);
    for (Particle3D* particle : technique->getParticlePool().getActiveDataList())
        EXPECT_TRUE(static_cast<PUParticle3D*>(particle)->frozen);
}
