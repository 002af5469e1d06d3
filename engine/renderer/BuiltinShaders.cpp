/*
 * Holds the GLSL text of the engine's stock programs and a table that pairs one vertex source with
 * one fragment source under a name and a numeric kind. Sources are shared between rows, so an edit
 * to one string changes every program that lists it. The two strings of a row must agree on the
 * names and types of the varyings the fragment stage reads. Matrices such as GE_MVPMatrix and the
 * sampler GE_Texture0 are used without being declared in the strings, so they have to be put in
 * front before compiling. Callers reach the table as a whole or by kind.
 */
#include "engine/renderer/BuiltinShaders.h"

namespace ge {

namespace {

// Stringizing turns the shader text into one literal in which line breaks collapse to single
// spaces. The variadic form is needed because commas in the GLSL would otherwise split it into
// several arguments. C++ comments are removed before this happens and never reach the driver. A
// GLSL directive needs a line of its own, so sources with #if or #define are written as plain
// string literals instead. The closing newline lets another piece, or a directive, follow by
// literal concatenation.
#define GE_GLSL(...) #__VA_ARGS__ "\n"

// ---- vertex sources
const char* const V1 = GE_GLSL(attribute vec4 a_position; attribute vec2 a_texCoord; attribute vec4 a_color;
                               varying lowp vec4 v_fragmentColor; varying mediump vec2 v_texCoord; void main() {
                                   // The combined matrix takes model-space positions straight to
                                   // clip space, so the model-view transform must be current in
                                   // the uniform when the draw is issued.
                                   gl_Position = GE_MVPMatrix * a_position;
                                   v_fragmentColor = a_color;
                                   v_texCoord = a_texCoord;
                               });

// Same inputs and outputs as V1, but only the projection is applied. Positions must therefore
// already include the model-view transform; model-space vertices would be drawn as if their node
// stood at the origin. Because the varyings match, a fragment source that works with V1 also works
// here, which the paired rows in the table rely on.
const char* const V2 = GE_GLSL(attribute vec4 a_position; attribute vec2 a_texCoord; attribute vec4 a_color;
                               varying lowp vec4 v_fragmentColor; varying mediump vec2 v_texCoord; void main() {
                                   gl_Position = GE_PMatrix * a_position;
                                   v_fragmentColor = a_color;
                                   v_texCoord = a_texCoord;
                               });

// Has no texture coordinate at all, so it can only be paired with a fragment source that reads
// nothing but v_fragmentColor, as F1 does.
const char* const V3 =
    GE_GLSL(attribute vec4 a_position; attribute vec4 a_color; varying lowp vec4 v_fragmentColor; void main() {
        gl_Position = GE_MVPMatrix * a_position;
        v_fragmentColor = a_color;
    });

const char* const V4 = GE_GLSL(attribute vec4 a_position; attribute vec4 a_color; attribute vec2 a_texCoord;
                               varying lowp vec4 v_fragmentColor; void main() {
                                   gl_Position = GE_MVPMatrix * a_position;
                                   // The first texture coordinate component carries the size of
                                   // the point in pixels, so each vertex can have its own size.
                                   // The second component is ignored, and nothing is passed on for
                                   // texturing.
                                   gl_PointSize = a_texCoord.x;
                                   v_fragmentColor = a_color;
                               });

// Takes no color attribute. Its partners either show the texture as it is (F2) or tint it with one
// uniform color for the whole draw (F6).
const char* const V5 =
    GE_GLSL(attribute vec4 a_position; attribute vec2 a_texCoord; varying mediump vec2 v_texCoord; void main() {
        gl_Position = GE_MVPMatrix * a_position;
        v_texCoord = a_texCoord;
    });

// Color and point size are uniforms here, one value for the whole draw, so the mesh needs
// positions only. The color still goes out through v_fragmentColor, which lets F1 serve this stage
// unchanged.
const char* const V6 = GE_GLSL(attribute vec4 a_position; uniform vec4 u_color; uniform float u_pointSize;
                               varying lowp vec4 v_fragmentColor; void main() {
                                   gl_Position = GE_MVPMatrix * a_position;
                                   gl_PointSize = u_pointSize;
                                   v_fragmentColor = u_color;
                               });

// The coordinate is spelled with a small c in both the attribute and the varying, unlike in the
// other sources. F7 uses the same spelling, and GLSL names are case-sensitive, so renaming one
// side alone breaks the link.
const char* const V7 = GE_GLSL(attribute vec4 a_position; attribute vec2 a_texcoord; attribute vec4 a_color;
                               varying lowp vec4 v_color; varying mediump vec2 v_texcoord; void main() {
                                   // Premultiplies the color, so the blend function has to use a
                                   // source factor of one. For example (1.0, 0.5, 0.0) with alpha
                                   // 0.5 goes out as (0.5, 0.25, 0.0, 0.5). Interpolating
                                   // premultiplied values also keeps a fully transparent vertex
                                   // from bleeding its color into its neighbors.
                                   v_color = vec4(a_color.rgb * a_color.a, a_color.a);
                                   v_texcoord = a_texcoord;
                                   gl_Position = GE_MVPMatrix * a_position;
                               });

const char* const V8 =
    GE_GLSL(attribute vec4 a_position; attribute vec2 a_texCoord; varying mediump vec2 TextureCoordOut; void main() {
        gl_Position = GE_MVPMatrix * a_position;
        // Flips the vertical coordinate, so 0.25 becomes 0.75. Meshes drawn with this stage must
        // supply coordinates in the unflipped sense; flipping them on the CPU as well would cancel
        // this out.
        TextureCoordOut = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
    });

// Skinning: up to four joints, each three palette rows weighted by its weight.
#define GE_SKINNING                                                                                                    \
    "attribute vec3 a_position; attribute vec4 a_blendWeight; attribute vec4 a_blendIndex;\n"                          \
    "const int SKINNING_JOINT_COUNT = 60;\n"                                                                           \
    "uniform vec4 u_matrixPalette[SKINNING_JOINT_COUNT * 3];\n"                                                        \
    "vec4 m0; vec4 m1; vec4 m2;\n"                                                                                     \
    "void addJoint(int j) { int i = int(a_blendIndex[j]) * 3; float w = a_blendWeight[j];\n"                           \
    "  m0 += u_matrixPalette[i] * w; m1 += u_matrixPalette[i + 1] * w; m2 += u_matrixPalette[i + 2] * w; }\n"          \
    "void skin() { m0 = vec4(0.0); m1 = vec4(0.0); m2 = vec4(0.0); addJoint(0);\n"                                     \
    "  if (a_blendWeight[1] > 0.0) { addJoint(1);\n"                                                                   \
    "    if (a_blendWeight[2] > 0.0) { addJoint(2); if (a_blendWeight[3] > 0.0) addJoint(3); } } }\n"                  \
    "vec4 skinPosition() { vec4 p = vec4(a_position, 1.0); return vec4(dot(p, m0), dot(p, m1), dot(p, m2), 1.0); }\n"  \
    "vec3 skinVector(vec3 v) { return vec3(dot(v, m0.xyz), dot(v, m1.xyz), dot(v, m2.xyz)); }\n"

// Skins the position on the GPU before projecting it. The palette holds 60 joints of three vec4
// rows, 180 in all; joint 5 reads rows 15, 16 and 17. An index of 60 or more would read past the
// array. The rows are those of a 3x4 matrix whose fourth row is implied, which is why skinPosition
// takes three dot products and sets w to 1.
const char* const V9 =
    GE_SKINNING GE_GLSL(attribute vec2 a_texCoord; varying mediump vec2 TextureCoordOut; void main() {
        // Must run before skinPosition, which reads the globals m0, m1 and m2 filled here. Joints
        // are added in order and the first zero weight after joint 0 ends the sum, so weights must
        // be packed to the front: with (0.7, 0.0, 0.3, 0.0) the third joint is never added. The
        // sum is not renormalized, so weights have to add up to 1 or the vertex is scaled.
        skin();
        gl_Position = GE_MVPMatrix * skinPosition();
        TextureCoordOut = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
    });

// Lit vertex stage; with GE_SKINNED the palette skins position, normal and tangent frame.
#define GE_LIT_VERTEX                                                                                                  \
    "#ifdef USE_NORMAL_MAPPING\n"                                                                                      \
    "#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)\n"                                                                            \
    "uniform vec3 u_DirLightSourceDirection[MAX_DIRECTIONAL_LIGHT_NUM];\n"                                             \
    "varying vec3 v_dirLightDirection[MAX_DIRECTIONAL_LIGHT_NUM];\n"                                                   \
    "#endif\n"                                                                                                         \
    "#endif\n"                                                                                                         \
    "#if (MAX_POINT_LIGHT_NUM > 0)\n"                                                                                  \
    "uniform vec3 u_PointLightSourcePosition[MAX_POINT_LIGHT_NUM];\n"                                                  \
    "varying vec3 v_vertexToPointLightDirection[MAX_POINT_LIGHT_NUM];\n"                                               \
    "#endif\n"                                                                                                         \
    "#if (MAX_SPOT_LIGHT_NUM > 0)\n"                                                                                   \
    "uniform vec3 u_SpotLightSourcePosition[MAX_SPOT_LIGHT_NUM];\n"                                                    \
    "varying vec3 v_vertexToSpotLightDirection[MAX_SPOT_LIGHT_NUM];\n"                                                 \
    "#ifdef USE_NORMAL_MAPPING\n"                                                                                      \
    "uniform vec3 u_SpotLightSourceDirection[MAX_SPOT_LIGHT_NUM];\n"                                                   \
    "varying vec3 v_spotLightDirection[MAX_SPOT_LIGHT_NUM];\n"                                                         \
    "#endif\n"                                                                                                         \
    "#endif\n"                                                                                                         \
    "#ifndef GE_SKINNED\n"                                                                                             \
    "attribute vec4 a_position;\n"                                                                                     \
    "#endif\n"                                                                                                         \
    "attribute vec2 a_texCoord; attribute vec3 a_normal;\n"                                                            \
    "#ifdef USE_NORMAL_MAPPING\n"                                                                                      \
    "attribute vec3 a_tangent; attribute vec3 a_binormal;\n"                                                           \
    "#else\n"                                                                                                          \
    "varying vec3 v_normal;\n"                                                                                         \
    "#endif\n"                                                                                                         \
    "varying vec2 TextureCoordOut;\n"                                                                                  \
    "vec3 toFrame(vec3 t, vec3 b, vec3 n, vec3 v) { return vec3(dot(t, v), dot(b, v), dot(n, v)); }\n"                 \
    "void main() {\n"                                                                                                  \
    "#ifdef GE_SKINNED\n"                                                                                              \
    "  skin(); vec4 position = skinPosition(); vec3 normal = skinVector(a_normal);\n"                                  \
    "#ifdef USE_NORMAL_MAPPING\n"                                                                                      \
    "  vec3 tangent = skinVector(a_tangent); vec3 binormal = skinVector(a_binormal);\n"                                \
    "#endif\n"                                                                                                         \
    "#else\n"                                                                                                          \
    "  vec4 position = a_position; vec3 normal = a_normal;\n"                                                          \
    "#ifdef USE_NORMAL_MAPPING\n"                                                                                      \
    "  vec3 tangent = a_tangent; vec3 binormal = a_binormal;\n"                                                        \
    "#endif\n"                                                                                                         \
    "#endif\n"                                                                                                         \
    "  vec4 ePosition = GE_MVMatrix * position;\n"                                                                     \
    "#ifdef USE_NORMAL_MAPPING\n"                                                                                      \
    "  vec3 eT = normalize(GE_NormalMatrix * tangent); vec3 eB = normalize(GE_NormalMatrix * binormal);\n"             \
    "  vec3 eN = normalize(GE_NormalMatrix * normal);\n"                                                               \
    "#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)\n"                                                                            \
    "  for (int i = 0; i < MAX_DIRECTIONAL_LIGHT_NUM; ++i)\n"                                                          \
    "    v_dirLightDirection[i] = toFrame(eT, eB, eN, u_DirLightSourceDirection[i]);\n"                                \
    "#endif\n"                                                                                                         \
    "#if (MAX_POINT_LIGHT_NUM > 0)\n"                                                                                  \
    "  for (int i = 0; i < MAX_POINT_LIGHT_NUM; ++i)\n"                                                                \
    "    v_vertexToPointLightDirection[i] = toFrame(eT, eB, eN, u_PointLightSourcePosition[i] - ePosition.xyz);\n"     \
    "#endif\n"                                                                                                         \
    "#if (MAX_SPOT_LIGHT_NUM > 0)\n"                                                                                   \
    "  for (int i = 0; i < MAX_SPOT_LIGHT_NUM; ++i) {\n"                                                               \
    "    v_vertexToSpotLightDirection[i] = toFrame(eT, eB, eN, u_SpotLightSourcePosition[i] - ePosition.xyz);\n"       \
    "    v_spotLightDirection[i] = toFrame(eT, eB, eN, u_SpotLightSourceDirection[i]); }\n"                            \
    "#endif\n"                                                                                                         \
    "#else\n"                                                                                                          \
    "#if (MAX_POINT_LIGHT_NUM > 0)\n"                                                                                  \
    "  for (int i = 0; i < MAX_POINT_LIGHT_NUM; ++i)\n"                                                                \
    "    v_vertexToPointLightDirection[i] = u_PointLightSourcePosition[i] - ePosition.xyz;\n"                          \
    "#endif\n"                                                                                                         \
    "#if (MAX_SPOT_LIGHT_NUM > 0)\n"                                                                                   \
    "  for (int i = 0; i < MAX_SPOT_LIGHT_NUM; ++i)\n"                                                                 \
    "    v_vertexToSpotLightDirection[i] = u_SpotLightSourcePosition[i] - ePosition.xyz;\n"                            \
    "#endif\n"                                                                                                         \
    "  v_normal = GE_NormalMatrix * normal;\n"                                                                         \
    "#endif\n"                                                                                                         \
    "  TextureCoordOut = vec2(a_texCoord.x, 1.0 - a_texCoord.y);\n"                                                    \
    "  gl_Position = GE_PMatrix * ePosition;\n"                                                                        \
    "}\n"

// Lit stage for rigid meshes. It needs the three MAX_..._LIGHT_NUM macros defined ahead of it,
// since they size the arrays and select the blocks. Light vectors are formed in eye space, so
// light positions and directions must be supplied in eye space too. Under USE_NORMAL_MAPPING they
// are then projected onto the tangent, binormal and normal, and v_normal is dropped because the
// fragment stage takes its normal from a texture. Point and spot lights each use varyings, so
// raising their counts can exceed the driver's limit.
const char* const V10 = GE_LIT_VERTEX;
// The order of the pieces matters. GE_SKINNED must be defined before the lit text tests it,
// otherwise a_position would be declared twice, once as vec3 and once as vec4. GE_SKINNING must
// come before main calls its functions. Normals and tangents go through skinVector, which leaves
// out the translation in the fourth column, since a direction must not move with the joint.
const char* const V11 = "#define GE_SKINNED 1\n" GE_SKINNING GE_LIT_VERTEX;

const char* const V12 = GE_GLSL(attribute vec4 a_position; attribute vec4 a_color; attribute vec2 a_texCoord;
                                varying lowp vec4 v_color; varying mediump vec2 v_texCoord; void main() {
                                    // Projection only, so the vertices must already be in eye
                                    // space. The stage outputs v_color rather than
                                    // v_fragmentColor, which ties it to F17 and F18.
                                    gl_Position = GE_PMatrix * a_position;
                                    v_color = a_color;
                                    v_texCoord = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
                                });

const char* const V13 =
    GE_GLSL(attribute vec3 a_position; uniform mat4 u_cameraRot; varying vec3 v_reflect; void main() {
        // Turns the vertex position into the lookup direction for the cube map. Only a rotation
        // belongs in this matrix: a translation would shift the direction because w is 1 here, and
        // the sky would appear to move with the camera.
        v_reflect = (u_cameraRot * vec4(a_position, 1.0)).xyz;
        // The vertices are taken as clip-space coordinates, so no projection is applied. With z
        // and w both 1 the depth after division is 1.0, the far plane, and whatever was drawn
        // nearer stays in front. Against a buffer cleared to 1.0 this passes only with a depth
        // function that accepts equality, such as GL_LEQUAL.
        gl_Position = vec4(a_position.xy, 1.0, 1.0);
    });

const char* const V14 = GE_GLSL(attribute vec4 a_position; attribute vec2 a_texCoord; attribute vec3 a_normal;
                                varying mediump vec2 v_texCoord; varying vec3 v_normal; void main() {
                                    gl_Position = GE_MVPMatrix * a_position;
                                    v_texCoord = a_texCoord;
                                    // The normal is passed on in model space, without the normal
                                    // matrix. F20 takes its dot product with u_lightDir directly,
                                    // so that light direction must be given in the same space.
                                    v_normal = a_normal;
                                });

const char* const V15 =
    GE_GLSL(attribute vec4 a_position; attribute vec2 a_texCoord; attribute vec3 a_color; uniform float depth;
            varying mediump vec2 v_texCoord; varying vec3 v_color; void main() {
                // Positions are clip-space x and y, and w is 1, so the uniform is the normalized
                // device depth itself. With the default depth range, 1.0 writes a window depth of
                // 1.0 and 0.0 writes 0.5. Drawing a quad this way can reset color and depth
                // together within one region, provided depth writes are on and the depth test lets
                // it through.
                gl_Position = vec4(a_position.xy, depth, 1.0);
                v_texCoord = a_texCoord;
                v_color = a_color;
            });

// ---- fragment sources
#define GE_LOWP "precision lowp float;\n"
// A precision statement applies only to declarations after it, so this piece or GE_LOWP has to
// come before any unqualified float, vector or matrix declaration in a fragment source.
#define GE_MEDIUMP "precision mediump float;\n"
// These varyings carry no precision qualifier of their own and take the default set before them.
// Placing this piece in front of GE_LOWP or GE_MEDIUMP would leave them without one, which GLSL ES
// rejects in a fragment shader.
#define GE_COLOR_TEX "varying vec4 v_fragmentColor; varying vec2 v_texCoord;\n"

// Reads the interpolated color and nothing else. It can therefore follow any vertex source that
// writes v_fragmentColor, including V2, whose extra v_texCoord simply goes unread.
const char* const F1 = GE_LOWP GE_GLSL(varying vec4 v_fragmentColor; void main() { gl_FragColor = v_fragmentColor; });
const char* const F2 =
    GE_LOWP GE_GLSL(varying vec2 v_texCoord; void main() { gl_FragColor = texture2D(GE_Texture0, v_texCoord); });
// Treats the texture as a coverage mask: color comes from the vertex alone and the texture's alpha
// scales the vertex alpha. The texture's own RGB is never used, so an alpha-only format is enough.
const char* const F3 = GE_LOWP GE_COLOR_TEX GE_GLSL(void main() {
    gl_FragColor = vec4(v_fragmentColor.rgb, v_fragmentColor.a * texture2D(GE_Texture0, v_texCoord).a);
});
// Multiplies all four channels of texel and vertex color, so a white, opaque vertex color leaves
// the texture unchanged and a vertex alpha below 1 fades it.
const char* const F4 =
    GE_LOWP GE_COLOR_TEX GE_GLSL(void main() { gl_FragColor = v_fragmentColor * texture2D(GE_Texture0, v_texCoord); });
// Alpha testing in the shader, since OpenGL ES 2.0 has no fixed-function alpha test.
const char* const F5 = GE_LOWP GE_COLOR_TEX GE_GLSL(uniform float GE_alpha_value; void main() {
    vec4 t = texture2D(GE_Texture0, v_texCoord);
    // The test looks at the texel's alpha before the vertex color is applied, so fading a sprite
    // does not change which pixels survive. Equality is discarded too: a threshold of 0.5 drops a
    // texel at exactly 0.5, and a threshold of 0 drops only fully transparent ones. Discarded
    // pixels write neither color nor depth nor stencil, which blending alone could not achieve.
    if (t.a <= GE_alpha_value)
        discard;
    gl_FragColor = t * v_fragmentColor;
});
// F4 with the tint taken from a uniform instead of a varying, so changing the color means a new
// uniform value and cannot vary within a draw.
const char* const F6 = GE_LOWP GE_GLSL(varying vec2 v_texCoord; uniform vec4 u_color;
                                       void main() { gl_FragColor = texture2D(GE_Texture0, v_texCoord) * u_color; });
// Keeps pixels whose coordinate lies within the unit circle and zeroes the rest. A coordinate of
// (0.3, 0.4) has length 0.5 and keeps its color; (0.9, 0.9) has length about 1.27 and gives
// transparent black. The edge is a hard step with no smoothing, and the zeroed pixels are still
// written, so they vanish only through premultiplied blending.
const char* const F7 = GE_GLSL(varying lowp vec4 v_color; varying mediump vec2 v_texcoord;
                               void main() { gl_FragColor = v_color * step(0.0, 1.0 - length(v_texcoord)); });
// F7 where every texture coordinate is zero (fills with no round part): the
// same pixels without the per-pixel length, which costs a software
// rasterizer more than the rest of such a fill.
const char* const F24 = GE_GLSL(varying lowp vec4 v_color; void main() { gl_FragColor = v_color; });
// Tints first and converts afterwards, so the vertex color affects the resulting brightness.
const char* const F8 = GE_MEDIUMP GE_COLOR_TEX GE_GLSL(void main() {
    vec4 c = v_fragmentColor * texture2D(GE_Texture0, v_texCoord);
    // The weights add up to 1, so a gray input keeps its value and white stays white, while pure
    // red becomes 0.2126. Alpha passes through untouched.
    float g = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    gl_FragColor = vec4(g, g, g, c.a);
});
// Draws text from a distance field: the texture's alpha is a distance to the glyph outline, with
// 0.5 on the edge, not coverage.
const char* const F9 = GE_LOWP GE_COLOR_TEX GE_GLSL(uniform vec4 u_textColor; void main() {
    float d = texture2D(GE_Texture0, v_texCoord).a;
    // Spreads the edge over 0.46 to 0.54 to smooth it: a sample of 0.5 gives 0.5, below 0.46 gives
    // 0 and above 0.54 gives 1. The width is fixed in distance units, so the edge grows softer on
    // screen as the text is scaled up.
    float alpha = smoothstep(0.5 - 0.04, 0.5 + 0.04, d) * u_textColor.a;
    gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb, alpha);
});
// Distance-field text with a glow around it. One sample drives two ramps, a narrow one for the
// glyph and a wide one for the halo.
const char* const F10 = GE_LOWP GE_COLOR_TEX GE_GLSL(uniform vec4 u_effectColor; uniform vec4 u_textColor; void main() {
    float d = texture2D(GE_Texture0, v_texCoord).a;
    float alpha = smoothstep(0.46, 0.54, d);
    // The square root widens the halo outwards: it starts at d = 0.25, whose root is 0.5, well
    // before the glyph ramp begins at 0.46. At d = 0.4 the glyph term is 0 and this one is about
    // 0.17, so only the effect color shows there, faintly.
    float mu = smoothstep(0.5, 1.0, sqrt(d));
    vec4 c = u_effectColor * (1.0 - alpha) + u_textColor * alpha;
    // Taking the larger term keeps the glyph solid where the halo ramp is still below it. At d =
    // 0.54 the glyph term is already 1 while the halo term is still short of it.
    gl_FragColor = v_fragmentColor * vec4(c.rgb, max(alpha, mu) * c.a);
});
// Plain coverage text: like F3, but with a uniform text color multiplied in, so the label color
// and the per-vertex color are set independently.
const char* const F11 = GE_LOWP GE_COLOR_TEX GE_GLSL(uniform vec4 u_textColor; void main() {
    gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb, u_textColor.a * texture2D(GE_Texture0, v_texCoord).a);
});
// Expects two masks in one texture, the glyph in alpha and the outline in red.
const char* const F12 = GE_LOWP GE_COLOR_TEX GE_GLSL(uniform vec4 u_effectColor; uniform vec4 u_textColor; void main() {
    vec4 s = texture2D(GE_Texture0, v_texCoord);
    float fontAlpha = s.a;
    float outlineAlpha = s.r;
    // Both masks are non-negative, so the sum is zero only where neither covers the pixel. Such
    // pixels are discarded and leave depth and stencil alone.
    if (fontAlpha + outlineAlpha > 0.0) {
        // The glyph is laid over the outline. With fontAlpha 0.25 and outlineAlpha 1.0 the color
        // is a quarter text and three quarters effect, and the larger mask, 1.0, sets the
        // coverage, so no gap shows along the seam between the two.
        vec4 c = u_textColor * fontAlpha + u_effectColor * (1.0 - fontAlpha);
        gl_FragColor = v_fragmentColor * vec4(c.rgb, max(fontAlpha, outlineAlpha) * c.a);
    } else {
        discard;
    }
});
// Ignores the coordinate V8 passes on, which GLSL permits: a varying that is written need not be
// read.
const char* const F13 = GE_GLSL(uniform vec4 u_color; void main() { gl_FragColor = u_color; });
// The coordinate arrives already flipped from V8 or V9, so it is sampled as it is.
const char* const F14 = GE_GLSL(varying mediump vec2 TextureCoordOut; uniform vec4 u_color;
                                void main() { gl_FragColor = texture2D(GE_Texture0, TextureCoordOut) * u_color; });

