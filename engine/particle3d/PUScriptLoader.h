#pragma once
// The glue between particle scripts and the runtime: the emitter, affector
// and renderer block translators (the kind translator configured per
// family), the technique builder and the system applier. Every kind's script
// properties come from its property table through one reader.

#include <string>

namespace ge {

class PUDynamicAttribute;
class PUObjectAbstractNode;
class PUPropertyAbstractNode;
class PUPropertyTable;
class PUScriptCompiler;
class Ref;

// Reads the property by the value kind of the table row named like it and
// calls the row's setter; false when no row has the name or the values do not fit.
bool applyPUTableProperty(const PUPropertyTable& table, const PUPropertyAbstractNode* property, Ref& target);

// A dynamic attribute from a block such as "emission_rate dyn_random { min 1 max 2 }";
// the caller owns it. An unknown attribute word gives a fixed attribute of 0.
PUDynamicAttribute* translatePUDynamicAttribute(PUScriptCompiler* compiler, PUObjectAbstractNode* node);

// Installs the runtime's translators, builder and applier where they are missing.
void installPUScriptTranslators();

} // namespace ge
