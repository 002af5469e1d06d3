// Feeds arbitrary text to the properties reader, whole and narrowed to its
// first namespace, reads every value every way, and builds a material from it.
#include "FuzzSupport.h"

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Mat4.h"
#include "engine/foundation/Properties.h"
#include "engine/foundation/Quaternion.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vec3.h"
#include "engine/foundation/Vec4.h"
#include "engine/renderer/Material.h"
#include "tests/support/GLTestContext.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdlib.h>
#include <string>

namespace {

// Each input is written to one scratch file, because the reader is opened by path, and then loaded
// from there. A load walks the whole tree, builds a material if there is a GL context, and may
// load once more with a namespace id added to the path. The path and the GL flag are set at
// startup and shared by all inputs; an empty path turns every input into a no-op.
std::string s_path;
bool s_gl = false;

// Walks depth first: the properties of this namespace, then each child by recursion. Both loops
// advance a cursor kept inside the object, hence the rewind before them.
void readAll(ge::Properties* p)
{
    p->rewind();
    while (const char* name = p->getNextProperty()) {
        // The key is a copy, so the lookups below don't depend on the returned pointer staying
        // valid while the object is being read.
        const std::string key = name;
        p->getType(nullptr);
        p->getString();
        p->getBool(key.c_str());
        p->getInt(key.c_str());
        p->getFloat(key.c_str());
        p->getLong(key.c_str());
        ge::Vec2 v2;
        ge::Vec3 v3;
        ge::Vec4 v4;
        ge::Mat4 m;
        ge::Quaternion q;
        p->getVec2(key.c_str(), &v2);
        p->getVec3(key.c_str(), &v3);
        p->getVec4(key.c_str(), &v4);
        p->getMat4(key.c_str(), &m);
        p->getQuaternionFromAxisAngle(key.c_str(), &q);
        p->getColor(key.c_str(), &v3);
        p->getColor(key.c_str(), &v4);
    }
    while (ge::Properties* child = p->getNextNamespace())
        readAll(child);
    // Puts the cursor back at the start, since load() goes on to step through the root's
    // namespaces.
    p->rewind();
}

// Recurses at most once, because the inner call passes false for narrow. An id of box turns
// input.material into input.material#box; an empty id gives no second load.
void load(const std::string& url, bool narrow)
{
    std::unique_ptr<ge::Properties> root(ge::Properties::createNonRefCounted(url));
    if (!root)
        return;
    readAll(root.get());
    if (s_gl) {
        // A root with a name of its own is used directly; a nameless one only wraps the file, so a
        // namespace inside it is taken instead.
        ge::Properties* space = *root->getNamespace() ? root.get() : root->getNextNamespace();
        if (space)
            ge::Material::createWithProperties(space);
        // Nothing else in this target empties the pool, so materials would pile up from input to
        // input.
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    ge::Properties* first = narrow ? root->getNextNamespace() : nullptr;
    if (first && *first->getId())
        load(url + "#" + first->getId(), false);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::start("properties",
                {{"material", "${c} = 1,0,0,1\n"
                              "material box\n{\n  renderState\n  {\n    depthTest = true\n    blend = ${off}\n  }\n"
                              "  technique t\n  {\n    pass p\n    {\n      shader\n      {\n"
                              "        defines = A;B\n        u_color = ${c}\n        u_m = "
                              "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1\n"
                              "        sampler s\n        {\n          path = none.png\n          wrapS = REPEAT\n"
                              "        }\n      }\n    }\n  }\n}\n"},
                 {"inheritance", "/* base */\nm base {\n  a = 1\n  t x {\n    y = 2\n  }\n}\nm child : base {\n  b "
                                 "= #FF000080\n  t x {\n  }\n}\nm leaf : child {\n  key value here\n  empty\n}\n"}});
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/ge-fuzz-properties-XXXXXX";
    if (mkdtemp(dir))
        s_path = std::string(dir) + "/input.material";
    s_gl = ge::test::useGLContext();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (s_path.empty())
        return 0;
    // Mode wb truncates, so a short input keeps no tail of a longer one before it.
    std::FILE* file = std::fopen(s_path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    // Closing flushes the buffered bytes, which must happen before load() opens the same path.
    std::fclose(file);
    // The narrowed load reads the whole text again: large texts, which may
    // spend the whole inheritance budget, are read once to stay in the timeout.
    load(s_path, size <= 4096);
    return 0;
}