#define GE_LIT_FRAGMENT                                                                                                \
    "#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)\n"                                                                            \
    "uniform vec3 u_DirLightSourceColor[MAX_DIRECTIONAL_LIGHT_NUM];\n"                                                 \
    "#ifdef USE_NORMAL_MAPPING\n"                                                                                      \
    "varying vec3 v_dirLightDirection[MAX_DIRECTIONAL_LIGHT_NUM];\n"                                                   \
    "#else\n"                                                                                                          \
    "uniform vec3 u_DirLightSourceDirection[MAX_DIRECTIONAL_LIGHT_NUM];\n"                                             \
    "#endif\n"                                                                                                         \
    "#endif\n"                                                                                                         \
    "#if (MAX_POINT_LIGHT_NUM > 0)\n"                                                                                  \
    "uniform vec3 u_PointLightSourceColor[MAX_POINT_LIGHT_NUM];\n"                                                     \
    "uniform float u_PointLightSourceRangeInverse[MAX_POINT_LIGHT_NUM];\n"                                             \
    "varying vec3 v_vertexToPointLightDirection[MAX_POINT_LIGHT_NUM];\n"                                               \
    "#endif\n"                                                                                                         \
    "#if (MAX_SPOT_LIGHT_NUM > 0)\n"                                                                                   \
    "uniform vec3 u_SpotLightSourceColor[MAX_SPOT_LIGHT_NUM];\n"                                                       \
    "uniform float u_SpotLightSourceInnerAngleCos[MAX_SPOT_LIGHT_NUM];\n"                                              \
    "uniform float u_SpotLightSourceOuterAngleCos[MAX_SPOT_LIGHT_NUM];\n"                                              \
    "uniform float u_SpotLightSourceRangeInverse[MAX_SPOT_LIGHT_NUM];\n"                                               \
    "varying vec3 v_vertexToSpotLightDirection[MAX_SPOT_LIGHT_NUM];\n"                                                 \
    "#ifdef USE_NORMAL_MAPPING\n"                                                                                      \
    "varying vec3 v_spotLightDirection[MAX_SPOT_LIGHT_NUM];\n"                                                         \
    "#else\n"                                                                                                          \
    "uniform vec3 u_SpotLightSourceDirection[MAX_SPOT_LIGHT_NUM];\n"                                                   \
    "#endif\n"                                                                                                         \
    "#endif\n"                                                                                                         \
    "uniform vec3 u_AmbientLightSourceColor; uniform vec4 u_color;\n"                                                  \
    "varying vec2 TextureCoordOut;\n"                                                                                  \
    "#ifdef USE_NORMAL_MAPPING\n"                                                                                      \
    "uniform sampler2D u_normalTex;\n"                                                                                 \
    "#else\n"                                                                                                          \
    "varying vec3 v_normal;\n"                                                                                         \
    "#endif\n"                                                                                                         \
    "vec3 diffuse(vec3 n, vec3 toLight, vec3 color, float attenuation) {\n"                                            \
    "  return color * max(dot(n, toLight), 0.0) * attenuation; }\n"                                                    \
    "void main() {\n"                                                                                                  \
    "#ifdef USE_NORMAL_MAPPING\n"                                                                                      \
    "  vec3 n = normalize(2.0 * texture2D(u_normalTex, TextureCoordOut).xyz - 1.0);\n"                                 \
    "#else\n"                                                                                                          \
    "  vec3 n = normalize(v_normal);\n"                                                                                \
    "#endif\n"                                                                                                         \
    "  vec4 lit = vec4(u_AmbientLightSourceColor, 1.0);\n"                                                             \
    "#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)\n"                                                                            \
    "  for (int i = 0; i < MAX_DIRECTIONAL_LIGHT_NUM; ++i) {\n"                                                        \
    "#ifdef USE_NORMAL_MAPPING\n"                                                                                      \
    "    vec3 d = normalize(v_dirLightDirection[i] * 2.0);\n"                                                          \
    "#else\n"                                                                                                          \
    "    vec3 d = normalize(u_DirLightSourceDirection[i] * 2.0);\n"                                                    \
    "#endif\n"                                                                                                         \
    "    lit.xyz += diffuse(n, -d, u_DirLightSourceColor[i], 1.0); }\n"                                                \
    "#endif\n"                                                                                                         \
    "#if (MAX_POINT_LIGHT_NUM > 0)\n"                                                                                  \
    "  for (int i = 0; i < MAX_POINT_LIGHT_NUM; ++i) {\n"                                                              \
    "    vec3 v = v_vertexToPointLightDirection[i] * u_PointLightSourceRangeInverse[i];\n"                             \
    "    float attenuation = clamp(1.0 - dot(v, v), 0.0, 1.0);\n"                                                      \
    "    lit.xyz += diffuse(n, normalize(v_vertexToPointLightDirection[i]), u_PointLightSourceColor[i], "              \
    "attenuation); }\n"                                                                                                \
    "#endif\n"                                                                                                         \
    "#if (MAX_SPOT_LIGHT_NUM > 0)\n"                                                                                   \
    "  for (int i = 0; i < MAX_SPOT_LIGHT_NUM; ++i) {\n"                                                               \
    "    vec3 v = v_vertexToSpotLightDirection[i] * u_SpotLightSourceRangeInverse[i];\n"                               \
    "    float attenuation = clamp(1.0 - dot(v, v), 0.0, 1.0);\n"                                                      \
    "    vec3 toLight = normalize(v_vertexToSpotLightDirection[i]);\n"                                                 \
    "#ifdef USE_NORMAL_MAPPING\n"                                                                                      \
    "    vec3 spot = normalize(v_spotLightDirection[i] * 2.0);\n"                                                      \
    "#else\n"                                                                                                          \
    "    vec3 spot = normalize(u_SpotLightSourceDirection[i] * 2.0);\n"                                                \
    "#endif\n"                                                                                                         \
    "    attenuation *= smoothstep(u_SpotLightSourceOuterAngleCos[i], u_SpotLightSourceInnerAngleCos[i], dot(spot, "   \
    "-toLight));\n"                                                                                                    \
    "    lit.xyz += diffuse(n, toLight, u_SpotLightSourceColor[i], clamp(attenuation, 0.0, 1.0)); }\n"                 \
    "#endif\n"                                                                                                         \
    "#if (MAX_DIRECTIONAL_LIGHT_NUM > 0) || (MAX_POINT_LIGHT_NUM > 0) || (MAX_SPOT_LIGHT_NUM > 0)\n"                   \
    "  vec4 factor = lit;\n"                                                                                           \
    "#else\n"                                                                                                          \
    "  vec4 factor = vec4(1.0);\n"                                                                                     \
    "#endif\n"                                                                                                         \
    "#ifdef GE_TEXTURED\n"                                                                                             \
    "  gl_FragColor = texture2D(GE_Texture0, TextureCoordOut) * u_color * factor;\n"                                   \
    "#else\n"                                                                                                          \
    "  gl_FragColor = u_color * factor;\n"                                                                             \
    "#endif\n"                                                                                                         \
    "}\n"

