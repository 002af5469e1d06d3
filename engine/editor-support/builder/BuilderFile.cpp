/*
 * Hands out autoreleased placeholder nodes, or null when allocation or init fails, and releases
 * the held nested root on destruction.
 */
#include "engine/editor-support/builder/BuilderFile.h"

#include <new>

namespace ge::builder {

BuilderFile* BuilderFile::create()
{
    auto* file = new (std::nothrow) BuilderFile();
    if (file && !file->init()) {
        delete file;
        return nullptr;
    }
    if (file)
        file->autorelease();
    return file;
}

BuilderFile::~BuilderFile()
{
    if (_embeddedNode)
        _embeddedNode->release();
}

} // namespace ge::builder
