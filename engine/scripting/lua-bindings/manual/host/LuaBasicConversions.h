#pragma once
// The one conversion library between Lua values and engine values. Readers
// fill an engine value from the Lua value at a stack index and answer
// whether they could; they never raise and leave the stack as found. Pushers
// push exactly one value. The name arguments are the calling binding's
// Lua-qualified name, kept for diagnostics.

#include "engine/foundation/AffineTransform.h"
#include "engine/foundation/Clonable.h"
#include "engine/foundation/Color.h"
#include "engine/foundation/Geometry.h"
#include "engine/foundation/Mat4.h"
#include "engine/foundation/Quaternion.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Value.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vec3.h"
#include "engine/foundation/Vec4.h"
#include "engine/foundation/Vector.h"
#include "engine/renderer/RenderTypes.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scripting/lua-bindings/manual/host/tolua_fix.h"

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

extern "C" {
#include <lua.h>
}

namespace ge {
struct FontDefinition;
struct TTFConfig;
namespace studio::timeline {
struct AnimationInfo;
}
struct Uniform;
struct VertexAttrib;
struct MeshVertexAttrib;

// Reference-counted holders of one scalar, for containers of engine objects
// that must carry scalars.
template <class T>
class __Scalar : public Ref, public Clonable {
public:
    static __Scalar* create(T value)
    {
        auto* box = new (std::nothrow) __Scalar(value);
        if (box)
            box->autorelease();
        return box;
    }
    T getValue() const { return _value; }
    __Scalar* clone() const override { return create(_value); }

private:
    explicit __Scalar(T value) : _value(value) {}
    T _value;
};
using __Bool = __Scalar<bool>;
using __Integer = __Scalar<std::int32_t>;
using __Double = __Scalar<double>;
} // namespace ge

// ---- scalar readers
bool lua_to_boolean(lua_State* L, int lo, bool* outValue, const char* funcName = "");
bool lua_to_number(lua_State* L, int lo, double* outValue, const char* funcName = "");
bool lua_to_int32(lua_State* L, int lo, std::int32_t* outValue, const char* funcName = "");
bool lua_to_uint32(lua_State* L, int lo, std::uint32_t* outValue, const char* funcName = "");
bool lua_to_uint16(lua_State* L, int lo, std::uint16_t* outValue, const char* funcName = "");
bool lua_to_ushort(lua_State* L, int lo, unsigned short* outValue, const char* funcName = "");
bool lua_to_long(lua_State* L, int lo, long* outValue, const char* funcName = "");
bool lua_to_ssize(lua_State* L, int lo, long* outValue, const char* funcName = "");
bool lua_to_ulong(lua_State* L, int lo, unsigned long* outValue, const char* funcName = "");
bool lua_to_std_string(lua_State* L, int lo, std::string* outValue, const char* funcName = "");

// ---- keyed-table readers
// Each value type takes its keys ({width = 1, height = 2}) or, when the table
// has none of them, an array in field order ({1, 2}). Byte colours refuse
// fractional components.
bool lua_to_vec2(lua_State* L, int lo, ge::Vec2* outValue, const char* funcName = "");
bool lua_to_vec3(lua_State* L, int lo, ge::Vec3* outValue, const char* funcName = "");
bool lua_to_vec4(lua_State* L, int lo, ge::Vec4* outValue, const char* funcName = "");
bool lua_to_quaternion(lua_State* L, int lo, ge::Quaternion* outValue, const char* funcName = "");
bool lua_to_size(lua_State* L, int lo, ge::Size* outValue, const char* funcName = "");
bool lua_to_rect(lua_State* L, int lo, ge::Rect* outValue, const char* funcName = "");
bool lua_to_color3b(lua_State* L, int lo, ge::Color3B* outValue, const char* funcName = "");
bool lua_to_color4b(lua_State* L, int lo, ge::Color4B* outValue, const char* funcName = "");
bool lua_to_color4f(lua_State* L, int lo, ge::Color4F* outValue, const char* funcName = "");
bool lua_to_blend_func(lua_State* L, int lo, ge::BlendFunc* outValue, const char* funcName = "");
bool lua_to_tex_params(lua_State* L, int lo, ge::Texture2D::TexParams* outValue, const char* funcName = "");
bool lua_to_affine_transform(lua_State* L, int lo, ge::AffineTransform* outValue, const char* funcName = "");
bool lua_to_mat4(lua_State* L, int lo, ge::Mat4* outValue, const char* funcName = "");
bool lua_to_font_definition(lua_State* L, int lo, ge::FontDefinition* outValue, const char* funcName = "");
// The custom glyph text is kept for the life of the process (labels keep the
// configuration, with its pointer, as long as they live).
bool lua_to_ttf_config(lua_State* L, int lo, ge::TTFConfig* outValue, const char* funcName = "");

// Any of those forms by name ("Size", "PhysicsMaterial", ...): its fields in
// field order as numbers; false for an unknown name.
bool lua_to_table_form(lua_State* L, int lo, const char* form, double* outValues);
// The form as an error names it ("Size {width, height} (keys, or an array in
// that order)"); other names come back unchanged.
std::string lua_table_form_text(const char* form);
// Why the last table read refused its value ("" when no reason was kept);
// taking it clears it.
std::string lua_take_conversion_problem();
// Keeps the reason a reader outside the table forms refused its value.
void lua_note_conversion_problem(std::string problem);