// Without GE_TEXTURED the result is u_color times the light. The lit alpha starts at 1 and only
// xyz is added to, so transparency comes from u_color alone.
const char* const F15 = GE_LIT_FRAGMENT;
// The define has to precede the shared text, which tests it near the end of main. The same string
// serves flat and normal-mapped programs, as USE_NORMAL_MAPPING decides where the normal comes
// from; it must be set alike for both stages, because the varyings differ between the two forms.
const char* const F16 = "#define GE_TEXTURED 1\n" GE_LIT_FRAGMENT;

// Combines texel, per-vertex color and a uniform color, so single particles can fade on their own
// while the uniform tints the whole draw.
const char* const F17 = GE_GLSL(varying lowp vec4 v_color; varying mediump vec2 v_texCoord; uniform vec4 u_color;
                                void main() { gl_FragColor = texture2D(GE_Texture0, v_texCoord) * v_color * u_color; });
// Untextured counterpart of F17; the v_texCoord that V12 writes goes unread.
const char* const F18 =
    GE_GLSL(varying lowp vec4 v_color; uniform vec4 u_color; void main() { gl_FragColor = v_color * u_color; });
// The direction needs no normalizing, since a cube map lookup depends only on its direction and
// not on its length. The interpolated value from V13 can be used directly.
const char* const F19 = GE_GLSL(uniform samplerCube u_Env; uniform vec4 u_color; varying vec3 v_reflect;
                                void main() { gl_FragColor = textureCube(u_Env, v_reflect) * u_color; });
