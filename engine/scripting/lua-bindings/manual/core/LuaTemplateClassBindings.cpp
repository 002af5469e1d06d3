/*
 * Publishes the curve eases and the particle presets to Lua from one table, kClasses, in which
 * each row carries the Lua name, the base class, the C++ type id and the template-made creator
 * functions. The registration function walks the table twice, first to declare the type names and
 * then to build the classes inside the "ge" module. While doing so it fills the shared type-name
 * maps. The creators read those maps again at call time to name their class in errors, so
 * registration has to run before a creator is called.
 */
#include "engine/scripting/lua-bindings/manual/core/LuaTemplateClassBindings.h"

#include "engine/actions/ActionEase.h"
#include "engine/scripting/lua-bindings/manual/host/LuaBindingHelpers.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"
#include "engine/particle2d/ParticleExamples.h"

#include <lua.hpp>
#include <tolua++.h>

#include <string>
#include <typeinfo>

namespace {

struct TemplateClass {
    const char* name; // in the "ge" module
    const char* base; // a generated class
    // The result of typeid(T).name(). The creators look up their Lua name with the same
    // expression, so a row must take it from the type its creator was made for.
    const char* typeId;
    lua_CFunction create;
    lua_CFunction createWithCount; // null when the class has none
};

// The error of a call that no overload of the class's function took, under
// the class's own Lua name, with the first argument that did not convert.
template <class T>
int noOverload(lua_State* L, const char* function, int argc, std::initializer_list<int> counts,
               const ge::lua::Mismatch& mismatch = ge::lua::Mismatch())
{
    // The type must be registered by now, because the name found here supplies the '.' replaced
    // two lines below. For "ge.EaseIn" and "create" the message names "ge.EaseIn:create" and the
    // binding becomes "lua_ge_EaseIn_create".
    std::string luaName = lua_type_by_type_id[typeid(T).name()];
    std::string binding = "lua_" + luaName + "_" + function;
    binding[binding.find('.')] = '_';
    return ge::lua::noOverload(L, (luaName + ":" + function).c_str(), argc, counts, binding.c_str(), mismatch);
}

// ---- the curve eases: create(action) and create(action, parameter); the
// action is required, so nil or a parameter written first names it.

template <class Ease>
int easeCreate(lua_State* L)
{
    // The index is not fixed, so the count is taken from it: with the first argument at 2 and a
    // stack top of 3, argc is 2.
    const int first = ge::lua::firstArgument(L, lua_type_by_type_id[typeid(Ease).name()].c_str());
    const int argc = lua_gettop(L) - first + 1;
    ge::lua::Mismatch mismatch;
    // Any other count skips the reads, and the error then carries an empty mismatch and speaks of
    // the count alone.
    if (argc == 1 || argc == 2) {
        ge::ActionInterval* action = nullptr;
        float parameter = 0.0f;
        // The action is tested before the parameter and the && stops at the first failure, so the
        // mismatch describes the earliest bad argument. The parameter is read only when two
        // arguments were given.
        if (mismatch.check(ge::lua::readPresentObject(L, first, &action, "ge.ActionInterval"), first, 1,
                           "ge.ActionInterval (not nil)") &&
            (argc == 1 || mismatch.check(ge::lua::read(L, first + 1, &parameter), first + 1, 2, "number"))) {
            // Both calls are compiled for each ease, so a class added to the table must accept
            // create(action) as well as create(action, float).
            Ease* ease = argc == 1 ? Ease::create(action) : Ease::create(action, parameter);
            push_object_to_lua(L, "ge.ActionEase", ease);
            return 1;
        }
    }
    return noOverload<Ease>(L, "create", argc, {1, 2}, mismatch);
}

// The Lua base follows from the C++ inheritance at compile time, so a new ease needs no base
// written in its row. A class outside the three families falls through to "ge.ActionEase".
template <class Ease>
constexpr const char* easeBase()
{
    if constexpr (std::is_base_of_v<ge::EaseRateAction, Ease>)
        return "ge.EaseRateAction";
    else if constexpr (std::is_base_of_v<ge::EaseElastic, Ease>)
        return "ge.EaseElastic";
    else if constexpr (std::is_base_of_v<ge::EaseBounce, Ease>)
        return "ge.EaseBounce";
    else
        return "ge.ActionEase";
}

// The null last field tells registration to leave out createWithTotalParticles.
template <class Ease>
TemplateClass ease(const char* name)
{
    return {name, easeBase<Ease>(), typeid(Ease).name(), easeCreate<Ease>, nullptr};
}

// ---- the particle presets: create() and createWithTotalParticles(count)

template <class System>
int presetCreate(lua_State* L)
{
    // Stack slot 1 is taken to be the class table, as in a colon call. ge.ParticleFire:create()
    // has a top of 1 and so argc 0; a dot call without arguments gives -1 and is refused.
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        return noOverload<System>(L, "create", argc, {0});
    push_object_to_lua(L, "ge.ParticleSystemQuad", System::create());
    return 1;
}

template <class System>
int presetCreateWithTotalParticles(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    int count = 0;
    if (argc == 1 && ge::lua::read(L, 2, &count)) {
        // The pool is a load of its own: a size past its limit raises.
        const ge::lua::LoadWatch watch;
        // The watch has to exist before the system is created and be asked before the push, so
        // that a cut load raises instead of handing Lua a system.
        System* system = System::createWithTotalParticles(count);
        watch.raiseIfCut(L);
        push_object_to_lua(L, "ge.ParticleSystemQuad", system);
        return 1;
    }
    return noOverload<System>(L, "createWithTotalParticles", argc, {1});
}

template <class System>
TemplateClass preset(const char* name)
{
    return {name, "ge.ParticleSystemQuad", typeid(System).name(), presetCreate<System>,
            presetCreateWithTotalParticles<System>};
}

// A row is all a further class needs, since both passes of the registration loop over this table.
const TemplateClass kClasses[] = {
    ease<ge::EaseIn>("EaseIn"),
    ease<ge::EaseOut>("EaseOut"),
    ease<ge::EaseInOut>("EaseInOut"),
    ease<ge::EaseExponentialIn>("EaseExponentialIn"),
    ease<ge::EaseExponentialOut>("EaseExponentialOut"),
    ease<ge::EaseExponentialInOut>("EaseExponentialInOut"),
    ease<ge::EaseSineIn>("EaseSineIn"),
    ease<ge::EaseSineOut>("EaseSineOut"),
    ease<ge::EaseSineInOut>("EaseSineInOut"),
    ease<ge::EaseElasticIn>("EaseElasticIn"),
    ease<ge::EaseElasticOut>("EaseElasticOut"),
    ease<ge::EaseElasticInOut>("EaseElasticInOut"),
    ease<ge::EaseBounceIn>("EaseBounceIn"),
    ease<ge::EaseBounceOut>("EaseBounceOut"),
    ease<ge::EaseBounceInOut>("EaseBounceInOut"),
    ease<ge::EaseBackIn>("EaseBackIn"),
    ease<ge::EaseBackOut>("EaseBackOut"),
    ease<ge::EaseBackInOut>("EaseBackInOut"),
    ease<ge::EaseQuadraticActionIn>("EaseQuadraticActionIn"),
    ease<ge::EaseQuadraticActionOut>("EaseQuadraticActionOut"),
    ease<ge::EaseQuadraticActionInOut>("EaseQuadraticActionInOut"),
    ease<ge::EaseQuarticActionIn>("EaseQuarticActionIn"),
    ease<ge::EaseQuarticActionOut>("EaseQuarticActionOut"),
    ease<ge::EaseQuarticActionInOut>("EaseQuarticActionInOut"),
    ease<ge::EaseQuinticActionIn>("EaseQuinticActionIn"),
    ease<ge::EaseQuinticActionOut>("EaseQuinticActionOut"),
    ease<ge::EaseQuinticActionInOut>("EaseQuinticActionInOut"),
    ease<ge::EaseCircleActionIn>("EaseCircleActionIn"),
    ease<ge::EaseCircleActionOut>("EaseCircleActionOut"),
    ease<ge::EaseCircleActionInOut>("EaseCircleActionInOut"),
    ease<ge::EaseCubicActionIn>("EaseCubicActionIn"),
    ease<ge::EaseCubicActionOut>("EaseCubicActionOut"),
    ease<ge::EaseCubicActionInOut>("EaseCubicActionInOut"),
    preset<ge::ParticleFire>("ParticleFire"),
    preset<ge::ParticleFireworks>("ParticleFireworks"),
    preset<ge::ParticleSun>("ParticleSun"),
    preset<ge::ParticleGalaxy>("ParticleGalaxy"),
    preset<ge::ParticleFlower>("ParticleFlower"),
    preset<ge::ParticleMeteor>("ParticleMeteor"),
    preset<ge::ParticleSpiral>("ParticleSpiral"),
    preset<ge::ParticleExplosion>("ParticleExplosion"),
    preset<ge::ParticleSmoke>("ParticleSmoke"),
    preset<ge::ParticleSnow>("ParticleSnow"),
    preset<ge::ParticleRain>("ParticleRain"),
};

} // namespace

