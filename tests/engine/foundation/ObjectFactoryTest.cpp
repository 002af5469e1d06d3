#include <gtest/gtest.h>

#include "engine/foundation/ObjectFactory.h"
#include "engine/foundation/Ref.h"

using namespace ge;

namespace {

class FirstKind : public Ref {};
class SecondKind : public Ref {};

Ref* makeFirst()
{
    return new FirstKind();
}
Ref* makeSecond()
{
    return new SecondKind();
}
Ref* makeNothing()
{
    return nullptr;
}

// Registered the way classes do it: static records, before main runs.
const ObjectFactory::TypeEntry s_first("FactoryTestWidget", &makeFirst);
const ObjectFactory::TypeEntry s_second("FactoryTestWidget", &makeSecond);
const ObjectFactory::TypeEntry s_null("FactoryTestNull", &makeNothing);

} // namespace

TEST(ObjectFactoryTest, FirstRegistrationOfANameWins)
{
    Ref* object = ObjectFactory::getInstance()->createObject("FactoryTestWidget");
    ASSERT_NE(object, nullptr);
    EXPECT_NE(dynamic_cast<FirstKind*>(object), nullptr);
    EXPECT_EQ(object->getReferenceCount(), 1u); // not autoreleased by the factory
    object->release();

    // A later registration at run time is ignored as well.
    ObjectFactory::getInstance()->registerType(ObjectFactory::TypeEntry());
    ObjectFactory::TypeEntry late("FactoryTestWidget", &makeSecond);
    object = ObjectFactory::getInstance()->createObject("FactoryTestWidget");
    EXPECT_NE(dynamic_cast<FirstKind*>(object), nullptr);
    object->release();
}

TEST(ObjectFactoryTest, UnknownNamesAndNullCreatorsGiveNull)
{
    ObjectFactory* factory = ObjectFactory::getInstance();
    EXPECT_EQ(factory->createObject("NeverRegistered"), nullptr);
    EXPECT_EQ(factory->createObject(""), nullptr); // the empty entry has no creators
    EXPECT_EQ(factory->createObject("FactoryTestNull"), nullptr);
}

TEST(ObjectFactoryTest, CallableCreatorServesWhenNoPlainOne)
{
    static int calls = 0; // the factory keeps the creator for the life of the process
    ObjectFactory::TypeEntry entry("FactoryTestCallable", ObjectFactory::InstanceFunc([]() -> Ref* {
                                       ++calls;
                                       return new SecondKind();
                                   }));
    const int before = calls;
    Ref* object = ObjectFactory::getInstance()->createObject("FactoryTestCallable");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(calls, before + 1);
    object->release();
}
