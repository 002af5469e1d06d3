#pragma once
// The process-wide table of GL programs by key, holding the engine's
// built-in programs and the programs built from shader files.
#include "engine/foundation/Ref.h"

#include <string>
#include <unordered_map>

namespace ge {

class GLProgram;
class EventListenerCustom;

class GLProgramCache : public Ref {
public:
    static GLProgramCache* getInstance();
    static void destroyInstance();

    ~GLProgramCache() override;
    bool init();

    void loadDefaultGLPrograms();
    // Initialises the program as the built-in program of the kind; false
    // (logged) when it fails to compile or link, or the kind is unknown.
    bool loadBuiltinProgram(GLProgram* program, int kind);
    void reloadDefaultGLPrograms();
    void reloadDefaultGLProgramsRelativeToLights();

    GLProgram* getGLProgram(const std::string& key) const;
    void addGLProgram(GLProgram* program, const std::string& key);
    std::string lightDefines() const;

    // How many built-in programs failed to build at the last load.
    int getFailedBuiltinCount() const { return _failedBuiltins; }

private:
    // Rebuilds the built-in programs whose kinds lie in [firstKind, lastKind].
    void reloadBuiltinPrograms(int firstKind, int lastKind);
    GLProgramCache() = default;

    std::unordered_map<std::string, GLProgram*> _programs;
    EventListenerCustom* _lightsListener = nullptr;
    int _failedBuiltins = 0;
};

} // namespace ge