// The generated base classes must be registered first, because tolua_cclass links each new
// metatable to the one its base name already has.
int register_template_class_bindings(lua_State* L)
{
    tolua_open(L);
    // All type names are declared before any class is built, so each metatable exists when
    // tolua_cclass looks it up.
    for (const TemplateClass& c : kClasses)
        tolua_usertype(L, (std::string("ge.") + c.name).c_str());
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "ge", 0);
    tolua_beginmodule(L, "ge");
    // Each tolua_beginmodule leaves a table on the Lua stack that its tolua_endmodule removes. The
    // calls must stay paired: one pair for each class, one for "ge" and one for the global table.
    for (const TemplateClass& c : kClasses) {
        const std::string luaName = std::string("ge.") + c.name;
        tolua_cclass(L, c.name, luaName.c_str(), c.base, nullptr);
        tolua_beginmodule(L, c.name);
        tolua_function(L, "create", c.create);
        if (c.createWithCount)
            tolua_function(L, "createWithTotalParticles", c.createWithCount);
        tolua_endmodule(L);
        // For EaseIn both maps yield "ge.EaseIn", one keyed by the type id and the other by the
        // bare "EaseIn", which the old-name tolua.cast looks up.
        lua_type_by_type_id[c.typeId] = luaName;
        lua_type_by_class_name[c.name] = luaName;
    }
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 0;
}