// Terrain shading in two modes: one base texture, or four detail textures mixed by an alpha map.
// Integer uniforms act as switches, with values above 0 meaning on. This source declares its own
// samplers rather than using GE_Texture0, so each must be given its texture unit.
const char* const F20 = GE_MEDIUMP GE_GLSL(
    uniform vec3 u_color; varying vec2 v_texCoord; varying vec3 v_normal; uniform int u_has_alpha;
    uniform int u_has_light_map; uniform sampler2D u_alphaMap; uniform sampler2D u_texture0;
    uniform sampler2D u_texture1; uniform sampler2D u_texture2; uniform sampler2D u_texture3;
    uniform sampler2D u_lightMap; uniform float u_detailSize[4]; uniform vec3 u_lightDir; void main() {
        // White stands in when there is no light map, so the multiplications below work unchanged
        // in both cases.
        vec4 lightColor = u_has_light_map > 0 ? texture2D(u_lightMap, v_texCoord) : vec4(1.0);
        // The dot product is not clamped. A surface facing away from the light gives a negative
        // factor, which a normalized color buffer stores as 0. The interpolated normal is not
        // renormalized either.
        float lightFactor = dot(-u_lightDir, v_normal);
        // Without an alpha map only u_texture0 is read, stretched once over the terrain's
        // coordinates; u_detailSize plays no part in this branch.
        if (u_has_alpha <= 0) {
            gl_FragColor = texture2D(u_texture0, v_texCoord) * lightColor * lightFactor;
        } else {
            vec4 b = texture2D(u_alphaMap, v_texCoord);
            // Red, green and blue weight the first three textures, and the fourth gets 1 minus
            // alpha, so an opaque map never shows it. Nothing normalizes the weights: (0.2, 0.3,
            // 0.1) with alpha 0.6 adds up to 0.2 + 0.3 + 0.1 + 0.4 = 1, and other sums brighten or
            // darken the ground. Each u_detailSize entry is a tiling factor; values above 1 need
            // textures with repeat wrapping.
            vec4 mixed = texture2D(u_texture0, v_texCoord * u_detailSize[0]) * b.r +
                         texture2D(u_texture1, v_texCoord * u_detailSize[1]) * b.g +
                         texture2D(u_texture2, v_texCoord * u_detailSize[2]) * b.b +
                         texture2D(u_texture3, v_texCoord * u_detailSize[3]) * (1.0 - b.a);
            // Alpha is forced to 1 because the mixed alpha is a weighted sum with no meaning as
            // opacity.
            gl_FragColor = vec4(mixed.rgb * lightColor.rgb * lightFactor, 1.0);
        }
    });
