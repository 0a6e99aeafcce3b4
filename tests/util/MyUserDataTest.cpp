#include "util/MyUserData.h"

#include "platform/Settings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using testing_support::TestPlatform;

TEST(MyUserData, EachFieldHasItsKeyAndReadsNullUntilSaved) {
    TestPlatform env;
    EXPECT_EQ(MyUserData::getUserName(), std::nullopt);
    EXPECT_EQ(MyUserData::getUserCF(), std::nullopt);

    MyUserData::saveUserName("Maria");
    MyUserData::saveUserSurName("Rossi");
    MyUserData::saveUserEmail("maria.rossi@example.it");
    MyUserData::saveUserCF("RSSMRA80A41H501U");
    EXPECT_EQ(MyUserData::getUserName(), "Maria");
    EXPECT_EQ(MyUserData::getUserSurName(), "Rossi");
    EXPECT_EQ(MyUserData::getUserEmail(), "maria.rossi@example.it");
    EXPECT_EQ(MyUserData::getUserCF(), "RSSMRA80A41H501U");

    // Every save is on disk at once: a second store on the same file reads it.
    platform::Settings reopened(env.get().settings->file());
    EXPECT_EQ(reopened.string("KEY_USERDATA_NAME"), "Maria");
    EXPECT_EQ(reopened.string("KEY_USERDATA_SURNAME"), "Rossi");
    EXPECT_EQ(reopened.string("KEY_USERDATA_EMAIL"), "maria.rossi@example.it");
    EXPECT_EQ(reopened.string("KEY_USERDATA_CF"), "RSSMRA80A41H501U");

    // The empty text is a saved value, not nothing.
    MyUserData::saveUserEmail("");
    EXPECT_EQ(MyUserData::getUserEmail(), "");
}
