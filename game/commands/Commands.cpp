/*
 * Expands the catalogue once, turning each entry into a constructor, a registerFields and a
 * writeFields. The constructor registers the members by name, type code and address, and
 * writeFields later hands the object to writeCommandFields, which appends the values the members
 * hold by then. Since that walk follows registration order, the order of the fields in an entry is
 * its wire order.
 */
#include "game/commands/Commands.h"

#include "game/commands/CommandWriter.h"

// Constructor, registration and writer of every command from the catalogue.
#define F(type, name) registerField(#name, commandfield::type::kCode, &name, commandfield::type::kElementKind, 0, 0);
// The members are already value-initialised when the constructor body runs, and the virtual call
// there resolves to this class's own registerFields. The id and paths arguments play no part in
// this expansion.
#define GE_COMMAND(id, Class, paths, fields)                                                                           \
    Class::Class()                                                                                                     \
    {                                                                                                                  \
        registerFields();                                                                                              \
    }                                                                                                                  \
    void Class::registerFields()                                                                                       \
    {                                                                                                                  \
        fields                                                                                                         \
    }                                                                                                                  \
    void Class::writeFields()                                                                                          \
    {                                                                                                                  \
        writeCommandFields(*this, *buffer());                                                                          \
    }
#include "game/commands/CommandCatalogue.def"
#undef GE_COMMAND
#undef F