// Writes the interpolated color fully opaque. V15 also outputs a coordinate, which goes unread.
const char* const F21 = GE_GLSL(varying vec3 v_color; void main() { gl_FragColor = vec4(v_color, 1.0); });

// ETC1 stores no alpha, so a second texture on GE_Texture1 supplies it in its red channel, sampled
// at the same coordinate; both images must therefore share one layout. The color is then
// premultiplied: (1.0, 0.5, 0.0) with alpha 0.5 becomes (0.5, 0.25, 0.0, 0.5). The function text
// is a plain literal, so F22 and F23 only have to add a main.
#define GE_ETC1_SAMPLE                                                                                                 \
    GE_MEDIUMP GE_COLOR_TEX "vec4 sampleETC1() { vec4 t = vec4(texture2D(GE_Texture0, v_texCoord).rgb, "               \
                            "texture2D(GE_Texture1, v_texCoord).r);\n"                                                 \
                            "  t.rgb *= t.a; return v_fragmentColor * t; }\n"

// The counterpart of F4 for split color and alpha textures.
const char* const F22 = GE_ETC1_SAMPLE GE_GLSL(void main() { gl_FragColor = sampleETC1(); });
const char* const F23 = GE_ETC1_SAMPLE GE_GLSL(void main() {
    vec4 c = sampleETC1();
    // Same weights as in F8, applied after the premultiplying and tinting in sampleETC1, so the
    // gray value is premultiplied as well.
    float g = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    gl_FragColor = vec4(g, g, g, c.a);
});

