#pragma once
// Materials hold techniques, techniques hold passes; each is a render state,
// so fixed-function settings inherit material -> technique -> pass. Read
// from material files (properties text) or built around one program state.
#include "engine/renderer/RenderState.h"

#include <string>
#include <vector>

namespace ge {

class GLProgramState;
class Mat4;
class Properties;
class Technique;
class Pass;
class VertexAttribBinding;

class Material : public RenderState {
public:
    // Null when the path resolves to nothing; a file without namespaces gives an empty material.
    static Material* createWithFilename(const std::string& path);
    static Material* createWithProperties(Properties* materialProperties);
    static Material* createWithGLStateProgram(GLProgramState* programState);

    ~Material() override;
    virtual Material* clone() const;

    bool initWithGLProgramState(GLProgramState* state);

    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }
    Technique* getTechnique() const { return _currentTechnique; }
    const std::vector<Technique*>& getTechniques() const { return _techniques; }
    Technique* getTechniqueByIndex(std::size_t index) const;
    Technique* getTechniqueByName(const std::string& name) const;
    std::size_t getTechniqueCount() const { return _techniques.size(); }
    void setTechnique(const std::string& techniqueName);
    void addTechnique(Technique* technique);

protected:
    Material() = default;
    bool parseProperties(Properties* materialProperties);

    std::vector<Technique*> _techniques;
    Technique* _currentTechnique = nullptr;
};

class Technique : public RenderState {
public:
    static Technique* create(Material* parent);
    static Technique* createWithGLProgramState(Material* parent, GLProgramState* state);

    ~Technique() override;
    Technique* clone() const;

    void addPass(Pass* pass);
    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }
    const std::vector<Pass*>& getPasses() const { return _passes; }
    std::size_t getPassCount() const { return _passes.size(); }
    Pass* getPassByIndex(std::size_t index) const;

private:
    friend class Material;
    Technique() = default;
    std::vector<Pass*> _passes;
};

class Pass : public RenderState {
public:
    static Pass* create(Technique* parent);
    static Pass* createWithGLProgramState(Technique* parent, GLProgramState* programState);

    ~Pass() override;
    Pass* clone() const;

    GLProgramState* getGLProgramState() const { return _glProgramState; }
    void setGLProgramState(GLProgramState* programState);
    VertexAttribBinding* getVertexAttributeBinding() const { return _vertexAttribBinding; }
    void setVertexAttribBinding(VertexAttribBinding* binding);
    std::uint32_t getHash() const;

    // False (nothing bound) when the pass has no program state: nodes hand
    // none to materials, so there is nothing to fall back on.
    bool bind(const Mat4& modelView, bool bindAttributes = true);
    void unbind();

private:
    Pass() = default;

    GLProgramState* _glProgramState = nullptr;
    VertexAttribBinding* _vertexAttribBinding = nullptr;
};

} // namespace ge