// ---- arrays and containers
// The caller owns *points (array delete); untouched for an empty table.
bool lua_to_vec2_array(lua_State* L, int lo, ge::Vec2** points, int* numPoints, const char* funcName = "");
bool lua_to_string_vector(lua_State* L, int lo, std::vector<std::string>* ret, const char* funcName = "");
bool lua_to_int_vector(lua_State* L, int lo, std::vector<int>* ret, const char* funcName = "");
bool lua_to_float_vector(lua_State* L, int lo, std::vector<float>* ret, const char* funcName = "");
bool lua_to_vec3_vector(lua_State* L, int lo, std::vector<ge::Vec3>* ret, const char* funcName = "");
bool lua_to_string_map(lua_State* L, int lo, std::map<std::string, std::string>* ret, const char* funcName = "");
bool lua_to_value(lua_State* L, int lo, ge::Value* ret, const char* funcName = "");
bool lua_to_value_vector(lua_State* L, int lo, ge::ValueVector* ret, const char* funcName = "");
bool lua_to_value_map(lua_State* L, int lo, ge::ValueMap* ret, const char* funcName = "");
bool lua_to_value_map_int_key(lua_State* L, int lo, ge::ValueMapIntKey* ret, const char* funcName = "");
bool lua_variadic_to_value_vector(lua_State* L, int argc, ge::ValueVector* ret);

// ---- objects
// Nil, an object of the class or of a class derived from it; with optional
// set, also an absent argument.
bool lua_is_usertype_or_nil(lua_State* L, int lo, const char* type, int optional = 0);
// The native object (null for nil) of an argument of the named class.
void* lua_to_native_object(lua_State* L, int lo);

template <class T>
bool lua_to_object(lua_State* L, int lo, const char* type, T** ret, const char* funcName = "")
{
    if (!L || !ret || lua_gettop(L) < (lo < 0 ? -lo : lo) || !lua_is_usertype_or_nil(L, lo, type))
        return false;
    *ret = static_cast<T*>(lua_to_native_object(L, lo));
    return true;
}

// Pushes a plain (not reference-counted) pointer as a user type.
void push_native_usertype(lua_State* L, void* object, const char* typeIdName, const char* type);

// An engine object under its most derived registered Lua class; nil for null.
template <class T>
void push_object_to_lua(lua_State* L, const char* type, T* object)
{
    if (!object) {
        lua_pushnil(L);
        return;
    }
    if constexpr (std::is_base_of_v<ge::Ref, T>) {
        ge::Ref* ref = object;
        toluafix_push_ref_object(L, static_cast<int>(ref->getObjectId()), ref->getScriptHandleAddress(), ref, type);
    } else {
        push_native_usertype(L, object, typeid(T).name(), type);
    }
}

// ---- pushers
void push_vec2_to_lua(lua_State* L, const ge::Vec2& value);
void push_vec3_to_lua(lua_State* L, const ge::Vec3& value);
void push_vec4_to_lua(lua_State* L, const ge::Vec4& value);
void push_quaternion_to_lua(lua_State* L, const ge::Quaternion& value);
void push_size_to_lua(lua_State* L, const ge::Size& value);
void push_rect_to_lua(lua_State* L, const ge::Rect& value);
void push_color3b_to_lua(lua_State* L, const ge::Color3B& value);
void push_color4b_to_lua(lua_State* L, const ge::Color4B& value);
void push_color4f_to_lua(lua_State* L, const ge::Color4F& value);
void push_affine_transform_to_lua(lua_State* L, const ge::AffineTransform& value);
void push_blend_func_to_lua(lua_State* L, const ge::BlendFunc& value);
void push_mat4_to_lua(lua_State* L, const ge::Mat4& value);
void push_font_definition_to_lua(lua_State* L, const ge::FontDefinition& value);
void push_ttf_config_to_lua(lua_State* L, const ge::TTFConfig& value);
void push_uniform_to_lua(lua_State* L, const ge::Uniform& value);
void push_vertex_attrib_to_lua(lua_State* L, const ge::VertexAttrib& value);
void push_mesh_vertex_attrib_to_lua(lua_State* L, const ge::MeshVertexAttrib& value);
void push_vec2_array_to_lua(lua_State* L, const ge::Vec2* points, int count);
void push_vec3_vector_to_lua(lua_State* L, const std::vector<ge::Vec3>& value);
void push_string_vector_to_lua(lua_State* L, const std::vector<std::string>& value);
void push_float_vector_to_lua(lua_State* L, const std::vector<float>& value);
void push_value_to_lua(lua_State* L, const ge::Value& value);
void push_value_vector_to_lua(lua_State* L, const ge::ValueVector& value);
void push_value_map_to_lua(lua_State* L, const ge::ValueMap& value);
void push_value_map_int_key_to_lua(lua_State* L, const ge::ValueMapIntKey& value);

template <class T>
void push_object_vector_to_lua(lua_State* L, const char* type, const ge::Vector<T*>& objects)
{
    lua_newtable(L);
    int index = 1;
    for (T* object : objects) {
        lua_pushinteger(L, index++);
        push_object_to_lua(L, type, object);
        lua_rawset(L, -3);
    }
}