// Each row gives name, kind, vertex source, fragment source and two flags. The first flag is set
// on the rows built from the lit sources, the second on the two bumped ones. Kinds 21 and 23 share
// both strings, as do 22 and 24, so apart from name and kind only the second flag separates them.
// Rows are not strictly in kind order: 26 stands before 25, so a kind must not be used as an
// index. Kinds have to stay unique, because a lookup stops at the first match.
const BuiltinProgram kPrograms[] = {
    {"ShaderPositionTextureColor", 0, V1, F4, false, false},
    {"ShaderPositionTextureColor_noMVP", 1, V2, F4, false, false},
    {"ShaderPositionTextureColorAlphaTest", 2, V1, F5, false, false},
    {"ShaderPositionTextureColorAlphaTest_NoMV", 3, V2, F5, false, false},
    {"ShaderPositionColor", 4, V3, F1, false, false},
    {"ShaderPositionColorTexAsPointsize", 5, V4, F1, false, false},
    {"ShaderPositionColor_noMVP", 6, V2, F1, false, false},
    {"ShaderPositionTexture", 7, V5, F2, false, false},
    {"ShaderPositionTexture_uColor", 8, V5, F6, false, false},
    {"ShaderPositionTextureA8Color", 9, V1, F3, false, false},
    {"ShaderPosition_uColor", 10, V6, F1, false, false},
    {"ShaderPositionLengthTextureColor", 11, V7, F7, false, false},
    {"ShaderLabelDFNormal", 12, V1, F9, false, false},
    {"ShaderLabelDFGlow", 13, V1, F10, false, false},
    {"ShaderUIGrayScale", 14, V2, F8, false, false},
    {"ShaderLabelNormal", 15, V1, F11, false, false},
    {"ShaderLabelOutline", 16, V1, F12, false, false},
    {"Shader3DPosition", 17, V8, F13, false, false},
    {"Shader3DPositionTexture", 18, V8, F14, false, false},
    {"Shader3DSkinPositionTexture", 19, V9, F14, false, false},
    {"Shader3DPositionNormal", 20, V10, F15, true, false},
    {"Shader3DPositionNormalTexture", 21, V10, F16, true, false},
    {"Shader3DSkinPositionNormalTexture", 22, V11, F16, true, false},
    {"Shader3DPositionBumpedNormalTexture", 23, V10, F16, true, true},
    {"Shader3DSkinPositionBumpedNormalTexture", 24, V11, F16, true, true},
    {"Shader3DParticleColor", 26, V12, F18, false, false},
    {"Shader3DParticleTexture", 25, V12, F17, false, false},
    {"Shader3DSkybox", 27, V13, F19, false, false},
    {"Shader3DTerrain", 28, V14, F20, false, false},
    {"ShaderCameraClear", 29, V15, F21, false, false},
    {"#ShaderETC1ASPositionTextureColor", 30, V1, F22, false, false},
    {"#ShaderETC1ASPositionTextureColor_noMVP", 31, V2, F22, false, false},
    {"#ShaderETC1ASPositionTextureGray", 32, V1, F23, false, false},
    {"#ShaderETC1ASPositionTextureGray_noMVP", 33, V2, F23, false, false},
    {"#ShaderPositionLengthTextureColorFill", 34, V7, F24, false, false},
};

} // namespace

// The count is written unconditionally, so the pointer must not be null. It is computed from the
// array itself and follows when rows are added or removed.
const BuiltinProgram* builtinPrograms(std::size_t* count)
{
    *count = sizeof kPrograms / sizeof kPrograms[0];
    // The array has static storage, so the pointer stays valid for the life of the program and the
    // caller must not free it.
    return kPrograms;
}

// Searches the rows one by one, which is what allows kinds to be listed out of order or with gaps.
// Kind 25, for instance, is found at index 26.
const BuiltinProgram* builtinProgramOfKind(int kind)
{
    // Iterating by reference matters, because the address returned is that of the table row. A
    // by-value loop variable would leave the caller with a dangling pointer.
    for (const auto& program : kPrograms)
        if (program.kind == kind)
            return &program;
    // Reached for any number no row carries, such as -1 or 35, so callers have to check for null
    // before using the result.
    return nullptr;
}

} // namespace ge
